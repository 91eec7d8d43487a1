// The ACL status service, from the ACL types: a child entity made from a name.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>

namespace Acl {

#define ACL_STATUS_SERVICE_ATTRIBUTES(ROW)

class StatusService : public Kyn::Entity {
  KYN_ENTITY(StatusService, ACL_STATUS_SERVICE_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(StatusService)
};

}  // namespace Acl
