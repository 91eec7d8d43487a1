// What the descriptor of an entity type of the model makes beyond the entity: wrappers of
// an entity, from the object (one of another class, like null, gives a wrapper without an
// entity) and from the text of a reference to it (refused with the reader's error before
// any wrapper is made; the null reference gives a wrapper without an entity), a new entity
// from a list of constructor arguments or from an attribute-log input, and the attachment
// of a child entity's adapter to its parent's on a log.
#pragma once

#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/reflection/EntityWrappers.h>
#include <OstraVorn/replication/Adapters.h>
#include <OstraVorn/types/TextForm.h>

namespace Vorn {

template <class X>
class VORN_INTERNAL EntityDescriptor : public Kyn::EntityType<X> {
 public:
  using Kyn::EntityType<X>::EntityType;
  using Kyn::KynType::genericIf;
  using Kyn::EntityType<X>::newEntity;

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

  // A new entity named by the next string item of the input, which is all that is read;
  // the notification bits, the number and the context are not used.
  Kyn::Ptr<Kyn::Entity> newEntity(Kyn::Ptr<Kyn::NboAttrLog::In> const& in,
                                  Kyn::PtrInterface::NotifieeConst::Kyn_BitSet /*bits*/,
                                  unsigned /*number*/, Kyn::PtrInterface* /*context*/) const {
    if (!in) {
      Kyn::throwInternalException("an entity made from the log without an input");
    }
    return Kyn::make<X>(Kyn::Name(in->nextString()));
  }

  // Attaches the adapter of the child held in the attribute to its parent's adapter on the
  // output: the parent adapter finds or makes the child's adapter on its own output and
  // announces the child there. An attribute that holds no child of this type attaches
  // nothing. The child must have a parent of this type with an adapter of its own class on
  // the output; anything else is an InternalException.
  void childAttrLogIs(Kyn::Ptr<Kyn::KynAttr const> const& attribute,
                      Kyn::Ptr<Kyn::PtrInterface> const& child,
                      Kyn::Ptr<Kyn::NboAttrLog::Out> const& out) const {
    if (!attribute) {
      return;
    }
    X::forEachAttribute([&]<class A>(A) {
      if constexpr (A::kind == Kyn::AttrKind::child) {
        if (attribute->name() == Kyn::String8(A::text)) {
          attachChild<A>(child, out);
        }
      }
    });
  }

 private:
  template <class A>
  static void attachChild(Kyn::Ptr<Kyn::PtrInterface> const& child,
                          Kyn::Ptr<Kyn::NboAttrLog::Out> const& out) {
    using Bits = Kyn::PtrInterface::NotifieeConst::Kyn_BitSet;
    // The parent's own bit 0x400 is not handed on to the child.
    constexpr std::uint32_t parentOnly = 0x400;
    Kyn::Ptr<typename A::Value> const typed(dynamic_cast<typename A::Value*>(child.ptr()));
    Kyn::Ptr<X> const parent(typed ? dynamic_cast<X*>(typed->parent().ptr()) : nullptr);
    Kyn::Ptr<Kyn::Entity::KynNboAttrLogSa> const found =
        parent ? parent->kynNboAttrLogSa(Kyn::Ptr<Kyn::NboAttrLog::Out const>(out)) : nullptr;
    Kyn::Ptr<typename X::KynNboAttrLogSa> const adapter(
        dynamic_cast<typename X::KynNboAttrLogSa*>(found.ptr()));
    if (!adapter) {
      Kyn::throwInternalException(
          "a child adapter attached without a child, its parent or the parent's adapter");
    }
    Bits const bits(adapter->flags() & Bits::notificationBitMask().value() & ~parentOnly);
    static_cast<void>(adapter->template childAdapterIs<A>(bits, typed, 1, adapter->nboAttrLogOut(),
                                                          adapter->msgChannelEntry()));
  }
};

}  // namespace Vorn
