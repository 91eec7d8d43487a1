/*
 * Records the namespaces, types and attributes announced to it while keeping a stack of open
 * scopes. Opening a namespace or type pushes its fully qualified name, and handleScopeExit pops
 * it, so openings and closings must pair up. Type records stand in declared_ in order of first
 * mention, and declaredIndex_ maps a descriptor's address to its position there. Attribute
 * contexts are only counted, and the count must be back at zero before a scope can close.
 */
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/IntrospectionReactor.h>

#include <algorithm>
#include <string_view>

namespace Kyn {

IntrospectionReactor::~IntrospectionReactor() = default;

Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  // The leaked reference keeps the reactor alive once made goes out of scope, so the raw pointer
  // stays valid for the rest of the program.
  static IntrospectionReactor* const reactor = [] {
    Ptr<IntrospectionReactor> made = make<IntrospectionReactor>();
    made->referencesLeak();
    return made.ptr();
  }();
  return reactor;
}

void IntrospectionReactor::handleNameSpace(char const* name) {
  if (name == nullptr || *name == '\0') {
    throwRangeException("a namespace needs a name");
  }
  String8 qualified = kynScopedName(name);
  // The scope's room comes first, so a failed allocation records nothing.
  scopes_.reserve(scopes_.size() + 1);
  if (std::find(nameSpaces_.begin(), nameSpaces_.end(), qualified) == nameSpaces_.end()) {
    nameSpaces_.push_back(qualified);
  }
  scopes_.push_back(std::move(qualified));
}

void IntrospectionReactor::handleType(Ptr<KynType const> const& type,
                                      Ptr<KynType const> const& base) {
  if (!type) {
    throwRangeException("a null type cannot be declared");
  }
  String8 qualified = kynScopedName(type->name());
  // Every allocation comes before the first change, so a failed one changes nothing.
  scopes_.reserve(scopes_.size() + 1);
  declared_.reserve(declared_.size() + 1);
  // The stored index is the position that push_back is about to fill. The record's own reference
  // on the type keeps the address used as key from being reused.
  auto const [at, added] = declaredIndex_.try_emplace(type.ptr(), declared_.size());
  if (added) {
    declared_.push_back(DeclaredType{qualified, type, base, {}});
  } else {
    // The type was declared before, or kynRecordOf entered it when an attribute came first. Name
    // and base are brought up to date, and the attributes gathered so far stay.
    DeclaredType& record = declared_[at->second];
    record.qualifiedName = qualified;
    record.base = base;
  }
  scopes_.push_back(std::move(qualified));
}

void IntrospectionReactor::handleScopeExit() {
  if (attrContexts_ != 0) {
    throwRangeException("a scope cannot close inside an attribute context");
  }
  if (scopes_.empty()) {
    throwRangeException("no scope is open");
  }
  scopes_.pop_back();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Ptr<KynAttr> IntrospectionReactor::defNoninstantiatingAttr(
    Ptr<KynType> const& owner, Name const& name, Ptr<KynType const> const& type,
    Ptr<KynType const> const& keyType, KynAttr::AttrFlags const& flags,
    KynAttr::KynAttrIntrospectionFlags introspectionFlags, AttributeId id) {
  if (!owner) {
    throwRangeException("an attribute needs an owner type");
  }
  DeclaredType& record = kynRecordOf(*owner);
  // Room is made before the owner's queue changes, so running out of memory here cannot leave the
  // attribute queued but unrecorded.
  record.attributes.reserve(record.attributes.size() + 1);
  Ptr<KynAttr> attr = make<KynAttr>(name, owner.ptr(), type.ptr(), id, flags);
  attr->keyTypeIs(keyType);
  attr->introspectionFlagsIs(introspectionFlags);
  owner->attributeQEnq(attr);
  record.attributes.emplace_back(attr);
  return attr;
}

void IntrospectionReactor::handleAttr(Ptr<KynAttr> const& attr) {
  if (!attr) {
    throwRangeException("a null attribute cannot be announced");
  }
  KynType const* const owner = attr->ownerType();
  if (owner == nullptr) {
    throwRangeException("an announced attribute needs an owner type: " + attr->name());
  }
  DeclaredType& record = kynRecordOf(*owner);
  // Unlike defNoninstantiatingAttr, this does not queue the attribute on its owner. The context is
  // counted last, so a throw above leaves none open.
  record.attributes.emplace_back(attr);
  ++attrContexts_;
}

void IntrospectionReactor::handleAttrContextExit() {
  if (attrContexts_ == 0) {
    throwRangeException("no attribute context is open");
  }
  --attrContexts_;
}

// The result points into declared_, so it must not be kept across calls that add a type.
IntrospectionReactor::DeclaredType const* IntrospectionReactor::declaredType(
    std::string_view qualifiedName) const noexcept {
  for (DeclaredType const& record : declared_) {
    if (record.qualifiedName.view() == qualifiedName) {
      return &record;
    }
  }
  return nullptr;
}

IntrospectionReactor::DeclaredType& IntrospectionReactor::kynRecordOf(KynType const& owner) {
  auto const found = declaredIndex_.find(&owner);
  if (found != declaredIndex_.end()) {
    return declared_[found->second];
  }
  // An attribute may arrive before its type is declared; this record then has a null base until
  // handleType supplies one.
  DeclaredType record{owner.qualifiedName(), Ptr<KynType const>(&owner), nullptr, {}};
  declared_.reserve(declared_.size() + 1);
  declaredIndex_.emplace(&owner, declared_.size());
  return declared_.emplace_back(std::move(record));
}

// The top of the stack is already fully qualified, so one join is enough: with A::B open, C
// becomes A::B::C.
String8 IntrospectionReactor::kynScopedName(String8 const& name) const {
  return scopes_.empty() ? name : scopes_.back() + "::" + name;
}

}  // namespace Kyn
