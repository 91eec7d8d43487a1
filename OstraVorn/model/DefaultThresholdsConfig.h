// The default queue-length thresholds.
#pragma once

#include <OstraVorn/framework/Record.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/QueueLength.h>

namespace Vorn {

// clang-format off
//  kind   id  name              Name              type               default
#define VORN_DEFAULT_THRESHOLDS_CONFIG_FIELDS(ROW)                                      \
  ROW(Field, 2, defHighThreshold, DefHighThreshold, Vorn::QueueLength, Vorn::QueueLength()) \
  ROW(Field, 3, defLowThreshold,  DefLowThreshold,  Vorn::QueueLength, Vorn::QueueLength()) \
  ROW(Field, 4, isActive,         IsActive,         bool,              false)
// clang-format on

class VORN_EXPORT DefaultThresholdsConfig {
  KYN_RECORD(DefaultThresholdsConfig, VORN_DEFAULT_THRESHOLDS_CONFIG_FIELDS)
};

}  // namespace Vorn
