#include <OstraVorn/model/Hardware/Platform.h>

namespace Vorn::Hardware {

KYN_ENTITY_DEFINITIONS(Platform, 258)

}  // namespace Vorn::Hardware
