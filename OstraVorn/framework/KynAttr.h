// Attribute descriptors. A Kyn::KynAttr describes one attribute of a type: its name, id,
// value type, key type and flags. It is also a set of named members (Kyn::KynConstraint,
// of which attributes are one kind) that it finds by name; a type's attribute set is such
// a set (Kyn::KynTypeAttr, KynType.h).
//
// An attribute refers to its owner, value type and key type with plain pointers: type
// descriptors are immortal once recorded in the registry, so they outlive every
// attribute that names them.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/HashMap.h>

#include <cstdint>
#include <span>
#include <vector>

namespace Kyn {

class KynType;

// A named member of an attribute set.
class KynConstraint : public Entity {
 public:
  explicit KynConstraint(Name name) noexcept : Entity(std::move(name)) {}
  ~KynConstraint() override;

  // True for a KynAttr: a set tells its attributes from its other members by this, without
  // a dynamic cast.
  bool kynIsAttr() const noexcept { return isAttr_; }

 protected:
  struct AttrTag {};
  KynConstraint(Name name, AttrTag) noexcept : Entity(std::move(name)), isAttr_(true) {}
  // Every thread reads the attribute descriptors.
  void kynReadCounterInc() const noexcept { kynSharedReadCounterInc(); }

 private:
  bool isAttr_ = false;
};

class KynAttr : public KynConstraint {
 public:
  // Two flag words whose bits the declaring library chooses; the registry keeps them for
  // its hosts and reads no bit of them.
  struct AttrFlags {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    constexpr bool operator==(AttrFlags const&) const noexcept = default;
  };
  // How a declaring library wants the attribute shown to hosts; kept, not read.
  using KynAttrIntrospectionFlags = std::uint32_t;

  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): owner first, as in every declaration
  KynAttr(Name name, KynType const* owner, KynType const* type, AttributeId id,
          AttrFlags flags) noexcept;
  ~KynAttr() override;

  // Readers count one read of this descriptor each, as every framework reader does.
  AttributeId id() const noexcept;
  KynType const* ownerType() const noexcept;
  KynType const* type() const noexcept;
  // Null for an attribute that is not keyed.
  KynType const* keyType() const noexcept;
  // For a keyed collection: the attribute of the owner named like the member type's key
  // field, as the declaring library found it (null when the owner has none).
  KynAttr const* keyAttr() const noexcept;
  String8 const& keyField() const noexcept;
  AttrFlags flags() const noexcept;
  KynAttrIntrospectionFlags introspectionFlags() const noexcept;
  std::uint32_t mode() const noexcept;
  // For a child entity: the arguments that make the child, names and type texts in order.
  std::span<Name const> constructorArgNames() const noexcept;
  std::span<Name const> constructorArgTypes() const noexcept;

  void keyTypeIs(Ptr<KynType const> const& keyType) noexcept;
  void keyFieldIs(Name const& field) noexcept;
  void introspectionFlagsIs(KynAttrIntrospectionFlags flags) noexcept;
  void modeIs(std::uint32_t mode) noexcept;
  void constructorArgNameQEnq(Name const& name);
  void constructorArgTypeQEnq(Name const& typeText);

  // A new attribute like this one (name, id, types, flags, key, mode and constructor
  // arguments) owned by a type derived from this one's owner; it has no members and
  // stands in no set or queue until the derived type enqueues it.
  Ptr<KynAttr> copyForType(Ptr<KynType const> const& derived) const;

  // The member set.

  // The member attribute of that name, or null, also when the member of that name is a
  // constraint that is not an attribute. Counts two reads of this descriptor: one for the
  // name, one for the table.
  Ptr<KynAttr> attr(Name const& name);
  Ptr<KynAttr const> attr(Name const& name) const;
  // The same, counted alike, without a reference: for a caller that is done with the
  // attribute before the set can change. The name is compared in place, never copied.
  KynAttr const* attrRaw(String8 const& name) const noexcept;
  // Makes a member attribute, owned by this set's owner, in place of any member of that
  // name, and returns it.
  Ptr<KynAttr> attrIs(Name const& name, Ptr<KynType const> const& type,
                      Ptr<KynAttr const> const& keyAttr, AttrFlags const& flags, AttributeId id);
  // Removes the member attribute of that name and returns it; null, removing nothing,
  // when there is none or the member of that name is not an attribute.
  Ptr<KynAttr> attrDel(Name const& name);
  // Puts any constraint in the set under its name, in place of any member of that name.
  void memberIs(Ptr<KynConstraint> const& member);
  // The member of that name, of any kind, or null.
  Ptr<KynConstraint> member(Name const& name) const;
  std::uint32_t memberCount() const noexcept;

 protected:
  // A member left the set, removed or replaced; called once the set is whole again.
  virtual void onMemberGone(KynConstraint& member);

 private:
  class Member final : public MapMember<String8, Ptr<KynConstraint>> {
   public:
    using MapMember::MapMember;
  };
  using Members = HashMap<Member, String8, Ptr<KynConstraint>>;

  KynConstraint* kynFind(String8 const& name) const noexcept;
  // The member attribute of that name, or null.
  KynAttr* kynFindAttr(String8 const& name) const noexcept;
  void kynRemove(Member* member);

  KynType const* owner_;
  KynType const* type_;
  KynType const* keyType_ = nullptr;
  Ptr<KynAttr const> keyAttr_;
  AttributeId id_;
  AttrFlags flags_;
  KynAttrIntrospectionFlags introspectionFlags_ = 0;
  std::uint32_t mode_ = 0;
  Name keyField_;
  std::vector<Name> constructorArgNames_;
  std::vector<Name> constructorArgTypes_;
  Members members_;
};

// The readers that a lookup by name runs are inline, so that it calls nothing but the
// name's hash and the compare.

inline AttributeId KynAttr::id() const noexcept {
  kynReadCounterInc();
  return id_;
}

inline KynAttr const* KynAttr::attrRaw(String8 const& name) const noexcept {
  kynReadCounterInc();
  kynReadCounterInc();
  return kynFindAttr(name);
}

inline KynConstraint* KynAttr::kynFind(String8 const& name) const noexcept {
  Member const* const found = members_.find(name, Members::hashOf(name));
  return found != nullptr ? found->value().ptr() : nullptr;
}

inline KynAttr* KynAttr::kynFindAttr(String8 const& name) const noexcept {
  KynConstraint* const found = kynFind(name);
  return found != nullptr && found->kynIsAttr() ? static_cast<KynAttr*>(found) : nullptr;
}

}  // namespace Kyn
