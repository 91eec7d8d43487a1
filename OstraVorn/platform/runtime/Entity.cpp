#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/platform/runtime/EntityRecord.h>
#include <OstraVorn/platform/runtime/Links.h>

#include <exception>
#include <new>

namespace Kyn {

// The notifiee list.

void ListRaw::insert(Link& reactor) noexcept {
  Ptr<PtrInterface::NotifieeConst> const reacting = reactor.kynReactor();
  if (reacting && reacting->isStreamAdapter()) {
    reactor.kynNext_ = head_;
    head_ = &reactor;
    if (tail_ == nullptr) {
      tail_ = &reactor;
    }
  } else {
    reactor.kynNext_ = nullptr;
    (tail_ != nullptr ? tail_->kynNext_ : head_) = &reactor;
    tail_ = &reactor;
  }
  ++version_;
  ++count_;
}

void ListRaw::remove(Link& reactor) noexcept {
  Link* previous = nullptr;
  Link* at = head_;
  while (at != nullptr && at != &reactor) {
    previous = at;
    at = at->kynNext_;
  }
  if (at == nullptr) {
    return;
  }
  (previous != nullptr ? previous->kynNext_ : head_) = reactor.kynNext_;
  if (tail_ == &reactor) {
    tail_ = previous;
  }
  // The reactor keeps its link, so a walk that stands on it can still step on.
  ++version_;
  --count_;
}

bool ListRaw::holds(Link const& reactor) const noexcept {
  Link const* at = head_;
  while (at != nullptr && at != &reactor) {
    at = at->kynNext_;
  }
  return at != nullptr;
}

void ListRaw::deleteAll() noexcept {
  Link* at = std::exchange(head_, nullptr);
  while (at != nullptr) {
    at = std::exchange(at->kynNext_, nullptr);
  }
  tail_ = nullptr;
  ++version_;
  count_ = 0;
}

// The entity.

Entity::Entity(Name name) noexcept : name_(std::move(name)) { EntityRecord::entityIs(*this); }

Entity::~Entity() {
  EntityRecord::entityDel(*this);
  notifiees_.deleteAll();
  while (bound_ != nullptr) {
    bound_->kynEntityGone(*this);
  }
  while (firstChild_ != nullptr) {
    Entity& child = *firstChild_;
    kynChildUnlink(child);
    child.parent_ = nullptr;
  }
  if (parent_ != nullptr) {
    parent_->kynChildUnlink(*this);
  }
}

KynType const* Entity::fwkType() const { return _fwkType(); }

// Runs while the last reference is handled, often from a destructor, which nothing may
// leave: whatever the reactors throw, each of them is told and the entity is released.
void Entity::zeroReferencesIs(bool) {
  constexpr AttributeId zeroReferencesId = 5;
  kynNotify<NotifieeConst, ReportFailure::dropped>(
      zeroReferencesId, [](NotifieeConst& reactor) { reactor.onZeroReferences(); });
}

void Entity::parentIs(Ptr<Entity> const& parent) {
  if (parent.ptr() == parent_) {
    return;
  }
  for (Entity const* above = parent.ptr(); above != nullptr; above = above->parent_) {
    if (above == this) {
      throwRangeException("an entity cannot stand below itself: " + fullName());
    }
  }
  if (parent_ != nullptr) {
    parent_->kynChildUnlink(*this);
  }
  parent_ = parent.ptr();
  if (parent_ != nullptr) {
    parent_->kynChildLink(*this);
  }
}

String8 Entity::fullName() const {
  String8 const path = parent_ != nullptr ? parent_->fullName() : String8();
  return path + "/" + name_;
}

// The attributes of the entity base, as its descriptor declares them, and the framework
// attribute that every entity carries.
String8 Entity::attributeString(AttributeId id) const {
  if (id == hasAttrLogInterfaceId) {
    return hasAttrLogInterfaceName;
  }
  for (auto at = _fwkType()->attributeQ().iterator(); at.member() != nullptr; at.advance()) {
    if (at.ptr()->id() == id) {
      return at.ptr()->name();
    }
  }
  return {};
}

void Entity::kynChildLink(Entity& child) noexcept {
  detail::linkFront<&Entity::previousSibling_, &Entity::nextSibling_>(firstChild_, child);
}

void Entity::kynChildUnlink(Entity& child) noexcept {
  detail::unlink<&Entity::previousSibling_, &Entity::nextSibling_>(firstChild_, child);
}

// The entity reactor.

Entity::NotifieeConst::~NotifieeConst() {
  Entity const* const entity = notifierEntity();
  if (entity == nullptr) {
    return;
  }
  if (isWeakReference()) {
    entity->referencesInc();  // the base destructor drops one
  }
  // Unlinked even when marked for deletion: a freed reactor must never stay listed.
  if (isRegisteredNotifiee()) {
    Ptr<Entity const> const hold(entity);
    entity->notifiees_.remove(*this);
  }
  kynBoundUnlink(*entity);
}

void Entity::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
  if (registered == isRegisteredNotifiee()) {
    return;
  }
  kynRegisteredIs(registered);
  Entity const* const entity = notifierEntity();
  if (entity == nullptr) {
    return;
  }
  Ptr<Entity const> const hold(entity);
  auto& self = const_cast<NotifieeConst&>(*this);
  if (registered) {
    entity->notifiees_.insert(self);
  } else {
    entity->notifiees_.remove(self);
  }
}

void Entity::NotifieeConst::zeroReferencesIs(bool) { isRegisteredNotifieeIs(false); }

void Entity::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  Entity const* const next = kynEntityOf(notifier.ptr());
  Entity const* const old = notifierEntity();
  if (next == old) {
    return;
  }
  Ptr<Entity const> const holdOld(old);
  PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const>(next));
  if (isWeakReference()) {
    // The base took a reference on the new notifier and dropped one of the old that a
    // weak reactor never held.
    if (old != nullptr) {
      old->referencesInc();
    }
    if (next != nullptr) {
      next->referencesDec();
    }
  }
  if (old != nullptr) {
    kynBoundUnlink(*old);
  }
  if (next != nullptr) {
    kynBoundLink(*next);
  }
  if (isRegisteredNotifiee()) {
    if (old != nullptr) {
      old->notifiees_.remove(*this);
    }
    if (next != nullptr) {
      next->notifiees_.insert(*this);
    }
  }
}

String8 Entity::NotifieeConst::name() const {
  Entity const* const entity = notifierEntity();
  if (entity == nullptr) {
    return {};
  }
  Ptr<Entity const> const hold(entity);
  return entity->name();
}

Entity const* Entity::NotifieeConst::kynEntityOf(PtrInterface const* object) const {
  return dynamic_cast<Entity const*>(object);
}

void Entity::NotifieeConst::kynEntityGone(Entity const& entity) noexcept {
  kynBoundUnlink(entity);
  kynNotifierGone();
}

void Entity::NotifieeConst::kynBoundLink(Entity const& entity) noexcept {
  detail::linkFront<&NotifieeConst::kynBoundPrevious_, &NotifieeConst::kynBoundNext_>(entity.bound_,
                                                                                      *this);
}

void Entity::NotifieeConst::kynBoundUnlink(Entity const& entity) noexcept {
  detail::unlink<&NotifieeConst::kynBoundPrevious_, &NotifieeConst::kynBoundNext_>(entity.bound_,
                                                                                   *this);
}

// The notification pass.

void detail::keepReactionError() noexcept { kynNotificationError() = std::current_exception(); }

namespace {
// The error of a reaction is kept only while its reactor hears of it.
struct ReactionErrorForgotten {
  ReactionErrorForgotten() noexcept = default;
  ReactionErrorForgotten(ReactionErrorForgotten const&) = delete;
  ReactionErrorForgotten& operator=(ReactionErrorForgotten const&) = delete;
  ~ReactionErrorForgotten() { kynNotificationError() = nullptr; }
};
}  // namespace

void detail::reactionFailed(Entity::NotifieeConst& reactor, AttributeId id, Expect const& scope) {
  ReactionErrorForgotten const forgotten;
  Expect::Outside const outside(scope);
  reactor.onNotificationException(id);
}

void detail::reactionFailedDropping(Entity::NotifieeConst& reactor, AttributeId id,
                                    Expect const& scope) noexcept {
  try {
    reactionFailed(reactor, id, scope);
  } catch (...) {
    // Nobody awaits this pass, so nobody can hear of it; the next reactor is told as if the
    // report had returned.
  }
}

// The snapshot.

void SnapshotIterator::copyLong(ListRaw const& list) noexcept {
  entries_ = new (std::nothrow) Entity::NotifieeConst*[size_];
  if (entries_ == nullptr) {
    entries_ = inline_;
    size_ = 0;
    walksList_ = true;
    list_ = &list;
    walking_ = Ptr<ListRaw::Link>(list.head());
    return;
  }
  fill(list);
}

void SnapshotIterator::release() noexcept {
  for (; position_ < size_; ++position_) {
    entries_[position_]->referencesDec();
  }
  if (entries_ != inline_) {
    delete[] entries_;
    entries_ = inline_;
  }
}

Entity::NotifieeConst* SnapshotIterator::nextInList() noexcept {
  if (started_ && walking_) {
    // A reactor that has left the list keeps its link, which may name one that has ended
    // since: the walk goes on from the reactor that followed this one while that is listed,
    // else from this one's link while this one is listed, else it ends.
    Ptr<ListRaw::Link> follower = std::move(following_);
    if (follower && list_->holds(*follower)) {
      walking_ = std::move(follower);
    } else if (list_->holds(*walking_)) {
      walking_ = Ptr<ListRaw::Link>(walking_->kynNext());
    } else {
      walking_ = nullptr;
    }
    follower = nullptr;
    // As from a copy, a reactor that only the walk holds is skipped, and so ends. Its end
    // may take others out of the list, and end others still: a link is followed only from
    // a reactor that is listed.
    while (walking_ && (walking_->countWord() & CountWord::releaseMask) == 1) {
      walking_ = list_->holds(*walking_) ? Ptr<ListRaw::Link>(walking_->kynNext()) : nullptr;
    }
  }
  started_ = true;
  following_ =
      walking_ && list_->holds(*walking_) ? Ptr<ListRaw::Link>(walking_->kynNext()) : nullptr;
  return static_cast<Entity::NotifieeConst*>(walking_.ptr());
}

}  // namespace Kyn
