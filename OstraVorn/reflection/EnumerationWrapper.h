// The one wrapper of the enumerations: a detached copy of one enumerator, whose only
// attribute is the enumerator itself.
//
//   attribute 1 ("value")   Op::read gives a new writable wrapper of the enumerator, also
//                           from a read-only wrapper; every other code is refused with the
//                           op-not-supported error, so that nothing claims to store
//   any other id            the unknown-attribute error naming the type
//
// The read-only flag is not tested: no code changes an enumeration wrapper.
#pragma once

#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/reflection/GenericValues.h>

#include <string_view>

namespace Vorn::reflection {

template <class E, class Self>
class VORN_INTERNAL EnumerationWrapper : public GenericIf {
 public:
  static constexpr AttributeId valueId = 1;
  static constexpr std::string_view valueName = "value";

  EnumerationWrapper(E value, bool readOnly) : GenericIf(readOnly), val_(value) {}

  static Kyn::Ptr<Self> GenericIf_Is(E value, bool readOnly) {
    return handedOut<Self>(value, readOnly);
  }

  E val() const noexcept { return val_; }
  virtual void valIs(E value) { val_ = value; }

  Kyn::KynType const* type() const override { return kynTypeOf(static_cast<E const*>(nullptr)); }
  void const* voidPtrIs(Kyn::Ptr<Kyn::KynType const> const& type) const override {
    if (type.ptr() != EnumerationWrapper::type()) {
      throwTypeException(EnumerationWrapper::type()->name());
    }
    return &val_;
  }
  // The enumerators' names are no attributes.
  AttributeId attributeId(Kyn::String8 const& name) const override {
    return name.view() == valueName ? valueId : GenericIf::attributeId(name);
  }
  Kyn::Ptr<GenericIf> attributeOp(AttributeOp const& op, Kyn::Ptr<GenericIf const> const&,
                                  Kyn::Ptr<GenericIf> const&) override {
    if (op.id != valueId) {
      throwUnknownAttrException(EnumerationWrapper::type()->name());
    }
    if (op.code != Op::read) {
      throwOpNotSupportedException(Kyn::String8(valueName), op.code, false);
    }
    return GenericIf_Is(val_, false);
  }
  Kyn::String8 strRep() const override { return valueToStrep(val_); }
  Kyn::Ptr<GenericIf> clone() override { return GenericIf_Is(val_, isReadOnly()); }

 private:
  E val_;
};

}  // namespace Vorn::reflection
