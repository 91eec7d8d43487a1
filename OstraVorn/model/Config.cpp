#include <OstraVorn/model/Config.h>

namespace Vorn {

KYN_ENTITY_DEFINITIONS(Config, 258)

}  // namespace Vorn
