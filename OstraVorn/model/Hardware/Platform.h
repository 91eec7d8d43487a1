// Whether the platform can run the feature.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/model/Export.h>

namespace Vorn::Hardware {

// clang-format off
//  kind   id   name      Name      type  key   default
#define VORN_HARDWARE_PLATFORM_ATTRIBUTES(ROW) \
  ROW(Plain, 258, runnable, Runnable, bool, void, false)
// clang-format on

class VORN_EXPORT Platform : public Kyn::Entity {
  KYN_ENTITY(Platform, VORN_HARDWARE_PLATFORM_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(Platform)
};

}  // namespace Vorn::Hardware
