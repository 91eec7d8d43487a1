#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/platform/types/StatusService.h>

namespace Acl {

KYN_ENTITY_DEFINITIONS(StatusService)
KYN_RECORDED_ENTITY_TYPE(StatusService, "Acl::StatusService")

}  // namespace Acl
