// One port's thresholds and flags; the member type of Config's portConfig, keyed by name.
#pragma once

#include <OstraVorn/framework/Record.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/QueueLength.h>

namespace Vorn {

// clang-format off
//  kind   id  name              Name              type               default
#define VORN_PORT_CONFIG_FIELDS(ROW)                                                   \
  ROW(Key,   2, name,             Name,             Kyn::String8,      Kyn::String8())  \
  ROW(Field, 3, highThreshold,    HighThreshold,    Vorn::QueueLength, Vorn::QueueLength()) \
  ROW(Field, 4, lowThreshold,     LowThreshold,     Vorn::QueueLength, Vorn::QueueLength()) \
  ROW(Field, 5, validThreshold,   ValidThreshold,   bool,              false)           \
  ROW(Field, 6, mirroringEnabled, MirroringEnabled, bool,              true)            \
  ROW(Field, 7, disabled,         Disabled,         bool,              false)
// clang-format on

class VORN_EXPORT PortConfig {
  KYN_RECORD(PortConfig, VORN_PORT_CONFIG_FIELDS)
};

}  // namespace Vorn
