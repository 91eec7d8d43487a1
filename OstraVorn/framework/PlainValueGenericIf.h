// Generic values of the plain value types: the built-in ones (bool, the integers, double,
// Kyn::String8, Kyn::Name) and the single values of the types libraries (L3::VrfName,
// Interface::EthSpeed). Each holds its own copy of one value; it has no attribute but the
// equality test and says nothing to anyone when it changes.
//
// The descriptor class of such a type makes them from a native value, null standing for
// the type's default, and from the value's text form. The text is written by the
// valueToStrep and read by the sequenceToValue that stand beside the type.
#pragma once

#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/framework/TypeDescriptor.h>

#include <concepts>
#include <cstddef>
#include <utility>

namespace Kyn {

namespace detail {
// The storage of the plain generic values, which reads make and drop at a high rate: each
// thread keeps a few freed blocks of every size for the next values it makes. A block comes
// from the global operator new whenever none is kept, and a failure there is bad_alloc.
void* valueBlockNew(std::size_t size);
void valueBlockDelete(void* block, std::size_t size) noexcept;
}  // namespace detail

template <class T>
class PlainValueGenericIf final : public GenericIf {
 public:
  PlainValueGenericIf(T value, bool readOnly) : GenericIf(readOnly), value_(std::move(value)) {}

  // A new one with its notification on, as every maker of a generic value hands it out.
  static Ptr<PlainValueGenericIf> genericIfIs(T value, bool readOnly) {
    Ptr<PlainValueGenericIf> made = make<PlainValueGenericIf>(std::move(value), readOnly);
    if (!made->hasNotificationActive()) {
      made->hasNotificationActiveIs(true);
    }
    return made;
  }

  T const& value() const noexcept { return value_; }

  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "kept blocks have the default alignment");
  static void* operator new(std::size_t size) { return detail::valueBlockNew(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    detail::valueBlockDelete(block, size);
  }

  KynType const* type() const override { return typeOf<T>(); }
  void const* voidPtrIs(Ptr<KynType const> const& type) const override {
    if (type.ptr() != typeOf<T>()) {
      throwTypeException(typeOf<T>()->name());
    }
    return &value_;
  }
  // Attribute 0 with Op::equals compares with the key, a value of the same type (doubles
  // as IEEE 754 does); every other attribute is the base's.
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& key,
                             Ptr<GenericIf> const& value) override {
    if (Op::modifies(op.code) && isReadOnly()) {
      throwConstException("attempting to modify a const instance");
    }
    if (op.id != equalityId || op.code != Op::equals) {
      return GenericIf::attributeOp(op, key, value);
    }
    if (!key) {
      throwTypeException("kynOpArg");
    }
    T const& other = *static_cast<T const*>(key->voidPtrIs(typeOf<T>()));
    return PlainValueGenericIf<bool>::genericIfIs(value_ == other, isReadOnly());
  }
  String8 strRep() const override { return valueToStrep(value_); }
  Ptr<GenericIf> clone() override { return genericIfIs(value_, isReadOnly()); }

 private:
  T value_;
};

// The descriptor of a plain value type.
template <class T>
class PlainValueType : public ValueType {
 public:
  using KynType::genericIf;
  using ValueType::ValueType;

  Ptr<GenericIf> genericIf(void const* value, bool readOnly) const override {
    return PlainValueGenericIf<T>::genericIfIs(
        value != nullptr ? *static_cast<T const*>(value) : T(), readOnly);
  }
  // Text left after the value is refused as by Kyn::strepToValue.
  Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const override {
    return PlainValueGenericIf<T>::genericIfIs(strepToValue<T>(text), readOnly);
  }
};

}  // namespace Kyn
