// The entity base: a named, counted object whose attributes change through mutators and
// are watched by reactors. An entity keeps its registered reactors in its notifiee list
// and tells each of them of every change with the notification pass.
#pragma once

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Reactor.h>

#include <cstdint>

namespace Kyn {

class Entity;
struct EntityOps;
class KynType;

// An entity's registered reactors, linked through the reactors themselves; it holds no
// references. Replication adapters stand at the head, every other reactor at the tail.
class ListRaw {
 public:
  // The link that every listed reactor carries.
  class Link;
  ListRaw() noexcept = default;
  ListRaw(ListRaw const&) = delete;
  ListRaw& operator=(ListRaw const&) = delete;
  ~ListRaw() { deleteAll(); }

  std::uint32_t version() const noexcept { return version_; }
  std::uint32_t count() const noexcept { return count_; }
  Link* head() const noexcept { return head_; }

  // At the head when the reactor's own reactor is a stream adapter, else at the tail.
  void insert(Link& reactor) noexcept;
  // Nothing happens when the reactor is not in the list.
  void remove(Link& reactor) noexcept;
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
  // The parent link is a borrow: the parent owns its children, never the reverse.
  virtual void parentIs(Ptr<Entity> const& parent);
  virtual AttributeId parentAttrId() const { return parentAttrId_; }
  virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }
  // The names from the root entity down to this one, each after a slash.
  virtual String8 fullName() const;
  // The name of an attribute of this entity; the empty string for an unknown id.
  virtual String8 attributeString(AttributeId id) const;
  virtual bool kynHasAttrLogInterface() const { return false; }

  // Effective changes made through mutators, and reads through readers.
  std::uint32_t changeCounter() const noexcept { return changeCounter_; }
  std::uint32_t readCounter() const noexcept { return readCounter_; }
  ListRaw const& notifieeList() const noexcept { return notifiees_; }
  // The entity's number in the record of live entities: unique in the process and never
  // reused, so a text that names one entity never names a later one. Numbers start at 1.
  std::uint64_t serial() const noexcept { return serial_; }

 protected:
  void kynChangeCounterInc() noexcept { ++changeCounter_; }
  void kynReadCounterInc() const noexcept { ++readCounter_; }

  // The notification pass: announce is called on every reactor of a snapshot of the list,
  // in list order. A reactor whose handler throws is told onNotificationException(id) and
  // the pass goes on; a reactor that only the snapshot still holds is skipped.
  template <class Reactor, class Announce>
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

// The base of every entity's reactor interface. It binds only to an entity of its own
// type and keeps itself in that entity's list while it is registered.
class Entity::NotifieeConst : public ListRaw::Link {
 public:
  NotifieeConst() noexcept = default;
  ~NotifieeConst() override;

  void isRegisteredNotifieeIs(bool registered) const override;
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
  E const* notifier() const noexcept { return static_cast<E const*>(notifierEntity()); }

 protected:
  Entity const* kynEntityOf(PtrInterface const* object) const override {
    return dynamic_cast<E const*>(object);
  }
};

// A counted copy of a notifiee list, in list order, that one pass walks. Room for eight
// reactors is inline, so a pass over up to eight allocates nothing.
class SnapshotIterator {
 public:
  explicit SnapshotIterator(ListRaw const& list);
  ~SnapshotIterator();
  SnapshotIterator(SnapshotIterator const&) = delete;
  SnapshotIterator& operator=(SnapshotIterator const&) = delete;

  // The next reactor to call, or null at the end. Drops the previous one and skips every
  // reactor whose only reference is the snapshot's; the first is always called.
  Entity::NotifieeConst* next() noexcept;

 private:
  static constexpr std::uint32_t inlineCapacity = 8;
  // Only the first size_ entries are ever read.
  Entity::NotifieeConst* inline_[inlineCapacity];
  Entity::NotifieeConst** entries_ = inline_;
  std::uint32_t size_ = 0;
  std::uint32_t position_ = 0;
  bool started_ = false;
};

namespace detail {
// One reaction inside its own expectation scope; false when the handler threw.
template <class Reactor, class Announce>
bool react(Entity::NotifieeConst& reactor, Announce const& announce) noexcept {
  Expect const scope(0);
  try {
    announce(static_cast<Reactor&>(reactor));
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace detail

template <class Reactor, class Announce>
void Entity::kynNotify(AttributeId id, Announce const& announce) {
  if (notifiees_.count() == 0) {
    return;
  }
  // A reactor may drop the entity's last reference; the entity ends after the pass.
  Ptr<Entity> const hold(this);
  SnapshotIterator snapshot(notifiees_);
  while (Entity::NotifieeConst* const reactor = snapshot.next()) {
    if (!detail::react<Reactor>(*reactor, announce)) {
      reactor->onNotificationException(id);
    }
  }
}

}  // namespace Kyn
