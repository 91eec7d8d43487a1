// Type descriptors and the type registry. Every type that the framework knows has one
// descriptor, a Kyn::KynType: its short name, base type, kinds, size, constructor
// arguments and attributes. The registry records descriptors under their qualified names
// ("Net::Port") so that a host can find one by name and walk its attributes.
//
// The registry and the runtime's own descriptors are made on first use and never
// destroyed, so they are ready before any library's static initialiser runs and stay
// valid while the process exits. A descriptor recorded in the registry stays alive for
// good.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/KynAttr.h>
#include <OstraVorn/framework/LinkQueue.h>

#include <cstdint>
#include <span>
#include <vector>

namespace Kyn {

class GenericIf;
class KynTypeAttr;

class KynType : public Entity {
 public:
  // The type's kinds, one bit each of a 64-bit word; bits not named here are kept for
  // other kinds and never touched by the setters below.
  class KynTypeFlags {
   public:
    static constexpr std::uint64_t isValueBit = std::uint64_t{1} << 0;
    static constexpr std::uint64_t isEnumTypeBit = std::uint64_t{1} << 4;
    static constexpr std::uint64_t isEntityBit = std::uint64_t{1} << 59;
    static constexpr std::uint64_t hasGenericIfSupportBit = std::uint64_t{1} << 61;

    constexpr KynTypeFlags() noexcept = default;
    constexpr explicit KynTypeFlags(std::uint64_t word) noexcept : word_(word) {}
    constexpr std::uint64_t word() const noexcept { return word_; }
    constexpr bool has(std::uint64_t bit) const noexcept { return (word_ & bit) != 0; }
    constexpr KynTypeFlags with(std::uint64_t bit, bool on) const noexcept {
      return KynTypeFlags(on ? (word_ | bit) : (word_ & ~bit));
    }
    constexpr bool operator==(KynTypeFlags const&) const noexcept = default;

   private:
    std::uint64_t word_ = 0;
  };

  // A member of the attribute queue: one attribute under its queue key.
  class KynAttributeQ;
  using AttributeQ = LinkQueue<KynAttributeQ, std::uint32_t, KynAttr>;

  // The scope is the type this one is nested in, or null; the base is the type this one
  // derives from, or null, which a new derived type enqueues itself with. The attribute set
  // exists from here on.
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the order every descriptor uses
  KynType(Name name, KynType const* scope, KynType* base, KynTypeFlags flags);
  ~KynType() override;

  // The registry.

  // Records the descriptor under a qualified name and keeps it alive for good. Recording
  // it again under the same name changes nothing, and a descriptor may have several
  // names; a name that stands for another descriptor is refused with Kyn::RangeException.
  static void typeNodeIs(KynType const* type, Name const& qualifiedName);
  // The descriptor recorded under that name, or null.
  static KynType const* typeNode(Name const& qualifiedName);
  // Every recorded descriptor once, in the order of first recording. The runtime's own
  // descriptors come first: Kyn::Entity and the built-in types.
  static std::vector<KynType const*> typeNodes();
  // The first name the descriptor was recorded under, else its short name.
  String8 qualifiedName() const;

  // Readers of descriptor attributes count one read each, as every framework reader does.
  KynType* baseType() const noexcept;
  KynType const* scope() const noexcept;

  // Kinds.

  KynTypeFlags typeFlags() const noexcept { return typeFlags_; }
  // Called after every change of the kinds; a descriptor class may keep its own state in
  // step with them. The runtime's descriptors keep none.
  virtual void typeFlagsDoEmbeddedWriteConstraints();
  bool isValue() const noexcept { return typeFlags_.has(KynTypeFlags::isValueBit); }
  bool isEnumType() const noexcept { return typeFlags_.has(KynTypeFlags::isEnumTypeBit); }
  bool isEntity() const noexcept { return typeFlags_.has(KynTypeFlags::isEntityBit); }
  bool hasGenericIfSupport() const noexcept {
    return typeFlags_.has(KynTypeFlags::hasGenericIfSupportBit);
  }
  void isValueIs(bool on) { kynTypeFlagIs(KynTypeFlags::isValueBit, on); }
  void isEnumTypeIs(bool on) { kynTypeFlagIs(KynTypeFlags::isEnumTypeBit, on); }
  void isEntityIs(bool on) { kynTypeFlagIs(KynTypeFlags::isEntityBit, on); }
  void hasGenericIfSupportIs(bool on) { kynTypeFlagIs(KynTypeFlags::hasGenericIfSupportBit, on); }

  // The byte size of the type's own representation.
  std::uint32_t size() const noexcept;
  virtual void sizeIs(std::uint32_t size);

  // The constructor arguments, in the order in which they were enqueued: their names and
  // the texts of their types ("U32", "Kyn::String"), which the registry knows by name.
  virtual void constructorArgNameQEnq(Name const& name);
  virtual void constructorArgTypeQEnq(Name const& typeText);
  std::span<Name const> constructorArgNames() const noexcept;
  std::span<Name const> constructorArgTypes() const noexcept;

  // Attributes.

  // The type's attribute set: every attribute of the type by name.
  KynTypeAttr* type_Attr() const noexcept;
  // The attributes in order. Every queued attribute is also in the set, and an attribute
  // that leaves the set, removed or replaced, leaves the queue with it.
  AttributeQ const& attributeQ() const noexcept;
  // Appends the attribute to the queue and makes it the set's member of its name. The
  // queue keys ascend from 1 and skip 0 when they wrap.
  virtual void attributeQEnq(Ptr<KynAttr> const& attr);
  // Takes the attribute out of the queue and, when it is the set's member of its name, out
  // of the set; null when it was not queued.
  virtual Ptr<KynAttr> attributeQDel(KynAttr const* attr);
  // The attribute that holds a value type's value, or null.
  KynAttr* valAttr() const noexcept;
  virtual void valAttrIs(KynAttr* attr);

  // The types derived from this one, in the order in which they were enqueued.
  virtual void derivedTypeQEnq(Ptr<KynType> const& derived);
  std::span<Ptr<KynType> const> derivedTypeQ() const noexcept;

  // Generic values of the type, for the reflection layer. A descriptor class that offers
  // them overrides these; the runtime's descriptors refuse with Kyn::RangeException.
  // From a native value of the type at the pointer, or the default value for null.
  virtual Ptr<GenericIf> genericIf(void const* value, bool readOnly) const;
  // From a generic argument list (a Kyn::GenericIf::List_).
  virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool readOnly) const;
  // From the value's text form.
  virtual Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const;
  // A literal would otherwise be taken for a native value; say String8("...") for text.
  Ptr<GenericIf> genericIf(char const* text, bool readOnly) const = delete;
  // A wrapper of an object of an entity type.
  virtual Ptr<GenericIf> genericIf_(PtrInterface* object, bool readOnly) const;

  // A new entity of the type with every attribute at its default; a type that is no
  // entity type refuses with Kyn::RangeException.
  virtual Ptr<Entity> newEntity(Name const& name) const;
  // The same through the entity type's own operation; null for a null object.
  Ptr<GenericIf> genericIf(PtrInterface* object, bool readOnly) const;

 protected:
  // Every thread reads the type descriptors.
  void kynReadCounterInc() const noexcept { kynSharedReadCounterInc(); }

 private:
  friend class KynTypeAttr;
  class Registry;

  void kynTypeFlagIs(std::uint64_t bit, bool on);
  [[noreturn]] void kynNoGenericIf() const;
  // Takes the attribute out of the queue alone; false when it was not queued.
  bool kynQueueDel(KynAttr const* attr);

  KynType const* scope_;
  KynType* base_;
  KynTypeFlags typeFlags_;
  std::uint32_t size_ = 0;
  mutable String8 qualifiedName_;  // the registry's, kept under its lock
  std::vector<Name> constructorArgNames_;
  std::vector<Name> constructorArgTypes_;
  Ptr<KynTypeAttr> typeAttr_;
  AttributeQ attributeQ_;
  std::uint32_t lastQueueKey_ = 0;
  Ptr<KynAttr> valAttr_;
  std::vector<Ptr<KynType>> derivedTypes_;
};

class KynType::KynAttributeQ final : public LinkQueueMember<KynAttributeQ, std::uint32_t> {
 public:
  KynAttributeQ(std::uint32_t key, Ptr<KynAttr> attr) noexcept
      : LinkQueueMember(key), attr_(std::move(attr)) {}
  KynAttr* value() const noexcept { return attr_.ptr(); }

 private:
  Ptr<KynAttr> attr_;
};

// A type's attribute set. Its name is the type's short name and its owner the type.
class KynTypeAttr final : public KynAttr {
 public:
  explicit KynTypeAttr(KynType& type);
  ~KynTypeAttr() override;

 protected:
  // Takes an attribute that left the set out of the type's queue too.
  void onMemberGone(KynConstraint& member) override;

 private:
  friend class KynType;
  KynType* type_;  // null once the type is gone
};

// Inline, as the first step of every lookup by name.
inline KynTypeAttr* KynType::type_Attr() const noexcept {
  kynReadCounterInc();
  return typeAttr_.ptr();
}

// Takes the address of a pointer to a member function so that the function is emitted;
// does nothing else.
void forcePointerAccessH(void const* memberFunctionPointer) noexcept;

}  // namespace Kyn
