#include <OstraVorn/model/PlatformStatus.h>

namespace Vorn {

KYN_ENTITY_DEFINITIONS(PlatformStatus)

}  // namespace Vorn
