#include <OstraVorn/OstraVorn.h>

#include <iostream>

int main() {
  auto const config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  Vorn::PortConfig port(Kyn::String8("Ethernet12/34"));
  port.highThresholdIs(Vorn::QueueLength(5000));
  config->portConfigIs(port);  // reactors hear onPortConfig("Ethernet12/34")
  config->enabledIs(Vorn::enabledByCli);
  // Every value has a text form, which reads back to the same value.
  std::cout << config->portConfig(Kyn::String8("Ethernet12/34")) << '\n';
}
