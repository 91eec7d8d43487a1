// The typed way to make an entity: a new entity of that name with every attribute at its
// default, held by the returned pointer alone.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

namespace Vorn {

Kyn::Ptr<Config> configFactory(Kyn::Name name);
Kyn::Ptr<PlatformStatus> platformStatusFactory(Kyn::Name name);
Kyn::Ptr<StreamingStatus> streamingStatusFactory(Kyn::Name name);

namespace Hardware {
Kyn::Ptr<Platform> platformFactory(Kyn::Name name);
Kyn::Ptr<Status> statusFactory(Kyn::Name name);
}  // namespace Hardware

}  // namespace Vorn
