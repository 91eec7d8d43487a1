// The state of the feature's streaming to clients.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/platform/types/StatusService.h>

#include <cstdint>

namespace Vorn {

// clang-format off
//  kind   id   name              Name              type                key            default
#define VORN_STREAMING_STATUS_ATTRIBUTES(ROW)                                                  \
  ROW(Map,   258, clientHostnames,  ClientHostnames,  Kyn::String8,       std::uint16_t, Kyn::String8()) \
  ROW(Child, 259, aclStatusService, AclStatusService, Acl::StatusService, void,          nullptr)
// clang-format on

class VORN_EXPORT StreamingStatus : public Kyn::Entity {
  KYN_ENTITY(StreamingStatus, VORN_STREAMING_STATUS_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(StreamingStatus)
};

}  // namespace Vorn
