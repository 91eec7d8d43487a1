// Type descriptors, the registry, and the descriptor of the entity base.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>

#include <mutex>
#include <utility>

namespace Kyn {

// The registry: every recorded descriptor by each of its names, and once in the order of
// first recording. Made on first use with the runtime's own descriptors in it, and never
// destroyed, so it is ready whenever a library's static initialiser asks for it.
class KynType::Registry {
 public:
  static Registry& instance() {
    static auto* const registry = new Registry();
    return *registry;
  }

  // Takes the lock and leaves the work to kynRecord, which the constructor calls without it. The
  // mutex is not recursive, so nothing run under it may call back into these locking methods,
  // KynType::qualifiedName() included.
  void record(KynType const* type, Name const& qualifiedName) {
    std::lock_guard const lock(mutex_);
    kynRecord(type, qualifiedName);
  }

  KynType const* find(Name const& qualifiedName) const {
    std::lock_guard const lock(mutex_);
    Node const* const node = byName_.find(qualifiedName, Nodes::hashOf(qualifiedName));
    // The raw pointer stays good after the lock is released, because the registry keeps its
    // reference on each recorded type and has no way to remove one.
    return node != nullptr ? node->value().ptr() : nullptr;
  }

  // Returns a snapshot in order of first recording; types recorded later do not show up in it.
  std::vector<KynType const*> all() const {
    std::lock_guard const lock(mutex_);
    std::vector<KynType const*> types;
    types.reserve(order_.size());
    for (Ptr<KynType const> const& type : order_) {
      types.push_back(type.ptr());
    }
    return types;
  }

  // Returned by value under the lock, since kynRecord may be writing the field from another
  // thread.
  String8 qualifiedNameOf(KynType const& type) const {
    std::lock_guard const lock(mutex_);
    return type.qualifiedName_;
  }

 private:
  class Node final : public MapMember<String8, Ptr<KynType const>> {
   public:
    using MapMember::MapMember;
  };
  using Nodes = HashMap<Node, String8, Ptr<KynType const>>;

  // Runs inside the static initialiser in instance(), so the _fwkType() calls made here must not
  // need the registry themselves: entering that initialiser again on the same thread is undefined
  // in C++.
  Registry() {
    kynRecord(Entity::_fwkType(), "Kyn::Entity");
    kynRecord(PtrInterface::_fwkType(), "Kyn::PtrInterface");
    kynRecord(Builtin<bool>::_fwkType(), "bool");
    kynRecord(Builtin<std::uint8_t>::_fwkType(), "U8");
    kynRecord(Builtin<std::uint16_t>::_fwkType(), "U16");
    kynRecord(Builtin<std::uint32_t>::_fwkType(), "U32");
    kynRecord(Builtin<std::uint64_t>::_fwkType(), "U64");
    kynRecord(Builtin<std::int64_t>::_fwkType(), "I64");
    kynRecord(Builtin<double>::_fwkType(), "double");
    kynRecord(Builtin<String8>::_fwkType(), "Kyn::String");
    kynRecord(Builtin<Name>::_fwkType(), "Kyn::Name");
    kynRecord(GenericIf::List::_fwkType(), "Kyn::GenericIf::List");
  }

  void kynRecord(KynType const* type, Name const& qualifiedName) {
    if (type == nullptr || qualifiedName.empty()) {
      throwRangeException("a type is recorded with a descriptor and a name");
    }
    Node const* const present = byName_.find(qualifiedName, Nodes::hashOf(qualifiedName));
    if (present != nullptr) {
      // Recording the same pair again is harmless, while a name can never move to a different
      // type.
      if (present->value() == type) {
        return;
      }
      throwRangeException("type name already recorded for another type: " + qualifiedName);
    }
    // A type may be recorded under several names. The first becomes its qualifiedName_ and puts it
    // in order_; a later one only adds another way to find it, so all() lists the type once.
    bool const known = !type->qualifiedName_.empty();
    order_.reserve(order_.size() + 1);  // every allocation before the first change
    byName_.kynInsert(make<Node>(qualifiedName, Ptr<KynType const>(type)));
    if (!known) {
      type->qualifiedName_ = qualifiedName;
      order_.emplace_back(type);
    }
  }

  mutable std::mutex mutex_;
  Nodes byName_;
  std::vector<Ptr<KynType const>> order_;
};

// The attribute set's constructor reads the type's name, which is available because the Entity
// base is initialised before the members.
KynType::KynType(Name name, KynType const* scope,  // NOLINT(bugprone-easily-swappable-parameters)
                 KynType* base, KynTypeFlags flags)
    : Entity(std::move(name)),
      scope_(scope),
      base_(base),
      typeFlags_(flags),
      typeAttr_(make<KynTypeAttr>(*this)) {}

KynType::~KynType() {
  // With the pointer cleared, KynTypeAttr::onMemberGone skips the queue of a type that no longer
  // exists.
  typeAttr_->type_ = nullptr;  // the set may outlive the type
}

void KynType::typeNodeIs(KynType const* type, Name const& qualifiedName) {
  Registry::instance().record(type, qualifiedName);
}

KynType const* KynType::typeNode(Name const& qualifiedName) {
  return Registry::instance().find(qualifiedName);
}

std::vector<KynType const*> KynType::typeNodes() { return Registry::instance().all(); }

// Falls back to the plain name for a type not yet recorded. The entity base, for example, is named
// Entity but recorded as Kyn::Entity, and the latter is returned.
String8 KynType::qualifiedName() const {
  String8 recorded = Registry::instance().qualifiedNameOf(*this);
  return recorded.empty() ? String8(name()) : recorded;
}

KynType* KynType::baseType() const noexcept {
  kynReadCounterInc();
  return base_;
}

KynType const* KynType::scope() const noexcept {
  kynReadCounterInc();
  return scope_;
}

void KynType::typeFlagsDoEmbeddedWriteConstraints() {}

void KynType::kynTypeFlagIs(std::uint64_t bit, bool on) {
  // Setting a flag to the value it already has does not run the hook below; after a real change
  // the hook sees the new flags.
  if (typeFlags_.has(bit) == on) {
    return;
  }
  typeFlags_ = typeFlags_.with(bit, on);
  typeFlagsDoEmbeddedWriteConstraints();
}

std::uint32_t KynType::size() const noexcept {
  kynReadCounterInc();
  return size_;
}

void KynType::sizeIs(std::uint32_t size) { size_ = size; }

void KynType::constructorArgNameQEnq(Name const& name) { constructorArgNames_.push_back(name); }

void KynType::constructorArgTypeQEnq(Name const& typeText) {
  constructorArgTypes_.push_back(typeText);
}

std::span<Name const> KynType::constructorArgNames() const noexcept {
  kynReadCounterInc();
  return constructorArgNames_;
}

std::span<Name const> KynType::constructorArgTypes() const noexcept {
  kynReadCounterInc();
  return constructorArgTypes_;
}

KynType::AttributeQ const& KynType::attributeQ() const noexcept {
  kynReadCounterInc();
  return attributeQ_;
}

// Puts the attribute in both the queue, which gives the order, and the name set, which gives
// lookup. Queuing the same attribute again changes nothing.
void KynType::attributeQEnq(Ptr<KynAttr> const& attr) {
  if (!attr) {
    throwRangeException("a null attribute cannot be queued");
  }
  for (KynAttributeQ* at = attributeQ_.head(); at != nullptr; at = at->kynQNext()) {
    if (at->value() == attr.ptr()) {
      return;  // queued once only
    }
  }
  // With lastQueueKey_ at 4294967295 the sum wraps to 0 and the key becomes 1.
  std::uint32_t key = lastQueueKey_ + 1;
  if (key == 0) {
    key = 1;  // 0 marks no place to resume from
  }
  Ptr<KynAttributeQ> const member = make<KynAttributeQ>(key, attr);
  // The set goes first: if it held another attribute of this name, memberIs replaces it and
  // onMemberGone takes the old one out of the queue. The new attribute then joins at the tail, not
  // in the old one's position.
  typeAttr_->memberIs(attr);
  attributeQ_.enq(member);
  lastQueueKey_ = key;
}

Ptr<KynAttr> KynType::attributeQDel(KynAttr const* attr) {
  Ptr<KynAttr> removed;
  for (KynAttributeQ* at = attributeQ_.head(); at != nullptr; at = at->kynQNext()) {
    if (at->value() == attr) {
      // The reference is taken before del, which may drop the last other one, and it also carries
      // the attribute to the caller.
      removed = at->value();
      attributeQ_.del(at);
      break;
    }
  }
  if (!removed) {
    return nullptr;
  }
  Name const name = removed->name();
  // The set is touched only if it holds this very attribute under the name, so a different one of
  // the same name survives. The attrDel call leads back to kynQueueDel through onMemberGone, which
  // finds nothing left to remove.
  if (typeAttr_->member(name) == removed) {
    typeAttr_->attrDel(name);
  }
  return removed;
}

// Changes the queue alone. It is the step onMemberGone uses once the set has already let go of the
// attribute, so going back to the set would be redundant.
bool KynType::kynQueueDel(KynAttr const* attr) {
  for (KynAttributeQ* at = attributeQ_.head(); at != nullptr; at = at->kynQNext()) {
    if (at->value() == attr) {
      return attributeQ_.del(at);
    }
  }
  return false;
}

KynAttr* KynType::valAttr() const noexcept {
  kynReadCounterInc();
  return valAttr_.ptr();
}

void KynType::valAttrIs(KynAttr* attr) { valAttr_ = attr; }

// No check for duplicates is made, so a type queued twice is listed twice.
void KynType::derivedTypeQEnq(Ptr<KynType> const& derived) {
  if (!derived) {
    throwRangeException("a null type cannot be queued as a derived type");
  }
  derivedTypes_.push_back(derived);
}

std::span<Ptr<KynType> const> KynType::derivedTypeQ() const noexcept {
  kynReadCounterInc();
  return derivedTypes_;
}

// Always throws, which is why the callers below have no return value of their own.
void KynType::kynNoGenericIf() const {
  throwRangeException("no generic values of type " + qualifiedName());
}

Ptr<GenericIf> KynType::genericIf(void const*, bool) const { kynNoGenericIf(); }

Ptr<GenericIf> KynType::genericIf(GenericIf const*, bool) const { kynNoGenericIf(); }

Ptr<GenericIf> KynType::genericIf(String8 const&, bool) const { kynNoGenericIf(); }

Ptr<GenericIf> KynType::genericIf_(PtrInterface*, bool) const { kynNoGenericIf(); }

Ptr<Entity> KynType::newEntity(Name const&) const {
  throwRangeException("no entities of type " + qualifiedName());
}

// Null is answered here, so genericIf_ is only reached from this method with an object.
Ptr<GenericIf> KynType::genericIf(PtrInterface* object, bool readOnly) const {
  if (object == nullptr) {
    return nullptr;
  }
  return genericIf_(object, readOnly);
}

// The type's attribute set.

KynTypeAttr::KynTypeAttr(KynType& type)
    : KynAttr(type.name(), &type, &type, 0, AttrFlags{}), type_(&type) {}

KynTypeAttr::~KynTypeAttr() = default;

// Keeps the queue in step when an attribute is replaced in or deleted from the set directly. A
// member that is not an attribute casts to null, which matches no queue entry because
// attributeQEnq refuses null.
void KynTypeAttr::onMemberGone(KynConstraint& member) {
  if (type_ != nullptr) {
    type_->kynQueueDel(dynamic_cast<KynAttr const*>(&member));
  }
}

// The entity base. Every entity type derives from it and inherits copies of its
// attributes, declared here with their ids.

namespace {
// Generic access selects attributes by these ids: an operation with id 3 finds the attribute named
// parent in the queue, and GenericIfEntity then reads the entity's parent.
constexpr AttributeId entityNameId = 2;
constexpr AttributeId entityParentId = 3;
constexpr AttributeId entityMsgChannelAdapterId = 153;

KynType* makeEntityType() {
  Ptr<KynType> type = make<KynType>(Name("Entity"), nullptr, nullptr, KynType::KynTypeFlags());
  type->isEntityIs(true);
  type->sizeIs(sizeof(Entity));
  KynAttr& set = *type->type_Attr();
  // attrIs only puts the attribute in the set; attributeQEnq is what makes it visible to code that
  // walks the queue, such as the lookup by id in GenericIfEntity.
  type->attributeQEnq(set.attrIs("name", Builtin<Name>::_fwkType(), nullptr, {}, entityNameId));
  // The type being built is passed directly, since calling Entity::_fwkType() here would re-enter
  // the static initialiser that is still running.
  type->attributeQEnq(set.attrIs("parent", type, nullptr, {}, entityParentId));
  // Each entity's attribute-log adapter for a message channel.
  type->attributeQEnq(
      set.attrIs(Entity::msgChannelAdapterName, type, nullptr, {}, entityMsgChannelAdapterId));
  // The leaked reference lets the descriptor outlive the local pointer, so the static in
  // _fwkType() can hold it as a raw pointer.
  type->referencesLeak();
  return type.ptr();
}
}  // namespace

KynType* Entity::_fwkType() {
  static KynType* const type = makeEntityType();
  return type;
}

// Built once on first use and kept alive by a leaked reference, like the entity descriptor, but
// with no attributes queued and without being marked as an entity.
KynType* PtrInterface::_fwkType() {
  static KynType* const type = [] {
    Ptr<KynType> made =
        make<KynType>(Name("PtrInterface"), nullptr, nullptr, KynType::KynTypeFlags());
    made->sizeIs(sizeof(PtrInterface));
    made->referencesLeak();
    return made.ptr();
  }();
  return type;
}

void forcePointerAccessH(void const*) noexcept {}

}  // namespace Kyn
