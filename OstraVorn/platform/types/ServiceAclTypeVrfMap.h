// The service-ACL VRF map, from the ACL types: a child entity made from a name.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>

namespace Acl {

#define ACL_SERVICE_ACL_TYPE_VRF_MAP_ATTRIBUTES(ROW)

class ServiceAclTypeVrfMap : public Kyn::Entity {
  KYN_ENTITY(ServiceAclTypeVrfMap, ACL_SERVICE_ACL_TYPE_VRF_MAP_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(ServiceAclTypeVrfMap)
};

}  // namespace Acl
