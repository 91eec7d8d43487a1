#include <OstraVorn/OstraVorn.h>

#include <iostream>

// A reactor overrides the handlers it wants; each runs once the new value is stored.
class Listener : public Vorn::Config::Notifiee {
 public:
  void onPortConfig(Kyn::String8 key) override {
    std::cout << "port " << key.view() << ": " << notifier()->portConfig(key) << '\n';
  }
  void onEnabled() override { std::cout << "enabled: " << notifier()->enabled() << '\n'; }
};

int main() {
  auto const config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  // Registered and bound to its entity; a reactor that is not registered hears nothing. The
  // entity does not keep it: it is told while `listener` holds it.
  auto const listener = Kyn::make<Listener>();
  listener->isRegisteredNotifieeIs(true);
  listener->notifierIs(config);

  Vorn::PortConfig port(Kyn::String8("Ethernet12/34"));
  port.highThresholdIs(Vorn::QueueLength(5000));
  config->portConfigIs(port);             // port Ethernet12/34: Value('Vorn::PortConfig', ...
  config->enabledIs(Vorn::enabledByCli);  // enabled: enabledByCli
}
