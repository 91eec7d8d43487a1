// Whether the feature is activated.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/model/Export.h>

namespace Vorn {

// clang-format off
//  kind   id   name              Name              type  key   default
#define VORN_PLATFORM_STATUS_ATTRIBUTES(ROW) \
  ROW(Plain, 258, featureActivated, FeatureActivated, bool, void, false)
// clang-format on

class VORN_EXPORT PlatformStatus : public Kyn::Entity {
  KYN_ENTITY(PlatformStatus, VORN_PLATFORM_STATUS_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(PlatformStatus)
};

}  // namespace Vorn
