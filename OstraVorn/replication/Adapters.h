// The attribute-log adapters of the model's five entities, each made from its attribute
// table. An entity is mirrored to a peer through Kyn::Peer (OstraVorn/platform/log/Peer.h),
// which asks the entity for its adapter; hosts rarely name these classes.
#pragma once

#include <OstraVorn/framework/AttrLogAdapter.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/types/AclAdapters.h>
// The writers find the values' encoders and the attributes' descriptors by argument-dependent
// lookup where the adapters below are defined, so both must be declared first.
#include <OstraVorn/replication/AttributeHandles.h>
#include <OstraVorn/replication/ValueEncoding.h>

namespace Vorn {

KYN_ATTR_LOG_ADAPTER(Config, VORN_CONFIG_ATTRIBUTES)
KYN_ATTR_LOG_ADAPTER(PlatformStatus, VORN_PLATFORM_STATUS_ATTRIBUTES)
KYN_ATTR_LOG_ADAPTER(StreamingStatus, VORN_STREAMING_STATUS_ATTRIBUTES)

namespace Hardware {
KYN_ATTR_LOG_ADAPTER(Platform, VORN_HARDWARE_PLATFORM_ATTRIBUTES)
KYN_ATTR_LOG_ADAPTER(Status, VORN_HARDWARE_STATUS_ATTRIBUTES)
}  // namespace Hardware

}  // namespace Vorn
