#include <OstraVorn/model/VornEnabled.h>

namespace Vorn {

KYN_ENUMERATION_DEFINITIONS(VornEnabled)

}  // namespace Vorn
