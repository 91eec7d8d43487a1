// What every type's descriptor has in common: one immortal object per type, made on the
// first request of its accessor.
#pragma once

#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/PlainEntityGenericIf.h>
#include <OstraVorn/framework/TextForm.h>

#include <concepts>
#include <type_traits>

namespace Kyn {

// The descriptor of a value type: its short name and no base.
class ValueType : public KynType {
 public:
  explicit ValueType(Name shortName) : KynType(std::move(shortName), nullptr, nullptr, {}) {}
  using KynType::genericIf;
};

// The descriptor of an entity type X, derived from the entity base's.
template <class X>
class EntityType : public KynType {
 public:
  explicit EntityType(Name shortName)
      : KynType(std::move(shortName), nullptr, Entity::_fwkType(), {}) {}
  Ptr<Entity> newEntity(Name const& name) const override { return make<X>(name); }
  using KynType::genericIf;
};

// The descriptor of an entity type outside the model: recorded under its qualified name as
// soon as it is made, and wrapping its entities with no attributes of their own.
template <class X>
class RecordedEntityType : public EntityType<X> {
 public:
  using EntityType<X>::genericIf;

  RecordedEntityType(Name shortName, Name const& qualifiedName)
      : EntityType<X>(std::move(shortName)) {
    this->isEntityIs(true);
    this->sizeIs(sizeof(X));
    KynType::typeNodeIs(this, qualifiedName);
  }
  // A wrapper of the object, without an entity when it is of another class.
  Ptr<GenericIf> genericIf_(PtrInterface* object, bool readOnly) const override {
    return PlainEntityGenericIf<X>::genericIfIs(Ptr<X>(dynamic_cast<X*>(object)), readOnly);
  }
  // A wrapper of the entity that the text of a reference names, without an entity for
  // None; a text that is no reference to an X is refused by the reader.
  Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const override {
    return PlainEntityGenericIf<X>::genericIfIs(strepToValue<Ptr<X>>(text), readOnly);
  }
};

// The accessor protocol. The first request makes the descriptor, stores it in its slot
// and makes it immortal; an entity type's descriptor then joins its base's derived
// types, once. beforeMaking runs first and may itself have made the descriptor. Requests
// after the first read the slot alone; the first request of each type is made on one
// thread, while the library loads.
template <class D>
KynType* descriptorOf(D*& slot, void (*beforeMaking)() = nullptr) {
  if (slot != nullptr) {
    return slot;
  }
  if (beforeMaking != nullptr) {
    beforeMaking();
    if (slot != nullptr) {
      return slot;
    }
  }
  Ptr<D> const made = make<D>();
  slot = made.ptr();
  made->referencesLeak();
  if (KynType* const base = made->baseType(); base != nullptr) {
    base->derivedTypeQEnq(made);
  }
  return slot;
}

// The descriptor of any type the framework knows: a type with its own accessor, an
// enumeration through kynTypeOf found beside it, or a built-in type.
template <class T>
KynType* typeOf() {
  if constexpr (requires { T::_fwkType(); }) {
    return T::_fwkType();
  } else if constexpr (std::is_enum_v<T>) {
    return kynTypeOf(static_cast<T const*>(nullptr));
  } else {
    return Builtin<T>::_fwkType();
  }
}

}  // namespace Kyn

// Defines the descriptor and accessor of an entity type outside the model.
#define KYN_RECORDED_ENTITY_TYPE(Self, qualifiedName)                                              \
  class Self::_Type final : public ::Kyn::RecordedEntityType<Self> {                               \
   public:                                                                                         \
    _Type() : RecordedEntityType(::Kyn::Name(#Self), ::Kyn::Name(qualifiedName)) {}                \
  };                                                                                               \
  ::Kyn::KynType* Self::_fwkType() {                                                               \
    static Self::_Type* descriptor = nullptr;                                                      \
    return ::Kyn::descriptorOf(descriptor);                                                        \
  }
