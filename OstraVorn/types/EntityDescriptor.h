// What the descriptor of an entity type of the model makes beyond the entity: wrappers of
// an entity, from the object (one of another class, like null, gives a wrapper without an
// entity) and from the text of a reference to it (refused with the reader's error before
// any wrapper is made; the null reference gives a wrapper without an entity), and a new
// entity from a list of constructor arguments.
#pragma once

#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/reflection/EntityWrappers.h>
#include <OstraVorn/types/TextForm.h>

namespace Vorn {

template <class X>
class EntityDescriptor : public Kyn::EntityType<X> {
 public:
  using Kyn::EntityType<X>::EntityType;
  using Kyn::KynType::genericIf;

  Kyn::Ptr<Kyn::GenericIf> genericIf_(Kyn::PtrInterface* object, bool readOnly) const override {
    return X::GenericIf_::GenericIf_Is(Kyn::Ptr<X>(dynamic_cast<X*>(object)), readOnly);
  }
  Kyn::Ptr<Kyn::GenericIf> genericIf(Kyn::String8 const& text, bool readOnly) const override {
    return X::GenericIf_::GenericIf_Is(Kyn::strepToValue<Kyn::Ptr<X>>(text), readOnly);
  }
  // From a list of constructor arguments; a new entity always comes out writable.
  Kyn::Ptr<Kyn::GenericIf> genericIf(Kyn::GenericIf const* arguments, bool) const override {
    return X::GenericIf_::genericIfListConstructor(Kyn::Ptr<Kyn::GenericIf const>(arguments));
  }
};

}  // namespace Vorn
