// The entity base: a named, counted object whose attributes change through mutators and
// are watched by reactors. An entity keeps its registered reactors in its notifiee list
// and tells each of them of every change with the notification pass.
#pragma once

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Reactor.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

namespace Kyn {

class Entity;
struct EntityOps;
class KynType;
template <class T>
class ValidPtr;
namespace NboAttrLog {
class Out;
}  // namespace NboAttrLog

// What a pass does when a reactor's onNotificationException throws in turn.
enum class ReportFailure : std::uint8_t {
  // The exception leaves the pass, and the mutator with it; the later reactors are not told.
  leaves,
  // The exception is dropped and the pass goes on: the passes of an entity's end, which no
  // caller awaits, and which must release the entity whatever its reactors do.
  dropped,
};

// A list of types, as the attribute tables give their traits.
template <class... T>
struct TypeList {};

// An entity's registered reactors, linked through the reactors themselves; it holds no
// references. The log adapters' forwarders stand at the head, every other reactor at the tail.
class ListRaw {
 public:
  // The link that every listed reactor carries.
  class Link;
  ListRaw() noexcept = default;
  ListRaw(ListRaw const&) = delete;
  ListRaw& operator=(ListRaw const&) = delete;
  ~ListRaw() { deleteAll(); }

  class LrIterator;

  std::uint32_t version() const noexcept { return version_; }
  std::uint32_t count() const noexcept { return count_; }
  Link* head() const noexcept { return head_; }

  // At the head when the reactor's own reactor is a stream adapter, else at the tail.
  void insert(Link& reactor) noexcept;
  // Nothing happens when the reactor is not in the list.
  void remove(Link& reactor) noexcept;
  bool holds(Link const& reactor) const noexcept;
  // Unlinks every reactor without telling it.
  void deleteAll() noexcept;

 private:
  std::uint32_t version_ = 0;
  std::uint32_t count_ = 0;
  Link* head_ = nullptr;
  Link* tail_ = nullptr;
};

class Entity : public PtrInterface {
 public:
  // The framework attribute that every entity carries, whose reader answers true when the
  // entity can be mirrored over an attribute log.
  static constexpr AttributeId hasAttrLogInterfaceId = 154;
  static constexpr char const* hasAttrLogInterfaceName = "kynHasAttrLogInterface";
  // The entity base's attribute that names each entity's attribute-log adapter for a
  // message channel.
  static constexpr char const* msgChannelAdapterName = "kynNboAttrLogSaForMsgChannel";

  class NotifieeConst;
  template <class E>
  class NotifieeConstOf;
  // The base of the entity types' attribute-log adapters (StreamAdapter.h).
  class KynNboAttrLogSa;

  // Gives the entity its serial number and enters it in the runtime's record of live
  // entities, where it stays until it ends.
  explicit Entity(Name name) noexcept;
  // Forgets every reactor, weak notifier and child that still points here.
  ~Entity() override;

  // The descriptor of the entity base, from which every entity type's descriptor derives:
  // immortal, never null.
  static KynType* _fwkType();

  // Announces the loss of the last reference to every reactor.
  void zeroReferencesIs(bool) override;
  KynType const* fwkType() const override;

  virtual Name name() const { return name_; }
  virtual Ptr<Entity const> parent() const { return parent_; }
  virtual Ptr<Entity> parent() { return parent_; }
  // The parent link is a borrow: the parent owns its children, never the reverse. A parent
  // that is the entity itself or one below it is refused with Kyn::RangeException, which
  // changes nothing.
  virtual void parentIs(Ptr<Entity> const& parent);
  virtual AttributeId parentAttrId() const { return parentAttrId_; }
  virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }
  // The names from the root entity down to this one, each after a slash.
  virtual String8 fullName() const;
  // The name of an attribute of this entity; the empty string for an unknown id.
  virtual String8 attributeString(AttributeId id) const;
  virtual bool kynHasAttrLogInterface() const { return false; }

  // The entity's attribute-log adapters, at most one of its own class per output, found
  // through its notifiee list (their forwarders stand at its head).
  //
  // The adapter for the output, kept (its notification bits replaced when they differ) or
  // made; one of a foreign class is removed from the output's demultiplexer first. A null
  // output is a RangeException "null ValidPtr".
  virtual ValidPtr<KynNboAttrLogSa> kynNboAttrLogSaIs(PtrInterface::NotifieeConst::Kyn_BitSet bits,
                                                      unsigned number,
                                                      Ptr<NboAttrLog::Out> const& out,
                                                      PtrInterface* context);
  // The adapter for the output, or null.
  virtual Ptr<KynNboAttrLogSa> kynNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out);
  virtual Ptr<KynNboAttrLogSa> kynNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const;
  // Another adapter of this entity on the same message channel, or null.
  virtual Ptr<KynNboAttrLogSa> kynNboAttrLogSaForMsgChannel(
      Ptr<KynNboAttrLogSa> const& adapter) const;
  // Removes the output's adapter from the output's demultiplexer and answers it, or null.
  virtual Ptr<KynNboAttrLogSa> kynNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out);
  // Takes the entity off every attribute log: each of its adapters leaves its demultiplexer
  // and its output, and so lets go of the entity. A child that is replaced or removed goes.
  void kynNboAttrLogSaDelAll();
  // Whether an adapter is of the entity type's own class; a type without an adapter of its
  // own answers false and makes none (an InternalException).
  virtual bool kynOwnsNboAttrLogSa(KynNboAttrLogSa const& adapter) const;
  virtual Ptr<KynNboAttrLogSa> kynNewNboAttrLogSa(PtrInterface::NotifieeConst::Kyn_BitSet bits,
                                                  unsigned number, Ptr<NboAttrLog::Out> const& out,
                                                  PtrInterface* context);

  // Effective changes made through mutators, and reads through readers.
  std::uint32_t changeCounter() const noexcept { return changeCounter_; }
  std::uint32_t readCounter() const noexcept {
    if (VFPtrInterface::enableThreadSafePointers) [[unlikely]] {
      return std::atomic_ref<std::uint32_t>(readCounter_).load(std::memory_order_relaxed);
    }
    return readCounter_;
  }
  ListRaw const& notifieeList() const noexcept { return notifiees_; }
  // The entity's number in the record of live entities: unique in the process and never
  // reused, so a text that names one entity never names a later one. Numbers start at 1.
  std::uint64_t serial() const noexcept { return serial_; }

 protected:
  void kynChangeCounterInc() noexcept { ++changeCounter_; }
  void kynReadCounterInc() const noexcept { ++readCounter_; }
  // The read counter of an entity that every thread reads, a type or attribute descriptor:
  // under thread-safe pointers each read counts atomically, as no host serialises them.
  void kynSharedReadCounterInc() const noexcept {
    if (VFPtrInterface::enableThreadSafePointers) [[unlikely]] {
      std::atomic_ref<std::uint32_t>(readCounter_).fetch_add(1, std::memory_order_relaxed);
    } else {
      ++readCounter_;
    }
  }

  // The notification pass: announce is called on every reactor of a snapshot of the list,
  // in list order. A reactor whose handler throws is told onNotificationException(id) and
  // the pass goes on; a reactor that only the snapshot still holds is skipped. What
  // onNotificationException throws leaves the pass, or is dropped.
  template <class Reactor, ReportFailure report = ReportFailure::leaves, class Announce>
  void kynNotify(AttributeId id, Announce const& announce);

 private:
  friend class NotifieeConst;
  friend struct EntityOps;
  friend class EntityRecord;

  void kynChildLink(Entity& child) noexcept;
  void kynChildUnlink(Entity& child) noexcept;

  Name name_;
  std::uint32_t changeCounter_ = 0;
  mutable std::uint32_t readCounter_ = 0;
  Entity* parent_ = nullptr;
  AttributeId parentAttrId_ = 0;
  // Reactors register with constant entities too.
  mutable ListRaw notifiees_;
  // Every reactor bound to this entity, listed or not, and every child whose parent link
  // points here: all of them are told nothing, but forget this entity when it ends.
  mutable NotifieeConst* bound_ = nullptr;
  Entity* firstChild_ = nullptr;
  Entity* previousSibling_ = nullptr;
  Entity* nextSibling_ = nullptr;
  std::uint64_t serial_ = 0;
  Entity* recordNext_ = nullptr;  // the next entity of its bucket in the record
};

class ListRaw::Link : public PtrInterface::NotifieeConst {
 public:
  Link* kynNext() const noexcept { return kynNext_; }

 private:
  friend class ListRaw;
  Link* kynNext_ = nullptr;
};

// Walks a notifiee list from the head and goes on correctly when the reactor it stands on is
// unlinked meanwhile: an unlinked reactor keeps its link, and the walker holds it counted.
class ListRaw::LrIterator {
 public:
  explicit LrIterator(ListRaw const& list) noexcept : current_(list.head()) {}
  Link* ptr() const noexcept { return current_.ptr(); }
  explicit operator bool() const noexcept { return static_cast<bool>(current_); }
  void advance() noexcept { current_ = Ptr<Link>(current_->kynNext()); }

 private:
  Ptr<Link> current_;
};

// The base of every entity's reactor interface. It binds only to an entity of its own
// type and keeps itself in that entity's list while it is registered.
class Entity::NotifieeConst : public ListRaw::Link {
 public:
  NotifieeConst() noexcept = default;
  ~NotifieeConst() override;

  void isRegisteredNotifieeIs(bool registered) const override;
  // The reactor's own last reference has gone: it withdraws from its entity's list at once,
  // so that no pass calls it while it ends, as its members end and the entities that they
  // hold tell their reactors. One that a reference brings back as it hears of this stays
  // withdrawn, bound to its entity, until it registers again.
  void zeroReferencesIs(bool) override;
  // Binds to the entity, or to none when the object is null or of another type.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override;
  // The notifier's name, or the empty string without one.
  String8 name() const override;

  Entity const* notifierEntity() const noexcept { return static_cast<Entity const*>(notifier()); }

 protected:
  // The entity that this reactor may bind to, or null.
  virtual Entity const* kynEntityOf(PtrInterface const* object) const;

 private:
  friend class Entity;
  void kynEntityGone(Entity const& entity) noexcept;
  void kynBoundLink(Entity const& entity) noexcept;
  void kynBoundUnlink(Entity const& entity) noexcept;

  mutable NotifieeConst* kynBoundPrevious_ = nullptr;
  mutable NotifieeConst* kynBoundNext_ = nullptr;
};

template <class E>
class Entity::NotifieeConstOf : public Entity::NotifieeConst {
 public:
  // A borrow. While the entity's destructor removes its children and tells of each, the
  // entity is being destroyed: a handler may read it then, but must not take a counted
  // reference to it.
  E const* notifier() const noexcept { return static_cast<E const*>(notifierEntity()); }

 protected:
  Entity const* kynEntityOf(PtrInterface const* object) const override {
    return dynamic_cast<E const*>(object);
  }
};

// A counted copy of a notifiee list, in list order, that one pass walks. Room for eight
// reactors is inline, so a pass over up to eight allocates nothing; a longer list that finds
// no memory for its copy is walked in place, which may reach reactors added meanwhile, and
// ends early when a reaction, or the end of a reactor that it let go, takes both that reactor
// and the next one out of the list.
class SnapshotIterator {
 public:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): entries past size_ are never read
  explicit SnapshotIterator(ListRaw const& list) : size_(list.count()) {
    if (size_ > inlineCapacity) [[unlikely]] {
      copyLong(list);
    } else {
      fill(list);
    }
  }
  ~SnapshotIterator() {
    if (position_ < size_ || entries_ != inline_) [[unlikely]] {
      release();
    }
  }
  SnapshotIterator(SnapshotIterator const&) = delete;
  SnapshotIterator& operator=(SnapshotIterator const&) = delete;

  // Calls visit on each reactor in turn, holding it meanwhile and dropping it after, and
  // skips every reactor whose only reference is the snapshot's; the first is always called.
  // When visit throws, the snapshot drops the reactors it still holds as it ends.
  template <class Visit>
  void forEach(Visit const& visit) {
    if (walksList_) [[unlikely]] {
      while (Entity::NotifieeConst* const reactor = nextInList()) {
        visit(*reactor);
      }
      return;
    }
    // The entries and their number stay as they are while the pass runs.
    Entity::NotifieeConst* const* const entries = entries_;
    std::uint32_t const size = size_;
    if (size == 0) {
      return;
    }
    visit(*entries[0]);
    position_ = 1;
    drop(*entries[0]);
    for (std::uint32_t at = 1; at < size; ++at) {
      Entity::NotifieeConst& reactor = *entries[at];
      if ((reactor.countWord() & CountWord::releaseMask) != 1) {
        visit(reactor);
      }
      position_ = at + 1;
      drop(reactor);
    }
  }

 private:
  // Copies the list's reactors, holding each, into entries_, which has room for size_.
  void fill(ListRaw const& list) noexcept {
    Entity::NotifieeConst** const entries = entries_;
    std::uint32_t const room = size_;
    std::uint32_t filled = 0;
    for (ListRaw::Link* at = list.head(); at != nullptr && filled < room; at = at->kynNext()) {
      auto* const reactor = static_cast<Entity::NotifieeConst*>(at);
      reactor->referencesInc();
      entries[filled++] = reactor;
    }
    size_ = filled;
  }
  static void drop(Entity::NotifieeConst const& reactor) noexcept {
    if (reactor.kynDropReference() == 0) [[unlikely]] {
      reactor.handleZeroRef();
    }
  }
  // A list longer than the inline room: copied to the heap, or else walked in place.
  void copyLong(ListRaw const& list) noexcept;
  // Drops the reactors that a pass left unvisited and frees a copy on the heap.
  void release() noexcept;
  Entity::NotifieeConst* nextInList() noexcept;

  static constexpr std::uint32_t inlineCapacity = 8;
  // Only the first size_ entries are ever read; the snapshot still holds those from
  // position_ on.
  Entity::NotifieeConst* inline_[inlineCapacity];
  Entity::NotifieeConst** entries_ = inline_;
  std::uint32_t size_ = 0;
  std::uint32_t position_ = 0;
  bool started_ = false;
  // Without memory for a copy, the pass walks the list itself, holding the reactor it is on
  // and the one after it, rather than leave a change that is already made unheard.
  bool walksList_ = false;
  ListRaw const* list_ = nullptr;
  Ptr<ListRaw::Link> walking_;
  Ptr<ListRaw::Link> following_;
};

// The exception of the reaction that threw last on this thread, kept for its reactor's
// onNotificationException, which may pass it on to whoever must hear of it.
std::exception_ptr& kynNotificationError() noexcept;

namespace detail {
// Keeps the exception being handled as the last reaction's error.
void keepReactionError() noexcept;
// A reaction threw: its reactor hears of it as the caller of the mutator would, outside the
// pass's scope, and the error is forgotten again, also when the report throws.
void reactionFailed(Entity::NotifieeConst& reactor, AttributeId id, Expect const& scope);
// As reactionFailed, dropping what the report throws.
void reactionFailedDropping(Entity::NotifieeConst& reactor, AttributeId id,
                            Expect const& scope) noexcept;

// One reaction, inside the pass's expectation scope; false when the handler threw.
template <class Reactor, class Announce>
bool react(Entity::NotifieeConst& reactor, Announce const& announce) noexcept {
  try {
    announce(static_cast<Reactor&>(reactor));
    return true;
  } catch (...) {
    keepReactionError();
    return false;
  }
}
}  // namespace detail

template <class Reactor, ReportFailure report, class Announce>
void Entity::kynNotify(AttributeId id, Announce const& announce) {
  if (notifiees_.count() == 0) {
    return;
  }
  // A reactor may drop the entity's last reference; the entity ends after the pass.
  Ptr<Entity> const hold(this);
  // Every reaction runs in a scope that expects exception 0; a reaction's own scopes end
  // with it, so one scope serves the whole pass.
  Expect const scope(0);
  auto const told = [&](Entity::NotifieeConst& reactor) {
    if (!detail::react<Reactor>(reactor, announce)) [[unlikely]] {
      if constexpr (report == ReportFailure::dropped) {
        detail::reactionFailedDropping(reactor, id, scope);
      } else {
        detail::reactionFailed(reactor, id, scope);
      }
    }
  };
  if (notifiees_.count() == 1) {
    // A snapshot of one, held while it reacts.
    Ptr<Entity::NotifieeConst> const only(static_cast<Entity::NotifieeConst*>(notifiees_.head()));
    told(*only);
    return;
  }
  SnapshotIterator snapshot(notifiees_);
  snapshot.forEach(told);
}

}  // namespace Kyn
