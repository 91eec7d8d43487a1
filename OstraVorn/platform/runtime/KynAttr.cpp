/*
 * Implements attribute descriptors, each of which also holds a table of named members and can
 * therefore act as the attribute set of a type. Accessors that return a stored field count the
 * read first. Members enter through memberIs and leave by replacement there or through kynRemove;
 * both paths call onMemberGone after the table has changed, which lets a derived class keep its
 * own structures in step.
 */
#include <OstraVorn/framework/KynAttr.h>

#include <utility>

namespace Kyn {

KynConstraint::~KynConstraint() = default;

KynAttr::KynAttr(Name name, KynType const* owner,  // NOLINT(bugprone-easily-swappable-parameters)
                 KynType const* type, AttributeId id, AttrFlags flags) noexcept
    : KynConstraint(std::move(name), AttrTag{}),
      owner_(owner),
      type_(type),
      id_(id),
      flags_(flags) {}

KynAttr::~KynAttr() = default;

KynType const* KynAttr::ownerType() const noexcept {
  kynReadCounterInc();
  return owner_;
}

KynType const* KynAttr::type() const noexcept {
  kynReadCounterInc();
  return type_;
}

KynType const* KynAttr::keyType() const noexcept {
  kynReadCounterInc();
  return keyType_;
}

KynAttr const* KynAttr::keyAttr() const noexcept {
  kynReadCounterInc();
  return keyAttr_.ptr();
}

String8 const& KynAttr::keyField() const noexcept {
  kynReadCounterInc();
  return keyField_;
}

KynAttr::AttrFlags KynAttr::flags() const noexcept {
  kynReadCounterInc();
  return flags_;
}

KynAttr::KynAttrIntrospectionFlags KynAttr::introspectionFlags() const noexcept {
  kynReadCounterInc();
  return introspectionFlags_;
}

std::uint32_t KynAttr::mode() const noexcept {
  kynReadCounterInc();
  return mode_;
}

std::span<Name const> KynAttr::constructorArgNames() const noexcept {
  kynReadCounterInc();
  return constructorArgNames_;
}

std::span<Name const> KynAttr::constructorArgTypes() const noexcept {
  kynReadCounterInc();
  return constructorArgTypes_;
}

void KynAttr::keyTypeIs(Ptr<KynType const> const& keyType) noexcept { keyType_ = keyType.ptr(); }

void KynAttr::keyFieldIs(Name const& field) noexcept { keyField_ = field; }

void KynAttr::introspectionFlagsIs(KynAttrIntrospectionFlags flags) noexcept {
  introspectionFlags_ = flags;
}

void KynAttr::modeIs(std::uint32_t mode) noexcept { mode_ = mode; }

void KynAttr::constructorArgNameQEnq(Name const& name) { constructorArgNames_.push_back(name); }

void KynAttr::constructorArgTypeQEnq(Name const& typeText) {
  constructorArgTypes_.push_back(typeText);
}

// The copy keeps the id, type, flags and key data but names derived as its owner. The member table
// is not carried over, so the copy starts without the nested members of this attribute.
Ptr<KynAttr> KynAttr::copyForType(Ptr<KynType const> const& derived) const {
  Ptr<KynAttr> copy = make<KynAttr>(name(), derived.ptr(), type_, id_, flags_);
  copy->keyType_ = keyType_;
  copy->keyAttr_ = keyAttr_;
  copy->keyField_ = keyField_;
  copy->introspectionFlags_ = introspectionFlags_;
  copy->mode_ = mode_;
  copy->constructorArgNames_ = constructorArgNames_;
  copy->constructorArgTypes_ = constructorArgTypes_;
  return copy;
}

Ptr<KynAttr> KynAttr::attr(Name const& name) {
  // One lookup counts as two reads, here and in the const overload alike.
  kynReadCounterInc();
  kynReadCounterInc();
  return {kynFindAttr(name)};
}

Ptr<KynAttr const> KynAttr::attr(Name const& name) const {
  kynReadCounterInc();
  kynReadCounterInc();
  return {kynFindAttr(name)};
}

Ptr<KynAttr> KynAttr::attrIs(Name const& name, Ptr<KynType const> const& type,
                             Ptr<KynAttr const> const& keyAttr, AttrFlags const& flags,
                             AttributeId id) {
  // The new attribute shares this one's owner. If the name is taken, memberIs puts the new
  // attribute in the old one's place.
  Ptr<KynAttr> made = make<KynAttr>(name, owner_, type.ptr(), id, flags);
  made->keyAttr_ = keyAttr;
  memberIs(made);
  return made;
}

Ptr<KynAttr> KynAttr::attrDel(Name const& name) {
  Member* const found = members_.find(name, Members::hashOf(name));
  if (found == nullptr) {
    return nullptr;
  }
  // The table holds constraints of any kind. A member that is not an attribute stays where it is,
  // and the caller gets null, as for an unknown name.
  Ptr<KynAttr> removed(dynamic_cast<KynAttr*>(found->value().ptr()));
  if (removed) {
    kynRemove(found);
  }
  return removed;
}

void KynAttr::memberIs(Ptr<KynConstraint> const& member) {
  Name const name = member->name();
  Member* const present = members_.find(name, Members::hashOf(name));
  // Setting the same member again must not reach onMemberGone, which would report a member that is
  // still in the table.
  if (present != nullptr && present->value() == member) {
    return;
  }
  // This reference keeps the old member alive past the insertion, which drops the node that held
  // it, so that onMemberGone can still be given it.
  Ptr<KynConstraint> const replaced = present != nullptr ? present->value() : nullptr;
  members_.kynInsert(make<Member>(name, member));  // in place of the member of that name
  if (replaced) {
    onMemberGone(*replaced);
  }
}

Ptr<KynConstraint> KynAttr::member(Name const& name) const { return kynFind(name); }

std::uint32_t KynAttr::memberCount() const noexcept { return members_.size(); }

void KynAttr::kynRemove(Member* member) {
  // Both references are needed: deleteMember drops the table's hold on the node, and the value
  // must still exist for the call after it.
  Ptr<Member> const hold(member);
  Ptr<KynConstraint> const gone = member->value();
  members_.deleteMember(hold);
  onMemberGone(*gone);
}

// Does nothing for a plain attribute; KynTypeAttr overrides it to update its type's queue.
void KynAttr::onMemberGone(KynConstraint&) {}

}  // namespace Kyn
