#include <OstraVorn/platform/types/StatusService.h>

namespace Acl {

KYN_ENTITY_DEFINITIONS(StatusService, 258)

}  // namespace Acl
