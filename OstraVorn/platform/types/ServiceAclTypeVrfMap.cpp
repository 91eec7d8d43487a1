#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/platform/types/ServiceAclTypeVrfMap.h>

namespace Acl {

KYN_ENTITY_DEFINITIONS(ServiceAclTypeVrfMap)
KYN_RECORDED_ENTITY_TYPE(ServiceAclTypeVrfMap, "Acl::ServiceAclTypeVrfMap")

}  // namespace Acl
