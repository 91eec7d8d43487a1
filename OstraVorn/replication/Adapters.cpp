/*
 * Defines, once for the program, the members of the adapters that the header declares per entity.
 */
#include <OstraVorn/replication/Adapters.h>

namespace Vorn {

KYN_ATTR_LOG_ADAPTER_DEFINITIONS(Config)
KYN_ATTR_LOG_ADAPTER_DEFINITIONS(PlatformStatus)
KYN_ATTR_LOG_ADAPTER_DEFINITIONS(StreamingStatus)
KYN_ATTR_LOG_ADAPTER_DEFINITIONS(Hardware::Platform)
KYN_ATTR_LOG_ADAPTER_DEFINITIONS(Hardware::Status)

}  // namespace Vorn
