#include <OstraVorn/platform/types/AclAdapters.h>

namespace Acl {

KYN_ATTR_LOG_ADAPTER_DEFINITIONS(ServiceAclTypeVrfMap)
KYN_ATTR_LOG_ADAPTER_DEFINITIONS(StatusService)

}  // namespace Acl
