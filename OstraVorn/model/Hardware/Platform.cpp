#include <OstraVorn/model/Hardware/Platform.h>

namespace Vorn::Hardware {

KYN_ENTITY_DEFINITIONS(Platform)

}  // namespace Vorn::Hardware
