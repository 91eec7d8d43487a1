#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/PlainValueGenericIf.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/types/VrfName.h>

namespace L3 {

VrfName::VrfName(Kyn::String8 name) : name_(std::move(name)) {
  if (name_.size() > maxBytes) {
    Kyn::throwRangeException("VrfName::bytes > 100 not allowed");
  }
}

Kyn::KynType* VrfName::_fwkType() {
  static Kyn::KynType* const type = [] {
    Kyn::Ptr<Kyn::ValueType> const made =
        Kyn::make<Kyn::PlainValueType<VrfName>>(Kyn::Name("VrfName"));
    made->isValueIs(true);
    made->sizeIs(sizeof(VrfName));
    Kyn::KynType::typeNodeIs(made.ptr(), Kyn::Name("L3::VrfName"));
    return made.ptr();
  }();
  return type;
}

Kyn::String8 valueToStrep(VrfName const& name) { return Kyn::valueToStrep(name.name()); }

VrfName sequenceToValue(Kyn::String8::IteratorConst& at, Kyn::String8::IteratorConst const& end,
                        VrfName*) {
  return {Kyn::sequenceToValue(at, end, static_cast<Kyn::String8*>(nullptr))};
}

// The name is taken by value, as the routing types' interface has it.
Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,
                                 VrfName name) {  // NOLINT(performance-unnecessary-value-param)
  if (!out) {
    Kyn::throwInternalException("attribute log: a VrfName written to no output");
  }
  *out << name.name();
  return out.ptr();
}

}  // namespace L3
