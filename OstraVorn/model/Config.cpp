#include <OstraVorn/model/Config.h>

namespace Vorn {

KYN_ENTITY_DEFINITIONS(Config)

}  // namespace Vorn
