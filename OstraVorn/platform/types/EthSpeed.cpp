#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/platform/types/EthSpeed.h>

namespace Interface {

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
