// The one wrapper of the entities, led by the entity's attribute table. Unlike a value
// wrapper it holds no copy: it refers to one live entity, which it keeps alive, and every
// operation reaches that entity. A wrapper made over null, or over an object of another
// class, has no entity: obj() is null and an operation that needs the entity raises
// Kyn::RangeException.
//
// To hear the entity, each wrapper owns its reactor, an ordinary notifiee of the entity
// that stands at the tail of its list, behind the log adapters' forwarders and every
// reactor registered before it. The reactor holds the entity weakly and its wrapper by a
// plain pointer, and hands each reaction to the wrapper, which tells its generic reactors
// onAttribute(id), or onAttribute(id, key) for one member of a keyed collection or view,
// the key a generic value of the key's type, as read-only as the wrapper. The wrapper
// itself names the entity as its notifier but never stands in its list.
//
// While the wrapper's notification queue defers, a change waits there as the pending id,
// a keyed one also counted in the reactor's deferral pair beside its key, until the host
// replays it: one keyed change is told again with its key, several as the whole collection.
// A queue that lets the wrapper go unreplayed drops the pending id and the counts with it.
// The reactions that announce a keyed collection as a whole are told at once, always.
//
// Switching notification off or on, on either of the two, switches both: off takes the
// reactor out of the entity's list, on puts it back at the tail. Marking the wrapper for
// deletion marks both and switches them off; unmarking switches the reactor on again and
// leaves the wrapper's own flag off.
#pragma once

#include <OstraVorn/framework/GenericIfEntity.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/reflection/AttributeOps.h>
#include <OstraVorn/reflection/GenericValues.h>

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Vorn::reflection {

template <class E>
class VORN_INTERNAL EntityWrapper : public Kyn::GenericIfEntity {
 public:
  using Wrapper = typename E::GenericIf_;

  class GenericIf_Adapter_ final : public E::template ForwardingNotifiee<GenericIf_Adapter_> {
    using Forwarding = typename E::template ForwardingNotifiee<GenericIf_Adapter_>;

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

    // The wrapper, which is what reacts: the entity lists the reactor at its tail.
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
      Forwarding::hasNotificationActiveIs(active);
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
    friend Forwarding;

    // Nothing once the wrapper is gone.
    template <class A>
    void kynForward(A) {
      if (wrapper_ != nullptr) {
        wrapper_->template kynChanged<A>();
      }
    }
    template <class A>
    void kynForwardKey(A, typename A::Key const& key) {
      if (wrapper_ != nullptr) {
        wrapper_->template kynMemberChanged<A>(key);
      }
    }
    template <class A>
    void kynForwardAll(A) {
      if (wrapper_ != nullptr) {
        wrapper_->template kynAllChanged<A>();
      }
    }

    EntityWrapper* wrapper_;
  };

  // Over the entity, or over none for null.
  EntityWrapper(Kyn::Ptr<E> const& entity, bool readOnly)
      : GenericIfEntity(readOnly),
        reactor_(GenericIf_Adapter_::GenericIf_Adapter_Is(entity, Kyn::Ptr<EntityWrapper>(this))) {
    isRegisteredNotifieeIs(false);
    notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(entity));
  }
  // Takes the reactor out of the entity's list and frees it.
  ~EntityWrapper() override {
    isWeakReferenceIs(false);
    if (reactor_) {
      reactor_->notifierIs(nullptr);
      reactor_->wrapper_ = nullptr;
      reactor_ = nullptr;
    }
  }
  EntityWrapper(EntityWrapper const&) = delete;
  EntityWrapper& operator=(EntityWrapper const&) = delete;

  static Kyn::Ptr<Wrapper> GenericIf_Is(Kyn::Ptr<E> const& entity, bool readOnly) {
    return handedOut<Wrapper>(entity, readOnly);
  }

  // A new entity, every attribute at its default and named by the one argument of a
  // Kyn::GenericIf::List_, under a new writable wrapper. Refused in this order, before any
  // entity is made: no list (the type error naming the list's class), the name missing or
  // null (the type error naming it), one of another type (its own type error), a surplus
  // argument (the unknown-argument error naming the entity's type).
  static Kyn::Ptr<GenericIf> genericIfListConstructor(Kyn::Ptr<GenericIf const> const& arguments) {
    GenericIf::List const list = argumentsOf(arguments.ptr());
    auto at = list.begin();
    auto const& name = givenOf<Kyn::Name>(at ? (*at).ptr() : nullptr, "name");
    if (at && ++at) {
      throwUnknownArgException(E::_fwkType()->name());
    }
    Kyn::Ptr<E> const entity = Kyn::make<E>(name);
    return E::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(entity.ptr()), false);
  }

  E* obj() const override {
    // Every reactor holds its notifier as constant; through the wrapper the entity changes.
    return const_cast<E*>(static_cast<E const*>(this->notifier()));
  }
  GenericIf_Adapter_* reactor() const noexcept { return reactor_.ptr(); }

  Kyn::KynType const* type() const override { return E::_fwkType(); }
  // The entity for its own descriptor, the entity base's and the counted base's; null
  // without an entity.
  void const* voidPtrIs(Kyn::Ptr<Kyn::KynType const> const& type) const override {
    if (type.ptr() != E::_fwkType() && type.ptr() != Kyn::Entity::_fwkType() &&
        type.ptr() != Kyn::PtrInterface::_fwkType()) {
      throwTypeException(E::_fwkType()->name());
    }
    return static_cast<Kyn::Entity const*>(obj());
  }
  AttributeId attributeId(Kyn::String8 const& name) const override {
    Kyn::KynAttr const* const found = E::_fwkType()->type_Attr()->attrRaw(name);
    return found != nullptr ? found->id() : GenericIfEntity::attributeId(name);
  }
  // The entity's own attributes; every other id is the base's.
  Kyn::Ptr<GenericIf> attributeOp(AttributeOp const& op, Kyn::Ptr<GenericIf const> const& key,
                                  Kyn::Ptr<GenericIf> const& value) override {
    refuseChangeIfReadOnly(*this, op.code);
    // A change runs the entity's notification pass, in which a generic reactor may drop the
    // wrapper's last reference: the wrapper, and with it the entity, is held until the end.
    Kyn::Ptr<EntityWrapper> const hold(Op::modifies(op.code) ? this : nullptr);
    static constexpr auto calls = callsOf(typename E::KynAttributeList{});
    static constexpr AttributeId firstId = firstIdOf(typename E::KynAttributeList{});
    static_assert(Kyn::EntityOps::idsConsecutiveFrom<E>(firstId),
                  "the wrapper finds an attribute by its place: the ids of the entity's table "
                  "must run without a gap");
    std::uint32_t const at =
        static_cast<std::uint32_t>(op.id) - static_cast<std::uint32_t>(firstId);
    if (at < calls.size()) {
      return calls[at](*this, op.code, key.ptr(), value.ptr());
    }
    return GenericIfEntity::attributeOp(op, key, value);
  }
  Kyn::Ptr<GenericIf> clone() override { return GenericIf_Is(Kyn::Ptr<E>(obj()), isReadOnly()); }

  // Walks over the keyed collections and maps in place, each step following one link
  // unless the table changed since the walk last found its place. A walk keeps the entity
  // it walks, also once the wrapper is bound to another. A wrapper without an entity gives
  // walks at their end, and a handle that another wrapper made is no walk of this one's:
  // it stands on nothing here, and this wrapper neither steps, copies nor frees it. Every
  // other id is the base's.
  AttributeIteratorConst attributeIteratorConst(AttributeId id) const override {
    void* state = nullptr;
    bool const found = onIterable(id, [&]<class A>(A) {
      E const* const entity = obj();
      using At = typename Walk<A>::At;
      state = new Walk<A>{Kyn::Ptr<E const>(entity),
                          entity != nullptr ? At(&(entity->*A::field)) : At()};
    });
    return found ? AttributeIteratorConst(Kyn::Ptr<GenericIf const>(this), id, state)
                 : GenericIfEntity::attributeIteratorConst(id);
  }
  // A key that the table does not hold gives a walk at its end, not at the member that
  // would follow it.
  AttributeIteratorConst attributeIteratorKeyConst(
      AttributeId id, Kyn::Ptr<GenericIf const> const& key) const override {
    void* state = nullptr;
    bool const found = onIterable(id, [&]<class A>(A) {
      using Key = typename A::Key;
      Key const& given = givenOf<Key>(key.ptr(), AttributeCall<E, A>::keyText());
      E const* const entity = obj();
      using At = typename Walk<A>::At;
      At at;
      if (entity != nullptr) {
        at = At(&(entity->*A::field), given);
        if (at && !Kyn::HashKey<Key>::equal(at->key(), given)) {
          at = At();
        }
      }
      state = new Walk<A>{Kyn::Ptr<E const>(entity), std::move(at)};
    });
    return found ? AttributeIteratorConst(Kyn::Ptr<GenericIf const>(this), id, state)
                 : GenericIfEntity::attributeIteratorKeyConst(id, key);
  }
  using GenericIfEntity::attributeIterator_iterObj;
  Kyn::Ptr<GenericIf> attributeIterator_iterObj(AttributeIteratorConst const& iterator) override {
    Kyn::Ptr<GenericIf> result;
    bool const found = onIterable(iterator.id(), [&]<class A>(A) {
      Walk<A> const* const walk = walkOf<A>(iterator);
      if (walk != nullptr && walk->at) {
        result = wrapped<typename A::Value>(walk->at->value(), isReadOnly());
      }
    });
    if (found) {
      return result;
    }
    return GenericIfEntity::attributeIterator_iterObj(iterator);
  }
  void* attributeIterator_iterInc(AttributeIteratorConst const& iterator) const override {
    bool const found = onIterable(iterator.id(), [&]<class A>(A) {
      Walk<A>* const walk = walkOf<A>(iterator);
      if (walk != nullptr && walk->at) {
        walk->at.advance();
      }
    });
    return found ? nullptr : GenericIfEntity::attributeIterator_iterInc(iterator);
  }
  Kyn::Ptr<GenericIf const> attributeIterator_iterKey(
      AttributeIteratorConst const& iterator) const override {
    Kyn::Ptr<GenericIf const> result;
    bool const found = onIterable(iterator.id(), [&]<class A>(A) {
      Walk<A> const* const walk = walkOf<A>(iterator);
      if (walk != nullptr && walk->at) {
        result = wrapped<typename A::Key>(walk->at->key(), true);
      }
    });
    if (found) {
      return result;
    }
    return GenericIfEntity::attributeIterator_iterKey(iterator);
  }
  void* attributeIterator_iterClone(AttributeIteratorConst const& iterator) const override {
    void* state = nullptr;
    bool const found = onIterable(iterator.id(), [&]<class A>(A) {
      Walk<A> const* const walk = walkOf<A>(iterator);
      state = walk != nullptr ? new Walk<A>(*walk) : nullptr;
    });
    return found ? state : GenericIfEntity::attributeIterator_iterClone(iterator);
  }
  bool attributeIterator_nonNull(AttributeIteratorConst const& iterator) const override {
    bool standing = false;
    bool const found = onIterable(iterator.id(), [&]<class A>(A) {
      Walk<A> const* const walk = walkOf<A>(iterator);
      standing = walk != nullptr && static_cast<bool>(walk->at);
    });
    return found ? standing : GenericIfEntity::attributeIterator_nonNull(iterator);
  }
  void* attributeIterator_iterDel(AttributeIteratorConst const& iterator) const override {
    bool const found = onIterable(iterator.id(), [&]<class A>(A) {
      if (Walk<A> const* const walk = walkOf<A>(iterator); walk != nullptr) {
        delete walk;
        kynIteratorStateGone(iterator);
      }
    });
    return found ? nullptr : GenericIfEntity::attributeIterator_iterDel(iterator);
  }

  // Binds the reactor first, then the wrapper, to the entity; an object of another class
  // leaves both without one.
  void notifierIs(Kyn::Ptr<Kyn::PtrInterface const> const& notifier) override {
    reactor_->notifierIs(notifier);
    E const* const entity = dynamic_cast<E const*>(notifier.ptr());
    GenericIfEntity::notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(entity));
    isRegisteredNotifieeIs(false);
  }
  void hasNotificationActiveIs(bool active) override {
    if (active == hasNotificationActive()) {
      return;
    }
    GenericIfEntity::hasNotificationActiveIs(active);
    reactor_->hasNotificationActiveIs(active);
  }
  void kynDoZombieReactors(bool marked) override {
    if (marked == kynMarkedForDeletion()) {
      return;
    }
    reactor_->kynDoZombieReactors(marked);
    kynMarkedForDeletionIs(marked);
  }

 private:
  // The handling of each attribute by its place in the table, where the ids run on from the
  // first without a gap.
  using Call = Kyn::Ptr<GenericIf> (*)(EntityWrapper&, OpId, GenericIf const*, GenericIf const*);
  template <class A>
  static Kyn::Ptr<GenericIf> call(EntityWrapper& wrapper, OpId code, GenericIf const* key,
                                  GenericIf const* value) {
    return AttributeCall<E, A>(wrapper, code, key, value).run();
  }
  template <class... A>
  static constexpr std::array<Call, sizeof...(A)> callsOf(Kyn::TypeList<A...>) {
    return {&call<A>...};
  }
  template <class... A>
  static constexpr AttributeId firstIdOf(Kyn::TypeList<A...>) {
    AttributeId const ids[] = {A::id..., 0};
    return ids[0];
  }

  // The state of one walk: the table's own iterator, which holds its member counted, and
  // the entity that holds the table.
  template <class A>
  struct Walk {
    using At =
        typename std::remove_cvref_t<decltype(std::declval<E const&>().*A::field)>::IteratorConst;
    Kyn::Ptr<E const> entity;
    At at;
  };

  // The walk of a handle that this wrapper made, or null.
  template <class A>
  Walk<A>* walkOf(AttributeIteratorConst const& iterator) const noexcept {
    return iterator.owner() == this ? static_cast<Walk<A>*>(iterator.state()) : nullptr;
  }

  // Hands the trait of the keyed collection or map with this id to visit; false for every
  // other id, the view's among them.
  template <class Visit>
  static bool onIterable(AttributeId id, Visit&& visit) {
    bool found = false;
    E::forEachAttribute([&]<class A>(A) {
      if constexpr (A::kind == Kyn::AttrKind::collection || A::kind == Kyn::AttrKind::map) {
        if (!found && A::id == id) {
          found = true;
          visit(A{});
        }
      }
    });
    return found;
  }

  // The handlers of the changes that the reactor hands on, each holding the wrapper while
  // its reactors hear it: one may drop the wrapper's last reference.

  // A plain or child attribute: told now, unless the queue takes the change over.
  template <class A>
  void kynChanged() {
    Kyn::Ptr<EntityWrapper> const hold(this);
    if (kynOnAttribute(A::id, nullptr)) {
      return;
    }
    onAttribute(A::id);
  }
  // One member of a keyed collection or view: its key is kept in the deferral pair, whose
  // count the queue raises when it takes the change over. A change told at once (during a
  // replay, say) leaves the key of one that still waits for its own.
  template <class A>
  void kynMemberChanged(typename A::Key const& key) {
    Kyn::Ptr<EntityWrapper> const hold(this);
    auto& pair = reactor_.ptr()->*A::deferral;
    bool const deferred = kynOnAttribute(A::id, &pair.count);
    if (deferred || pair.count == 0) {
      pair.lastKey = key;
    }
    if (deferred) {
      return;
    }
    Kyn::Ptr<GenericIf const> const wrappedKey = wrapped<typename A::Key>(key, isReadOnly());
    onAttribute(A::id, wrappedKey);
  }
  // Drops the pending id and every deferral pair's count; the last keys stay, each to be
  // replaced by the next change of its collection.
  void kynDropDeferred() noexcept override {
    GenericIfEntity::kynDropDeferred();
    E::forEachAttribute([this]<class A>(A) {
      if constexpr (requires { A::deferral; }) {
        (reactor_.ptr()->*A::deferral).count = 0;
      }
    });
  }
  // A keyed collection or view as a whole: told now, never deferred.
  template <class A>
  void kynAllChanged() {
    Kyn::Ptr<EntityWrapper> const hold(this);
    onAttribute(A::id);
  }

  // Replays one attribute. A keyed collection or view is replayed by its deferral pair,
  // whose count is cleared first: one waiting change is told again with its key; several,
  // or any number when every attribute is asked for, as the whole collection; none, not at
  // all. Each handler asks the queue again, which takes nothing over while it replays.
  template <class A>
  void replay(bool everything) {
    if constexpr (requires { A::deferral; }) {
      auto& pair = reactor_.ptr()->*A::deferral;
      typename A::Key const key = pair.lastKey;
      std::uint8_t const count = pair.count;
      pair.count = 0;
      if (count > 1 || everything) {
        onAttribute(A::id);
      } else if (count == 1) {
        kynMemberChanged<A>(key);
      }
    } else {
      kynChanged<A>();
    }
  }

 public:
  // Replays the pending change: one attribute, or for the two marks every attribute that
  // has a reaction, in id order, after the base has seen the mark; between two steps and
  // before the first the activity is handed back to the host. A keyed collection is then
  // told only if it changed, unless every attribute is asked for. Every other id is the
  // base's. The wrapper is held throughout.
  void handleNotification(Kyn::ActivityConfig* activity) override {
    Kyn::Ptr<EntityWrapper> const hold(this);
    AttributeId const pending = notificationPendingId();
    notificationPendingIdIs(0);
    if (pending == pendingSeveral || pending == pendingEverything) {
      notificationPendingIdIs(pending);
      GenericIfEntity::handleNotification(activity);
      E::forEachAttribute([&]<class A>(A) {
        if constexpr (A::kind != Kyn::AttrKind::constant) {
          redispatch(activity);
          replay<A>(pending == pendingEverything);
        }
      });
      return;
    }
    bool found = false;
    E::forEachAttribute([&]<class A>(A) {
      if constexpr (A::kind != Kyn::AttrKind::constant) {
        if (!found && A::id == pending) {
          found = true;
          replay<A>(false);
        }
      }
    });
    if (!found) {
      notificationPendingIdIs(pending);
      GenericIfEntity::handleNotification(activity);
    }
  }

 private:
  Kyn::Ptr<GenericIf_Adapter_> reactor_;
};

}  // namespace Vorn::reflection
