#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/platform/types/EthSpeed.h>

#include <cstdint>

namespace Interface {

// The speeds are numbered from 0 without gaps, up to the last one.
EthSpeed EthSpeedInstance(std::uint32_t number) {
  if (number > static_cast<std::uint32_t>(ethSpeed400Gbps)) {
    Kyn::throwRangeException("EthSpeed");
  }
  return static_cast<EthSpeed>(number);
}

Kyn::KynType* _fwkType_EthSpeed() {
  static Kyn::KynType* const type = [] {
    Kyn::Ptr<Kyn::ValueType> const made = Kyn::make<Kyn::ValueType>(Kyn::Name("EthSpeed"));
    made->isValueIs(true);
    made->isEnumTypeIs(true);
    made->sizeIs(sizeof(EthSpeed));
    Kyn::KynType::typeNodeIs(made.ptr(), Kyn::Name("Interface::EthSpeed"));
    return made.ptr();
  }();
  return type;
}

}  // namespace Interface
