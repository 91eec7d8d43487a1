// The generic value of an entity of a type that declares no attributes of its own, such as
// those of the types libraries: it refers to the live entity, keeps it alive, and leaves
// every attribute to the entity base's answers. It hears nothing of the entity.
#pragma once

#include <OstraVorn/framework/GenericIfEntity.h>

#include <utility>

namespace Kyn {

template <class X>
class PlainEntityGenericIf final : public GenericIfEntity {
 public:
  PlainEntityGenericIf(Ptr<X> entity, bool readOnly)
      : GenericIfEntity(readOnly), entity_(std::move(entity)) {}

  // A new one with its notification on, as every maker of a generic value hands it out.
  static Ptr<PlainEntityGenericIf> genericIfIs(Ptr<X> entity, bool readOnly) {
    Ptr<PlainEntityGenericIf> made = make<PlainEntityGenericIf>(std::move(entity), readOnly);
    made->hasNotificationActiveIs(true);
    return made;
  }

  X* obj() const override { return entity_.ptr(); }
  KynType const* type() const override { return X::_fwkType(); }
  // The entity for its own descriptor, the entity base's and the counted base's; null
  // without an entity.
  void const* voidPtrIs(Ptr<KynType const> const& type) const override {
    if (type.ptr() != X::_fwkType() && type.ptr() != Entity::_fwkType() &&
        type.ptr() != PtrInterface::_fwkType()) {
      throwTypeException(X::_fwkType()->name());
    }
    return static_cast<Entity const*>(entity_.ptr());
  }
  Ptr<GenericIf> clone() override { return genericIfIs(entity_, isReadOnly()); }

 private:
  Ptr<X> entity_;
};

}  // namespace Kyn
