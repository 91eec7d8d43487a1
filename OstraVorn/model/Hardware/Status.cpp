#include <OstraVorn/model/Hardware/Status.h>

namespace Vorn::Hardware {

KYN_ENTITY_DEFINITIONS(Status)

}  // namespace Vorn::Hardware
