// The one wrapper of the entities, led by the entity's attribute table. Unlike a value
// wrapper it holds no copy: it refers to one live entity, which it keeps alive, and every
// operation reaches that entity. A wrapper made over null, or over an object of another
// class, has no entity: obj() is null and an operation that needs the entity raises
// Kyn::RangeException.
//
// To hear the entity, each wrapper owns one adapter, an ordinary reactor of the entity
// that stands at the tail of its list, behind the attribute-log adapters and every
// reactor registered before it. The adapter holds the entity weakly and its wrapper by a
// plain pointer; each reaction is handed to the wrapper as onAttribute(id). The wrapper
// itself names the entity as its notifier but never stands in its list.
//
// Switching notification off or on, on either of the two, switches both: off takes the
// adapter out of the entity's list, on puts it back at the tail. Marking the wrapper for
// deletion marks both and switches them off; unmarking switches the adapter on again and
// leaves the wrapper's own flag off.
#pragma once

#include <OstraVorn/framework/GenericIfEntity.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/reflection/AttributeOps.h>
#include <OstraVorn/reflection/GenericValues.h>

#include <cstdint>

namespace Vorn::reflection {

template <class E>
class EntityWrapper : public Kyn::GenericIfEntity {
 public:
  using Wrapper = typename E::GenericIf_;

  class GenericIf_Adapter_ final : public E::ForwardingNotifiee {
   public:
    GenericIf_Adapter_(Kyn::Ptr<E> const& entity, Kyn::Ptr<EntityWrapper> const& wrapper)
        : wrapper_(wrapper.ptr()) {
      this->isRegisteredNotifieeIs(true);
      this->notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(entity));
      this->isWeakReferenceIs(true);
    }

    static Kyn::Ptr<GenericIf_Adapter_> GenericIf_Adapter_Is(
        Kyn::Ptr<E> const& entity, Kyn::Ptr<EntityWrapper> const& wrapper) {
      return handedOut<GenericIf_Adapter_>(entity, wrapper);
    }

    // The wrapper, which is what reacts: the entity lists the adapter at its tail.
    Kyn::Ptr<Kyn::PtrInterface::NotifieeConst> kynReactor() const override {
      return Kyn::Ptr<Kyn::PtrInterface::NotifieeConst>(wrapper_);
    }
    Kyn::PtrInterface::NotifieeConst* kynRawReactor() const override { return wrapper_; }
    Kyn::Ptr<EntityWrapper> kynReactorAdapter() const { return Kyn::Ptr<EntityWrapper>(wrapper_); }
    // The back pointer holds no reference.
    void kynReactorAdapterIs(Kyn::Ptr<EntityWrapper> const& wrapper) noexcept {
      wrapper_ = wrapper.ptr();
    }

    void hasNotificationActiveIs(bool active) override {
      if (active == this->hasNotificationActive()) {
        return;
      }
      E::ForwardingNotifiee::hasNotificationActiveIs(active);
      if (wrapper_ != nullptr && !this->kynMarkedForDeletion()) {
        wrapper_->hasNotificationActiveIs(active);
      }
    }
    void onNotificationException(Kyn::AttributeId id) override {
      if (wrapper_ != nullptr) {
        wrapper_->onNotificationException(id);
      }
    }
    void onZeroReferences() override {
      if (wrapper_ != nullptr) {
        wrapper_->onZeroReferences();
      }
      hasNotificationActiveIs(false);
    }
    // The switch comes before the mark, so that marking still switches the wrapper off.
    virtual void kynDoZombieReactors(bool marked) {
      if (marked == this->kynMarkedForDeletion()) {
        return;
      }
      if (this->notifier() != nullptr) {
        hasNotificationActiveIs(!marked);
      }
      this->kynMarkedForDeletionIs(marked);
    }

   private:
    friend class EntityWrapper;

    void kynForward(Kyn::AttributeId id, std::uint8_t*) override {
      if (wrapper_ != nullptr) {
        wrapper_->kynAttributeChanged(id);
      }
    }

    EntityWrapper* wrapper_;
  };

  // Over the entity, or over none for null.
  EntityWrapper(Kyn::Ptr<E> const& entity, bool readOnly)
      : GenericIfEntity(readOnly),
        adapter_(GenericIf_Adapter_::GenericIf_Adapter_Is(entity, Kyn::Ptr<EntityWrapper>(this))) {
    isRegisteredNotifieeIs(false);
    notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(entity));
  }
  // Takes the adapter out of the entity's list and frees it.
  ~EntityWrapper() override {
    isWeakReferenceIs(false);
    if (adapter_) {
      adapter_->notifierIs(nullptr);
      adapter_->wrapper_ = nullptr;
      adapter_ = nullptr;
    }
  }
  EntityWrapper(EntityWrapper const&) = delete;
  EntityWrapper& operator=(EntityWrapper const&) = delete;

  static Kyn::Ptr<Wrapper> GenericIf_Is(Kyn::Ptr<E> const& entity, bool readOnly) {
    return handedOut<Wrapper>(entity, readOnly);
  }

  E* obj() const override {
    // Every reactor holds its notifier as constant; through the wrapper the entity changes.
    return const_cast<E*>(static_cast<E const*>(this->notifier()));
  }
  GenericIf_Adapter_* adapter() const noexcept { return adapter_.ptr(); }

  Kyn::KynType const* type() const override { return E::_fwkType(); }
  // The entity for its own descriptor and the entity base's; null without an entity.
  void const* voidPtrIs(Kyn::Ptr<Kyn::KynType const> const& type) const override {
    if (type.ptr() != E::_fwkType() && type.ptr() != Kyn::Entity::_fwkType()) {
      throwTypeException(E::_fwkType()->name());
    }
    return static_cast<Kyn::Entity const*>(obj());
  }
  AttributeId attributeId(Kyn::String8 const& name) const override {
    Kyn::Ptr<Kyn::KynAttr> const found = E::_fwkType()->type_Attr()->attr(Kyn::Name(name));
    return found ? found->id() : GenericIfEntity::attributeId(name);
  }
  // The entity's own attributes; every other id is the base's.
  Kyn::Ptr<GenericIf> attributeOp(AttributeOp const& op, Kyn::Ptr<GenericIf const> const& key,
                                  Kyn::Ptr<GenericIf> const& value) override {
    refuseChangeIfReadOnly(*this, op.code);
    bool found = false;
    Kyn::Ptr<GenericIf> result;
    E::forEachAttribute([&]<class A>(A) {
      if (!found && A::id == op.id) {
        found = true;
        result = AttributeCall<E, A>(*this, op.code, key.ptr(), value.ptr()).run();
      }
    });
    return found ? result : GenericIfEntity::attributeOp(op, key, value);
  }
  Kyn::Ptr<GenericIf> clone() override { return GenericIf_Is(Kyn::Ptr<E>(obj()), isReadOnly()); }

  // Binds the adapter first, then the wrapper, to the entity; an object of another class
  // leaves both without one.
  void notifierIs(Kyn::Ptr<Kyn::PtrInterface const> const& notifier) override {
    adapter_->notifierIs(notifier);
    E const* const entity = dynamic_cast<E const*>(notifier.ptr());
    GenericIfEntity::notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(entity));
    isRegisteredNotifieeIs(false);
  }
  void hasNotificationActiveIs(bool active) override {
    if (active == hasNotificationActive()) {
      return;
    }
    GenericIfEntity::hasNotificationActiveIs(active);
    adapter_->hasNotificationActiveIs(active);
  }
  void kynDoZombieReactors(bool marked) override {
    if (marked == kynMarkedForDeletion()) {
      return;
    }
    adapter_->kynDoZombieReactors(marked);
    kynMarkedForDeletionIs(marked);
  }

 private:
  // The wrapper is held while its reactors hear it: one may drop its last reference.
  void kynAttributeChanged(AttributeId id) {
    Kyn::Ptr<EntityWrapper> const hold(this);
    onAttribute(id);
  }

  Kyn::Ptr<GenericIf_Adapter_> adapter_;
};

}  // namespace Vorn::reflection
