/*
 * Every call runs Kyn::make afresh with no look-up of the name, so two calls with the same name
 * give two separate entities; the name arrives by value and is moved on.
 */
#include <OstraVorn/types/Factories.h>

namespace Vorn {

Kyn::Ptr<Config> configFactory(Kyn::Name name) { return Kyn::make<Config>(std::move(name)); }

Kyn::Ptr<PlatformStatus> platformStatusFactory(Kyn::Name name) {
  return Kyn::make<PlatformStatus>(std::move(name));
}

Kyn::Ptr<StreamingStatus> streamingStatusFactory(Kyn::Name name) {
  return Kyn::make<StreamingStatus>(std::move(name));
}

namespace Hardware {

Kyn::Ptr<Platform> platformFactory(Kyn::Name name) { return Kyn::make<Platform>(std::move(name)); }

Kyn::Ptr<Status> statusFactory(Kyn::Name name) { return Kyn::make<Status>(std::move(name)); }

}  // namespace Hardware

}  // namespace Vorn
