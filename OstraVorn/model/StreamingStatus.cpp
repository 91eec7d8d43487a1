#include <OstraVorn/model/StreamingStatus.h>

namespace Vorn {

KYN_ENTITY_DEFINITIONS(StreamingStatus)

}  // namespace Vorn
