// The global queue-length thresholds.
#pragma once

#include <OstraVorn/framework/Record.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/QueueLength.h>

namespace Vorn {

// clang-format off
//  kind   id  name           Name           type               default
#define VORN_GLOBAL_THRESHOLDS_CONFIG_FIELDS(ROW)                                 \
  ROW(Field, 2, highThreshold, HighThreshold, Vorn::QueueLength, Vorn::QueueLength()) \
  ROW(Field, 3, lowThreshold,  LowThreshold,  Vorn::QueueLength, Vorn::QueueLength()) \
  ROW(Field, 4, valid,         Valid,         bool,              false)
// clang-format on

class VORN_EXPORT GlobalThresholdsConfig {
  KYN_RECORD(GlobalThresholdsConfig, VORN_GLOBAL_THRESHOLDS_CONFIG_FIELDS)
};

}  // namespace Vorn
