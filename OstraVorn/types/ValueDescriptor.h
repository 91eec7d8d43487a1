// What the descriptor of a value type of the model makes: wrappers of its values, from a
// native value (null standing for the default), from a generic argument list (through the
// wrapper's list constructor, writable whatever flag is given; the enumerations have none
// and keep the base's) and from the value's text form (refused with the reader's error
// before any wrapper is made).
#pragma once

#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/reflection/ValueWrappers.h>
#include <OstraVorn/types/TextForm.h>

namespace Vorn {

// From a native value and from text; what an enumeration's descriptor makes.
template <class T, class Wrapper>
class VORN_INTERNAL WrappingDescriptor : public Kyn::ValueType {
 public:
  using KynType::genericIf;
  using ValueType::ValueType;

  Kyn::Ptr<Kyn::GenericIf> genericIf(void const* value, bool readOnly) const override {
    return Wrapper::GenericIf_Is(value != nullptr ? *static_cast<T const*>(value) : T(), readOnly);
  }
  Kyn::Ptr<Kyn::GenericIf> genericIf(Kyn::String8 const& text, bool readOnly) const override {
    return Wrapper::GenericIf_Is(Kyn::strepToValue<T>(text), readOnly);
  }
};

// And from a list of arguments; what the descriptor of a bounded integer or record makes.
template <class T>
class VORN_INTERNAL ValueDescriptor : public WrappingDescriptor<T, typename T::GenericIf_> {
 public:
  using WrappingDescriptor<T, typename T::GenericIf_>::WrappingDescriptor;
  using WrappingDescriptor<T, typename T::GenericIf_>::genericIf;

  Kyn::Ptr<Kyn::GenericIf> genericIf(Kyn::GenericIf const* arguments, bool) const override {
    return T::GenericIf_::genericIfListConstructor(Kyn::Ptr<Kyn::GenericIf const>(arguments));
  }
};

}  // namespace Vorn
