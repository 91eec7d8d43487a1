// The thresholds in percent.
#pragma once

#include <OstraVorn/framework/Record.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/Percentage.h>

namespace Vorn {

// clang-format off
//  kind   id  name                  Name                  type              default
#define VORN_PERCENTAGE_THRESHOLDS_CONFIG_FIELDS(ROW)                                        \
  ROW(Field, 2, percentHighThreshold, PercentHighThreshold, Vorn::Percentage, Vorn::Percentage()) \
  ROW(Field, 3, percentLowThreshold,  PercentLowThreshold,  Vorn::Percentage, Vorn::Percentage()) \
  ROW(Field, 4, isActive,             IsActive,             bool,             false)
// clang-format on

class VORN_EXPORT PercentageThresholdsConfig {
  KYN_RECORD(PercentageThresholdsConfig, VORN_PERCENTAGE_THRESHOLDS_CONFIG_FIELDS)
};

}  // namespace Vorn
