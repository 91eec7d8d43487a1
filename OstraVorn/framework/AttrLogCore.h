// The adapter's core and its outgoing side: construction and binding, notification switching,
// the flow-out record, the shared writer gates, the plain writers, the flush, the child
// references and the entity introduction. Out-of-class definitions of the members that
// AttrLogAdapter.h declares.
//
// A part of AttrLogAdapter.h, which includes it after the declarations that it defines;
// it does not include AttrLogAdapter.h back, and is never included on its own.
#pragma once

#include <OstraVorn/framework/AttrLogValues.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/log/TypeId.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace Kyn::detail {

// The start of a flow-out record made for a deferred change: it owes nothing but what is marked.
inline constexpr AttributeId deferredFlowStart = std::numeric_limits<AttributeId>::max();
// The second header word of a child reference.
inline constexpr std::uint32_t childReferenceWord = 151;
// The demultiplexer's modes from which on its log no longer runs.
inline constexpr std::uint32_t firstStoppedMode = 2;
// How often a child reference is tried again while the runtime answers that the message
// could not be written for a passing reason.
inline constexpr int childReferenceAttempts = 3;

// The first replicated attribute (0 when there is none), how many there are, and whether an
// id is one of them.
template <class E>
constexpr AttributeId firstReplicatedId() {
  AttributeId first = 0;
  E::forEachAttribute([&]<class B>(B) {
    if constexpr (isReplicated<B>) {
      if (first == 0) {
        first = B::id;
      }
    }
  });
  return first;
}
template <class E>
constexpr std::size_t replicatedCount() {
  std::size_t count = 0;
  E::forEachAttribute([&]<class B>(B) {
    if constexpr (isReplicated<B>) {
      ++count;
    }
  });
  return count;
}
template <class E>
constexpr bool isReplicatedId(AttributeId id) {
  bool found = false;
  E::forEachAttribute([&]<class B>(B) {
    if constexpr (isReplicated<B>) {
      found = found || B::id == id;
    }
  });
  return found;
}

inline ConnectDesc noConnection() { return ConnectDesc(EntityUriPath(), EntityUriPath()); }

// One whole message: the header, the opening token, what `items(out)` writes, the end token.
// An exception from `items` leaves no bytes (the output drops an unended message).
template <class Items>
void attrLogMessage(Ptr<NboAttrLog::Out> const& out, NboAttrLog::MsgHeader const& header,
                    Items&& items) {
  out->nextHeaderIs(header);
  *out << NboAttrLog::TransactToken::message;
  items(out);
  *out << NboAttrLog::TransactToken::end;
}

// The gates that every writer of an adapter passes before it writes a change or defers it:
// the plain writers, the collection member writers and resends, and the child writers. They
// are written once, here:
//
//   detail::AttrLogGates<E> gates(adapter, A{}, Gates::Kind::member);
//   if (gates.state() != Gates::State::open) return ...;      // nothing to write
//   if (!gates.sendNow([&](AttrLogFlowOut<E>& flow, bool noted) {
//         noted ? flow.template dirtyKeyIs<A>(key, true)       // the change waits
//               : void(flow.template dirtyKeyDel<A>(key));     // it is written now
//       })) {
//     return ...;                                               // deferred
//   }
//   detail::attrLogMessage(gates.out(), header, ...);          // write it now
//
// The constructor runs the gates in this order, with the attribute's id:
//   1. sync-mode flag set                                   -> State::refused
//   2. busy flag clear and handlingFlowInFor(id)            -> State::refused (an echo)
//   3. child-adapter or not-sending bit set, attached bit clear, or busy flag set
//                                                            -> State::closed
//   4. no output, or no entity (a weak adapter whose entity has ended)
//                                                            -> State::closed
//   5. read-only bit set and convertedToWritable(false) false: doThrowReadOnly with the
//      attribute's descriptor (kynAttributeDescriptor(A{}), found by argument-dependent
//      lookup; null allowed), which raises the read-only error
//   otherwise                                               -> State::open
// Refused leaves the flag word as it was. From gate 3 on, the busy flag is cleared when the
// gates object ends, also when an exception passes, except for Kind::resend, which never
// changes it. Kind::child with the busy flag set runs gates 1 and 4 only and answers
// State::receiving: the adapter applies a child reference received from the other end.
//
// sendNow(mark) decides between writing now (true) and deferring (false) once the gates
// are open; `mark(flow, noted)` keeps the flow-out record's note of the change in step:
//   scheduled-sending bit clear: the current flow-out record (an InternalException without one);
//     prepareImmediateTransmission(id, !sufficient) for Kind::plain and Kind::child, or
//     prepareImmediateTransmission(id, false) and sufficient for Kind::member; true:
//     mark(flow, false) and write now; false: mark(flow, true) and defer;
//   scheduled-sending bit set: write now, the flow-out record untouched, when the flush-in-progress
//     bit is set or the buffer is sufficient and the buffer-hold bit is clear; else defer:
//     createFlowOut(this adapter, no connection, false, deferredFlowStart) on the adapter's
//     demultiplexer (an InternalException without one), then, when a current flow-out record
//     exists, attrIdIs(id) and mark(flow, true).
// "sufficient" is the output's hasSufficientBuffer(), asked once.
template <class E>
class AttrLogGates {
 public:
  enum class Kind : std::uint8_t { plain, member, child, resend };
  enum class State : std::uint8_t { refused, closed, open, receiving };

  template <class A>
  AttrLogGates(AttrLogAdapter<E>& adapter, A /*trait*/, Kind kind)
      : adapter_(adapter), id_(A::id), kind_(kind), busy_(adapter) {
    std::uint32_t const flags = adapter.flags();
    if ((flags & AttrLogFlag::syncModeApplied) != 0) {
      return;
    }
    bool const busy = (flags & AttrLogFlag::busy) != 0;
    if (busy && kind == Kind::child) {
      busy_.armed = true;
      state_ = reached() ? State::receiving : State::closed;
      return;
    }
    if (!busy && adapter.handlingFlowInFor(id_)) {
      return;
    }
    busy_.armed = kind != Kind::resend;
    state_ = State::closed;
    if ((flags & (AttrLogFlag::childAdapter | AttrLogFlag::notSending)) != 0 ||
        (flags & AttrLogFlag::attached) == 0 || busy || !reached()) {
      return;
    }
    if (adapter.flag(AttrLogFlag::readOnly) && !adapter.convertedToWritable(false)) {
      adapter.doThrowReadOnly(Ptr<KynAttr const>(kynAttributeDescriptor(A{})));
    }
    state_ = State::open;
  }

  AttrLogGates(AttrLogGates const&) = delete;
  AttrLogGates& operator=(AttrLogGates const&) = delete;
  ~AttrLogGates() = default;

  State state() const noexcept { return state_; }
  // The adapter's output and entity, once the gates are open or receiving.
  Ptr<NboAttrLog::Out> const& out() const noexcept { return *out_; }
  E& entity() const noexcept { return *entity_; }

  template <class Mark>
  bool sendNow(Mark&& mark) {
    bool const sufficient = out()->hasSufficientBuffer();
    std::uint32_t const flags = adapter_.flags();
    if ((flags & AttrLogFlag::scheduledSending) == 0) {
      Ptr<AttrLogFlowOut<E>> const flow = adapter_.flowOut();
      if (!flow) {
        throwInternalException("an adapter sends unscheduled without a flow-out record");
      }
      bool const now = kind_ == Kind::member
                           ? adapter_.prepareImmediateTransmission(id_, false) && sufficient
                           : adapter_.prepareImmediateTransmission(id_, !sufficient);
      mark(*flow, !now);
      return now;
    }
    if ((flags & AttrLogFlag::flushInProgress) != 0 ||
        (sufficient && (flags & AttrLogFlag::bufferHold) == 0)) {
      return true;
    }
    Ptr<NboAttrLog::Demuxer> const demuxer(adapter_.streamDemuxer());
    if (!demuxer) {
      throwInternalException("an adapter defers a change without a demultiplexer");
    }
    demuxer->createFlowOut(Ptr<StreamAdapter>(&adapter_), noConnection(), false, deferredFlowStart);
    if (Ptr<AttrLogFlowOut<E>> const flow = adapter_.flowOut()) {
      flow->attrIdIs(id_);
      mark(*flow, true);
    }
    return false;
  }

 private:
  // Clears the adapter's busy flag when the gates end, once armed.
  struct BusyGuard {
    explicit BusyGuard(AttrLogAdapter<E>& adapter) noexcept : adapter(adapter) {}
    BusyGuard(BusyGuard const&) = delete;
    BusyGuard& operator=(BusyGuard const&) = delete;
    ~BusyGuard() {
      if (armed) {
        adapter.flagsIs(AttrLogFlag::busy, false);
      }
    }
    AttrLogAdapter<E>& adapter;
    bool armed = false;
  };

  // Whether the adapter has an output and a live entity to write. The writers of a member
  // and of a plain attribute call nobody while they write, so the adapter's output and its
  // entity stay as they are: the gates take no reference. The child and resend writers,
  // which make adapters and write members in turn, have the gates hold both.
  bool reached() {
    Ptr<NboAttrLog::Out> const& out = adapter_.nboAttrLogOut();
    entity_ = static_cast<E*>(adapter_.kynNotifierEntity());
    if (!out || entity_ == nullptr) {
      return false;
    }
    if (kind_ == Kind::child || kind_ == Kind::resend) {
      heldOut_ = out;
      heldEntity_ = Ptr<E>(entity_);
    } else {
      out_ = &out;
    }
    return true;
  }

  AttrLogAdapter<E>& adapter_;
  AttributeId id_;
  Kind kind_;
  State state_ = State::refused;
  Ptr<NboAttrLog::Out> heldOut_;
  Ptr<NboAttrLog::Out> const* out_ = &heldOut_;
  E* entity_ = nullptr;
  Ptr<E> heldEntity_;
  BusyGuard busy_;
};

// The transactions that an adapter opens for its own keyed collections and children, in id
// order, while it applies a received change (busy flag) and its log runs (mode below 2):
// beginnings while it resynchronizes, ends otherwise.
template <class E>
void ownTransactions(AttrLogAdapter<E>& adapter) {
  NboAttrLog::Demuxer const* const demuxer = adapter.streamDemuxer();
  if (demuxer == nullptr || demuxer->mode() >= firstStoppedMode ||
      !adapter.flag(AttrLogFlag::busy)) {
    return;
  }
  auto const type = adapter.syncMode() == StreamAdapter::SyncMode::resynchronizing
                        ? NboAttrLog::AttrTransactionType::begin
                        : NboAttrLog::AttrTransactionType::end;
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isKeyed<A> || A::kind == AttrKind::child) {
      adapter.handleAttrTransaction(A::id, type, 0);
    }
  });
}

// Unlinks a forwarder from its entity and from its adapter, and lets it go.
template <class Forwarder>
void forwarderDel(Ptr<Forwarder>& forwarder) {
  if (!forwarder) {
    return;
  }
  forwarder->isRegisteredNotifieeIs(false);
  forwarder->notifierIs(nullptr);
  forwarder->kynReactorAdapterIs(nullptr);
  forwarder = nullptr;
}

// The child's adapter on an output when it is of the child's own adapter class, else null.
template <class A>
Ptr<typename A::Value::KynNboAttrLogSa> childAdapterOn(Ptr<typename A::Value> const& child,
                                                       Ptr<NboAttrLog::Out> const& out) {
  using ChildAdapter = typename A::Value::KynNboAttrLogSa;
  if (!child || !out) {
    return nullptr;
  }
  Ptr<Entity::KynNboAttrLogSa> const found =
      child->kynNboAttrLogSa(Ptr<NboAttrLog::Out const>(out));
  return Ptr<ChildAdapter>(dynamic_cast<ChildAdapter*>(found.ptr()));
}

}  // namespace Kyn::detail

namespace Kyn {

// The flow-out record.

template <class E>
DirtyBitSet<E>::DirtyBitSet(AttributeId start) noexcept {
  auto const from = static_cast<std::uint32_t>(start);
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isReplicated<A>) {
      auto const id = static_cast<std::uint32_t>(A::id);
      bitIs<A>(isKeyed<A> ? from > id : from <= id);
    }
  });
}

template <class E>
template <class A>
bool DirtyBitSet<E>::bit() const noexcept {
  constexpr unsigned at = dirtyBitOf<A>();
  static_assert(at != 0, "only a replicated attribute has a bit");
  return (words_[at / 32] & (std::uint32_t{1} << (at % 32))) != 0;
}

template <class E>
template <class A>
void DirtyBitSet<E>::bitIs(bool on) noexcept {
  constexpr unsigned at = dirtyBitOf<A>();
  static_assert(at != 0, "only a replicated attribute has a bit");
  std::uint32_t const mask = std::uint32_t{1} << (at % 32);
  words_[at / 32] = on ? (words_[at / 32] | mask) : (words_[at / 32] & ~mask);
}

template <class E>
bool DirtyBitSet<E>::owesAttribute() const noexcept {
  bool owed = false;
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isKeyed<A>) {
      owed = owed || !bit<A>();
    } else if constexpr (isReplicated<A>) {
      owed = owed || bit<A>();
    }
  });
  return owed;
}

template <class E>
DirtyBitSet<E>& AttrLogFlowOut<E>::bits() noexcept {
  return static_cast<typename E::KynNboAttrLogSa::FlowOut&>(*this).kynDirtyBitSet0();
}

template <class E>
DirtyBitSet<E> const& AttrLogFlowOut<E>::bits() const noexcept {
  return static_cast<typename E::KynNboAttrLogSa::FlowOut const&>(*this).kynDirtyBitSet0();
}

template <class E>
bool AttrLogFlowOut<E>::hasDirtyAttributes() const {
  bool owed = NboAttrLog::FlowOut::hasDirtyAttributes() || bits().owesAttribute();
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isKeyed<A>) {
      owed = owed || this->template dirtyKeys<A>().count() != 0;
    }
  });
  return owed;
}

template <class E>
template <class A>
void AttrLogFlowOut<E>::dirtyKeyIs(typename A::Key const& key, bool flag) {
  if (DirtyKeyEntry<A>* const present = dirtyKeys<A>()[key]) {
    present->valueIs(flag);
    return;
  }
  newDirtyKey<A>(key, flag);
}

template <class E>
template <class A>
Ptr<DirtyKeyEntry<A>> AttrLogFlowOut<E>::newDirtyKey(typename A::Key const& key, bool flag) {
  Ptr<DirtyKeyEntry<A>> entry = make<DirtyKeyEntry<A>>(key, flag);
  dirtyKeys<A>().kynInsert(entry);
  return entry;
}

template <class E>
template <class A>
bool AttrLogFlowOut<E>::dirtyKeyDel(typename A::Key const& key) {
  // Mostly there are none, as in a resend: then the key is not even hashed.
  if (dirtyKeys<A>().size() == 0) {
    return false;
  }
  Ptr<DirtyKeyEntry<A>> const present(dirtyKeys<A>()[key]);
  if (!present) {
    return false;
  }
  bool const flag = present->value();
  dirtyKeys<A>().deleteMember(present);
  return flag;
}

template <class E>
template <class A>
bool AttrLogFlowOut<E>::dirtyKeyDel(typename DirtyKeys<A>::Iterator& at) {
  if (!at) {
    return false;
  }
  // By its key: the entry stays the iterator's, so its next step goes on from there.
  typename A::Key const key = at->key();
  return dirtyKeyDel<A>(key);
}

// The forwarding notifiee.

template <class E, class Adapter>
AttrLogForwarder<E, Adapter>::AttrLogForwarder(Ptr<E> const& entity, Ptr<Adapter> const& adapter)
    : adapter_(adapter.ptr()) {
  // Registered first, so binding links it; its reactor being the adapter, at the head.
  this->isRegisteredNotifieeIs(true);
  this->notifierIs(entity);
  this->isWeakReferenceIs(true);
}

template <class E, class Adapter>
auto AttrLogForwarder<E, Adapter>::KynNboAttrLogSaAdapter_Is(Ptr<E> const& entity,
                                                             Ptr<Adapter> const& adapter) {
  auto made = make<typename Adapter::KynNboAttrLogSaAdapter_>(entity, adapter);
  made->hasNotificationActiveIs(true);
  return made;
}

template <class E, class Adapter>
Ptr<PtrInterface::NotifieeConst> AttrLogForwarder<E, Adapter>::kynReactor() const {
  return Ptr<PtrInterface::NotifieeConst>(kynRawReactor());
}

template <class E, class Adapter>
void AttrLogForwarder<E, Adapter>::hasNotificationActiveIs(bool active) {
  if (active == this->hasNotificationActive()) {
    return;
  }
  // Off unlinks it, remembering whether it was linked; on relinks it only then.
  PtrInterface::NotifieeConst::hasNotificationActiveIs(active);
  if (adapter_ != nullptr && !this->kynMarkedForDeletion()) {
    // Through the reactor base: the adapter may still be in the making.
    kynRawReactor()->hasNotificationActiveIs(active);
  }
}

template <class E, class Adapter>
void AttrLogForwarder<E, Adapter>::kynDoZombieReactors(bool marked) {
  if (marked == this->kynMarkedForDeletion()) {
    return;
  }
  if (this->notifier() != nullptr) {
    hasNotificationActiveIs(!marked);
  }
  this->kynMarkedForDeletionIs(marked);
}

template <class E, class Adapter>
void AttrLogForwarder<E, Adapter>::onZeroReferences() {
  if (adapter_ != nullptr) {
    adapter_->Entity::KynNboAttrLogSa::onZeroReferences();
  }
  hasNotificationActiveIs(false);
}

template <class E, class Adapter>
void AttrLogForwarder<E, Adapter>::onNotificationException(AttributeId id) {
  if (adapter_ != nullptr) {
    adapter_->Entity::KynNboAttrLogSa::onNotificationException(id);
  }
}

// The adapter: construction, binding and notification.

template <class E>
AttrLogAdapter<E>::AttrLogAdapter(Kyn_BitSet bits, Ptr<E> const& entity, std::uint32_t number,
                                  Ptr<NboAttrLog::Out> const& out, PtrInterface* context)
    : Entity::KynNboAttrLogSa(bits, number, out, context) {
  // Undoes what the steps below did when one of them throws; the runtime base is then
  // destroyed as the exception leaves.
  struct Undo {
    explicit Undo(AttrLogAdapter& adapter) noexcept : adapter(adapter) {}
    Undo(Undo const&) = delete;
    Undo& operator=(Undo const&) = delete;
    ~Undo() {
      if (armed) {
        adapter.isWeakReferenceIs(false);
        detail::forwarderDel(adapter.forwarder_);
        adapter.entity_ = nullptr;
      }
    }
    AttrLogAdapter& adapter;
    bool armed = true;
  } undo(*this);

  // The concrete class is still in the making: its address is that of this base, and the
  // forwarder only keeps it until the making is done.
  Ptr<Self> const self(static_cast<Self*>(static_cast<void*>(this)));
  forwarder_ = Self::KynNboAttrLogSaAdapter_::KynNboAttrLogSaAdapter_Is(entity, self);
  if (flag(AttrLogFlag::weakReference)) {
    isWeakReferenceIs(true);
  }
  kynRegisteredIs(false);
  AttrLogAdapter::notifierIs(entity);
  // The removals of the transactions' ends would reach the concrete class's writers before
  // it is made; they run with the busy flag set, so those writers would send nothing.
  forwarder_->kynReactorAdapterIs(nullptr);
  detail::ownTransactions(*this);
  forwarder_->kynReactorAdapterIs(self);
  undo.armed = false;
}

template <class E>
AttrLogAdapter<E>::~AttrLogAdapter() {
  if (entity_ != nullptr && kynNotifierEntity() == nullptr) {
    kynNotifierGone();  // the entity has ended: there is nothing of it to release
    entity_ = nullptr;
  }
  // The base destructor drops the reference of a bound notifier; a weak one takes it now.
  isWeakReferenceIs(false);
  detail::forwarderDel(forwarder_);
  entity_ = nullptr;
}

template <class E>
Ptr<E> AttrLogAdapter<E>::notifier() const {
  return Ptr<E>(static_cast<E*>(kynNotifierEntity()));
}

template <class E>
Kyn::Entity* AttrLogAdapter<E>::kynNotifierEntity() const {
  // A weak adapter's entity may end first; its forwarder, an entity reactor, is told so and
  // forgets it, and so does the adapter. Another thread may ask while that entity ends.
  if (isWeakReference() && (!forwarder_ || forwarder_->kynNotifierShared() != entity_)) {
    return nullptr;
  }
  return entity_;
}

template <class E>
void AttrLogAdapter<E>::notifierIs(Ptr<PtrInterface const> const& notifier) {
  if (entity_ != nullptr && kynNotifierEntity() == nullptr) {
    kynNotifierGone();
    entity_ = nullptr;
  }
  if (forwarder_) {
    forwarder_->notifierIs(notifier);
  }
  // An object of another type binds to none.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the adapter writes its entity
  auto* const next = const_cast<E*>(dynamic_cast<E const*>(notifier.ptr()));
  if (next != entity_) {
    bool const weak = isWeakReference();
    // The base takes a reference on the new notifier and drops one of the old; a weak
    // adapter holds none.
    if (weak && entity_ != nullptr) {
      entity_->referencesInc();
    }
    PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const>(next));
    entity_ = next;
    if (weak && next != nullptr) {
      next->referencesDec();
    }
  }
  kynRegisteredIs(false);
}

template <class E>
void AttrLogAdapter<E>::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) {
    return;
  }
  StreamAdapter::hasNotificationActiveIs(active);
  if (forwarder_) {
    forwarder_->hasNotificationActiveIs(active);
  }
}

template <class E>
void AttrLogAdapter<E>::kynDoZombieReactors(bool marked) {
  if (marked == kynMarkedForDeletion()) {
    return;
  }
  if (forwarder_) {
    forwarder_->kynDoZombieReactors(marked);
  }
  kynMarkedForDeletionIs(marked);
}

template <class E>
void AttrLogAdapter<E>::syncModeIs(SyncMode mode) {
  StreamAdapter::syncModeIs(mode);
  detail::ownTransactions(*this);
}

template <class E>
void AttrLogAdapter<E>::doNotification(AttributeId id, void* key) {
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isKeyed<A>) {
      if (id == A::id || id == -A::id) {
        // The keyed writer itself tells a change from a removal.
        if (key == nullptr) {
          throwInternalException("a keyed notification without a key");
        }
        typename A::Key const copy = *static_cast<typename A::Key const*>(key);
        reactKeyed<A>(copy);
      }
    } else if constexpr (A::kind == AttrKind::child) {
      if (id == A::id) {
        reactChild<A>();
      }
    } else if constexpr (isReplicated<A>) {
      if (id == A::id) {
        writeAttribute<A>();
      }
    }
  });
}

template <class E>
void AttrLogAdapter<E>::kynInstantiateSerialize() {
  StreamAdapter::kynInstantiateSerialize();
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (A::kind == AttrKind::child) {
      reactChild<A>();
    }
  });
}

template <class E>
void AttrLogAdapter<E>::doRemountSelf(Ptr<NboAttrLog::Out> const& out) {
  // The children's adapters are those on the output the adapter leaves.
  Ptr<NboAttrLog::Out> const left = nboAttrLogOut();
  Entity::KynNboAttrLogSa::doRemountSelf(out);
  E* const entity = static_cast<E*>(kynNotifierEntity());
  if (entity == nullptr) {
    return;
  }
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (A::kind == AttrKind::child) {
      if (auto const adapter = detail::childAdapterOn<A>(EntityOps::childRead<A>(*entity), left)) {
        adapter->doRemountSelf(nullptr);
      }
    }
  });
}

// The flow-out record of the adapter.

template <class E>
Ptr<NboAttrLog::FlowOut> AttrLogAdapter<E>::flowOutIs(Ptr<NboAttrLog::Out> const& out,
                                                      ConnectDesc const& connection, bool flag,
                                                      AttributeId start) {
  return make<typename Self::FlowOut>(out, Ptr<Entity::KynNboAttrLogSa>(this), connection, flag,
                                      start);
}

template <class E>
auto AttrLogAdapter<E>::flowOut() const noexcept {
  // Every flow-out record of the adapter is made by its flowOutIs.
  using Made = typename Self::FlowOut;
  return Ptr<Made>(static_cast<Made*>(StreamAdapter::flowOut().ptr()));
}

template <class E>
void AttrLogAdapter<E>::freeResyncState(Ptr<NboAttrLog::FlowOut> const& flow) {
  if (!flow) {
    throwInternalException("freeResyncState without a flow-out record");
  }
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isKeyed<A>) {
      if (flow->attrId() != A::id) {
        return;
      }
      static_cast<void>(NboAttrLog::kynFlowOutBookmarkDeq<typename A::Key>(flow));
      if constexpr (isPiecedString<A>) {
        static_cast<void>(NboAttrLog::kynFlowOutValueDeq(flow));
        static_cast<void>(NboAttrLog::kynFlowOutValueKeyDeq<typename A::Key>(flow));
      }
    }
  });
}

// The plain writers.

template <class E>
template <class A>
void AttrLogAdapter<E>::writeAttribute() {
  static_assert(A::kind == AttrKind::plain, "a plain attribute's writer");
  using Gates = detail::AttrLogGates<E>;
  Gates gates(*this, A{}, Gates::Kind::plain);
  if (gates.state() != Gates::State::open) {
    return;
  }
  if (!gates.sendNow([](FlowRecord& flow, bool noted) { flow.template bitIs<A>(noted); })) {
    return;
  }
  NboAttrLog::MsgHeader header{entityId(), A::id};
  AttrLogValue::headerFieldsIs<typename A::Value>(header);
  detail::attrLogMessage(gates.out(), header, [&](Ptr<NboAttrLog::Out> const& out) {
    AttrLogValue::write(out, EntityOps::read<A>(gates.entity()));
  });
}

// The flush.

template <class E>
AttributeId AttrLogAdapter<E>::handleAttrFlowOut(AttributeId id) {
  Ptr<FlowRecord> const flow = flowOut();
  HandlingScheduledFlowOutAnchor const anchor(Ptr<KynNboAttrLogSa>(this), flow != nullptr);
  if (flow) {
    flushBegin(*flow);
  }
  FlushStart const start = flushStart(id);
  if (!start.walks) {
    return start.id;
  }
  if (!flow) {
    throwInternalException("a flush without a flow-out record");
  }
  return flushWalk(*flow, start.id);
}

template <class E>
void AttrLogAdapter<E>::flushBegin(FlowRecord& flow) {
  flow.kynDataBitsIs(flow.dataBits() & ~NboAttrLog::FlowOut::pauseBit);
  // Each abort is taken out behind the walk, which finds its place again after it.
  for (NboAttrLog::FlowOut::PendingAborts::IteratorConst at(&flow.pendingAborts()); at;
       at.advance()) {
    AttributeId const aborted = at->key();
    sendTransactionMarker(aborted, AttrTransactionType::abort, 0);
    flow.pendingAbortDel(aborted);
  }
}

template <class E>
typename AttrLogAdapter<E>::FlushStart AttrLogAdapter<E>::flushStart(AttributeId id) {
  constexpr AttributeId first = detail::firstReplicatedId<E>();
  if (id >= ::Kyn::firstEntityAttributeId) {
    // An id that the walk does not hold: nothing to do.
    bool const walks = detail::isReplicatedId<E>(id);
    return {walks, walks ? id : 0};
  }
  // The runtime's own ids first, then the entity's from its first attribute.
  if (AttributeId const resume = StreamAdapter::handleAttrFlowOut(id); resume != 0) {
    return {false, resume};
  }
  if (first == 0) {
    return {false, 0};
  }
  return {continueFlowOut(), first};
}

template <class E>
constexpr auto AttrLogAdapter<E>::flushSteps() {
  std::array<FlushStep, detail::replicatedCount<E>()> steps{};
  std::size_t at = 0;
  E::forEachAttribute([&]<class A>(A) {
    if constexpr (isReplicated<A>) {
      steps[at++] = FlushStep{A::id, isKeyed<A>, &AttrLogAdapter::template flushAttribute<A>};
    }
  });
  return steps;
}

template <class E>
AttributeId AttrLogAdapter<E>::flushWalk(FlowRecord& flow, AttributeId start) {
  static constexpr auto steps = flushSteps();
  std::size_t at = 0;
  while (at < steps.size() && steps[at].id != start) {
    ++at;
  }
  for (; at < steps.size(); ++at) {
    FlushStep const& step = steps[at];
    flow.attrIdIs(step.id);
    bool const done = (this->*step.write)(flow);
    // Paused here: this attribute again. After the last: nothing. While the flow may go on:
    // the next one.
    if ((flow.dataBits() & NboAttrLog::FlowOut::pauseBit) != 0) {
      return step.id;
    }
    if (at + 1 == steps.size()) {
      return 0;
    }
    if (continueFlowOut()) {
      continue;
    }
    // Out of room: a collection that is not done again; after a collection, nothing when
    // nothing is owed any more; else the next attribute.
    if (!done) {
      return step.id;
    }
    if (step.keyed && !flow.hasDirtyAttributes()) {
      return 0;
    }
    return steps[at + 1].id;
  }
  return 0;
}

template <class E>
template <class A>
bool AttrLogAdapter<E>::flushAttribute(FlowRecord& flow) {
  if constexpr (isKeyed<A>) {
    return serializeColl<A>();
  } else if constexpr (A::kind == AttrKind::child) {
    if (flow.template bit<A>()) {
      reactChild<A>();
    }
  } else if (flow.template bit<A>()) {
    writeAttribute<A>();
  }
  return true;
}

// Child references.

template <class E>
template <class A>
void AttrLogAdapter<E>::reactChild() {
  static_assert(A::kind == AttrKind::child, "a child attribute's writer");
  using Gates = detail::AttrLogGates<E>;
  Gates gates(*this, A{}, Gates::Kind::child);
  Kyn_BitSet const childBits(flags() & Kyn_BitSet::notificationBitMask().value() &
                             ~AttrLogFlag::notForChildren);
  if (gates.state() == Gates::State::receiving) {
    bindReceivedChild<A>(gates.entity(), gates.out(), childBits);
    return;
  }
  if (gates.state() != Gates::State::open) {
    return;
  }
  if (!gates.sendNow([](FlowRecord& flow, bool noted) { flow.template bitIs<A>(noted); })) {
    return;
  }
  Ptr<typename A::Value> const child = EntityOps::childRead<A>(gates.entity());
  if (!child) {
    detail::attrLogMessage(gates.out(), NboAttrLog::MsgHeader{entityId(), -A::id},
                           [](Ptr<NboAttrLog::Out> const&) {});
    return;
  }
  auto const adapter = referenceChild<A>(child, gates.out(), childBits);
  if (!adapter) {
    return;
  }
  doFixChildFlags(adapter);
  if (syncMode() == SyncMode::resynchronizing || flag(AttrLogFlag::flushInProgress)) {
    adapter->doThis();
  }
}

template <class E>
template <class A>
void AttrLogAdapter<E>::bindReceivedChild(E& entity, Ptr<NboAttrLog::Out> const& own,
                                          Kyn_BitSet bits) {
  // The peer's child reference is being applied through the entity's child mutator; the
  // input stands at the entity id of the peer's child adapter, after the child's name.
  Ptr<typename A::Value> const child = EntityOps::childRead<A>(entity);
  if (!child) {
    return;
  }
  Ptr<NboAttrLog::In> const in = own->reverseLog();
  NboAttrLog::Demuxer* const demuxer = demuxFor(Ptr<NboAttrLog::In const>(in));
  if (demuxer == nullptr) {
    throwInternalException("a child reference arrived without a demultiplexer");
  }
  Ptr<Entity::KynNboAttrLogSa> const adapter =
      child->kynNboAttrLogSaIs(bits, 1, own, msgChannelEntry());
  adapter->doEntityIdIs(NboAttrLog::Demuxer::fromLog(in->nextEntityId()), demuxer, true);
  // Every id on the log is unified, so the parent's id is never written back into the
  // input for the runtime to patch the reference with.
  adapter->flagsIs(AttrLogFlag::childAdapter, false);
}

template <class E>
template <class A>
Ptr<typename A::Value::KynNboAttrLogSa> AttrLogAdapter<E>::referenceChild(
    Ptr<typename A::Value> const& child, Ptr<NboAttrLog::Out> const& own, Kyn_BitSet bits) {
  Ptr<NboAttrLog::Demuxer> const demuxer(streamDemuxer());
  for (int attempt = 1;; ++attempt) {
    try {
      Expect const scope(EntityIdUnavailableException::id);
      return childAdapterIs<A>(bits, child, 1, own, msgChannelEntry());
    } catch (EntityIdUnavailableException const&) {
      deferChildReference<A>(demuxer);
      return nullptr;
    } catch (AttrLogRecordException const&) {
      if (attempt == detail::childReferenceAttempts) {
        throw;
      }
    }
  }
}

template <class E>
template <class A>
void AttrLogAdapter<E>::deferChildReference(Ptr<NboAttrLog::Demuxer> const& demuxer) {
  // Written once the child's adapter has its id: the flush stops here and comes back.
  Ptr<FlowRecord> flow = flowOut();
  if (!flow && demuxer) {
    demuxer->createFlowOut(Ptr<StreamAdapter>(this), detail::noConnection(), false,
                           detail::deferredFlowStart);
    flow = flowOut();
    if (flow) {
      flow->attrIdIs(A::id);
    }
  }
  if (!flow) {
    throwInternalException("a child reference deferred without a flow-out record");
  }
  flow->template bitIs<A>(true);
  flow->kynDataBitsIs(flow->dataBits() | NboAttrLog::FlowOut::pauseBit);
}

template <class E>
template <class A>
Ptr<typename A::Value::KynNboAttrLogSa> AttrLogAdapter<E>::childAdapterIs(
    Kyn_BitSet bits, Ptr<typename A::Value> const& child, std::uint32_t number,
    Ptr<NboAttrLog::Out> const& /*out*/, PtrInterface* entry) {
  using ChildAdapter = typename A::Value::KynNboAttrLogSa;
  // Everything happens on this adapter's own output, whatever output is given.
  Ptr<NboAttrLog::Out> const own = nboAttrLogOut();
  if (!own || !child) {
    throwInternalException("a child adapter asked for without an output or a child");
  }
  Ptr<ChildAdapter> adapter = detail::childAdapterOn<A>(child, own);
  if (adapter) {
    Kyn_BitSet word = adapter->kyn_bitSet();
    word.notificationFlagsIs(bits);
    adapter->kyn_bitSetIs(word);
    if (word.has(AttrLogFlag::noChildRecord)) {
      return adapter;
    }
  } else {
    adapter = make<ChildAdapter>(bits, child, number, own, entry);
    adapter->hasNotificationActiveIs(true);
    adapter->kynOnInit();
  }
  if (!adapter->hasUnifiedEntityId()) {
    // A reference without the child adapter's id would bind the other end to nothing.
    throw EntityIdUnavailableException("the child adapter of " + child->fullName() +
                                       " has no entity id yet");
  }
  detail::attrLogMessage(
      own, NboAttrLog::MsgHeader{entityId(), A::id, 1, 0, detail::childReferenceWord, 0},
      [&](Ptr<NboAttrLog::Out> const& out) {
        *out << String8(child->name()) << adapter->entityId();
      });
  return adapter;
}

template <class E>
template <class A>
Ptr<typename A::Value::KynNboAttrLogSa> AttrLogAdapter<E>::childAdapterDel(
    Ptr<typename A::Value> const& child) {
  auto adapter = detail::childAdapterOn<A>(child, nboAttrLogOut());
  if (adapter) {
    adapter->doRemountSelf(nullptr);
  }
  return adapter;
}

// The entity introduction.

template <class E>
void AttrLogAdapter<E>::doSerializeOrphan() {
  Ptr<NboAttrLog::Out> const out = nboAttrLogOut();
  Ptr<E> const entity = notifier();
  if (!out || !entity) {
    throwInternalException("an entity introduction without an output or an entity");
  }
  using Section = NboAttrLog::PayloadSection;
  detail::attrLogMessage(out,
                         NboAttrLog::MsgHeader{NboAttrLog::Demuxer::logEntityId,
                                               NboAttrLog::Demuxer::introductionId, 1, 0, 0, 0},
                         [&](Ptr<NboAttrLog::Out> const& to) {
                           to->currentPayloadSectionIs(Section::first);
                           *to << TypeId(E::_fwkType()->qualifiedName());
                           to->currentPayloadSectionIs(Section::third);
                           *to << String8(entity->name());
                           to->currentPayloadSectionIs(Section::fourth);
                           *to << entityId();
                         });
  doThis();
}

}  // namespace Kyn
