#include <OstraVorn/platform/types/ServiceAclTypeVrfMap.h>

namespace Acl {

KYN_ENTITY_DEFINITIONS(ServiceAclTypeVrfMap, 258)

}  // namespace Acl
