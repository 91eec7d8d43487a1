// The attribute-log adapters of the two ACL child entities.
#pragma once

#include <OstraVorn/framework/AttrLogAdapter.h>
#include <OstraVorn/platform/types/ServiceAclTypeVrfMap.h>
#include <OstraVorn/platform/types/StatusService.h>

namespace Acl {

KYN_ATTR_LOG_ADAPTER(ServiceAclTypeVrfMap, ACL_SERVICE_ACL_TYPE_VRF_MAP_ATTRIBUTES)
KYN_ATTR_LOG_ADAPTER(StatusService, ACL_STATUS_SERVICE_ATTRIBUTES)

}  // namespace Acl
