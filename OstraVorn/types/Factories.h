// The typed way to make an entity: a new entity of that name with every attribute at its
// default, held by the returned pointer alone.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

namespace Vorn {

VORN_EXPORT Kyn::Ptr<Config> configFactory(Kyn::Name name);
VORN_EXPORT Kyn::Ptr<PlatformStatus> platformStatusFactory(Kyn::Name name);
VORN_EXPORT Kyn::Ptr<StreamingStatus> streamingStatusFactory(Kyn::Name name);

namespace Hardware {
VORN_EXPORT Kyn::Ptr<Platform> platformFactory(Kyn::Name name);
VORN_EXPORT Kyn::Ptr<Status> statusFactory(Kyn::Name name);
}  // namespace Hardware

}  // namespace Vorn
