#include <OstraVorn/model/Hardware/Status.h>

namespace Vorn::Hardware {

KYN_ENTITY_DEFINITIONS(Status, 258)

}  // namespace Vorn::Hardware
