// What every wrapper of the model does with generic values: hand a native value out as a
// new generic value of its type, take the native value out of a given one, refuse a change
// through a read-only wrapper and unpack a list of constructor arguments.
#pragma once

#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/TypeDescriptor.h>

#include <utility>

namespace Vorn::reflection {

using Kyn::AttributeId;
using Kyn::GenericIf;
using OpId = GenericIf::AttributeOp::OpId;
using Op = GenericIf::Op;

inline constexpr char const* constInstanceText = "attempting to modify a const instance";

// A new wrapper, counted and with its notification on, as every maker hands one out.
template <class W, class... Args>
Kyn::Ptr<W> handedOut(Args&&... args) {
  Kyn::Ptr<W> made = Kyn::make<W>(std::forward<Args>(args)...);
  made->hasNotificationActiveIs(true);
  return made;
}

// A modifying code through a read-only wrapper is refused before anything else is looked
// at, also for an attribute that the wrapper does not have.
inline void refuseChangeIfReadOnly(GenericIf const& wrapper, OpId code) {
  if (Op::modifies(code) && wrapper.isReadOnly()) {
    GenericIf::throwConstException(constInstanceText);
  }
}

// A new generic value of a copy of the value, made by the descriptor of its type.
template <class T>
Kyn::Ptr<GenericIf> wrapped(T const& value, bool readOnly) {
  return Kyn::typeOf<T>()->genericIf(static_cast<void const*>(&value), readOnly);
}

// The native value of a generic value, which must be of T's own type; a generic value of
// another type refuses with its own type error.
template <class T>
T const& nativeOf(GenericIf const& value) {
  return *static_cast<T const*>(value.voidPtrIs(Kyn::Ptr<Kyn::KynType const>(Kyn::typeOf<T>())));
}

// The same for a given value, whose absence is the type error naming `missing`.
template <class T>
T const& givenOf(GenericIf const* value, Kyn::String8 const& missing) {
  if (value == nullptr) {
    GenericIf::throwTypeException(missing);
  }
  return nativeOf<T>(*value);
}

// A copy of the argument list that the generic value holds; anything but a list, null
// included, is the type error naming the list's class.
GenericIf::List argumentsOf(GenericIf const* arguments);

}  // namespace Vorn::reflection
