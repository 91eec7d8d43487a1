#include <OstraVorn/model/QueueLenUnit.h>

namespace Vorn {

KYN_ENUMERATION_DEFINITIONS(QueueLenUnit)

}  // namespace Vorn
