#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/platform/types/VrfName.h>

namespace L3 {

VrfName::VrfName(Kyn::String8 name) : name_(std::move(name)) {
  if (name_.size() > maxBytes) {
    Kyn::throwRangeException("VrfName::bytes > 100 not allowed");
  }
}

Kyn::KynType* VrfName::_fwkType() {
  static Kyn::KynType* const type = [] {
    Kyn::Ptr<Kyn::ValueType> const made = Kyn::make<Kyn::ValueType>(Kyn::Name("VrfName"));
    made->isValueIs(true);
    made->sizeIs(sizeof(VrfName));
    Kyn::KynType::typeNodeIs(made.ptr(), Kyn::Name("L3::VrfName"));
    return made.ptr();
  }();
  return type;
}

}  // namespace L3
