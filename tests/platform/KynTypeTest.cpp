// Type descriptors and the registry: the runtime's own descriptors, recording and finding
// by qualified name, kind flags, attribute sets and queues that stay in step, and the
// copies of the entity base's attributes that a derived type inherits.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kyn::KynAttr;
using Kyn::KynType;
using Flags = KynType::KynTypeFlags;

// A string literal is text for no overload: neither the native value that a void pointer
// stands for nor the text form, which is asked for as a Kyn::String8.
template <class T>
concept WrapsAs = requires(KynType const& type, T given) { type.genericIf(given, true); };
// A char pointer converts to a void const pointer without a cast, so a literal would otherwise be
// taken silently as the address of a native value.
static_assert(!WrapsAs<char const*>);
static_assert(WrapsAs<Kyn::String8> && WrapsAs<int const*> && WrapsAs<Kyn::GenericIf const*>);

// The descriptor gets no kind flags, and its base is null unless given. It is not recorded under a
// qualified name here, so several tests can use the same short name, such as Sample or Widget,
// without a clash.
Kyn::Ptr<KynType> newType(char const* name, KynType* base = nullptr) {
  return Kyn::make<KynType>(Kyn::Name(name), nullptr, base, Flags());
}

// Walks the queue and not the set, so the result shows enqueue order and leaves out attributes
// that are in the set alone.
std::vector<std::string> queuedNames(KynType const& type) {
  std::vector<std::string> names;
  for (KynType::AttributeQ::IteratorConst at(&type.attributeQ()); at; at.advance()) {
    names.emplace_back(at.ptr()->name().view());
  }
  return names;
}

// Holds the accessor as a function pointer and not its result, so that the test can call it twice
// and compare the two answers.
struct BuiltinCase {
  KynType* (*descriptor)();
  char const* name;
  std::uint32_t size;
};

TEST(KynTypeTest, RuntimeDescriptorsAreRecordedAndImmortal) {
  BuiltinCase const builtins[] = {
      {&Kyn::Builtin<bool>::_fwkType, "bool", sizeof(bool)},
      {&Kyn::Builtin<std::uint8_t>::_fwkType, "U8", 1},
      {&Kyn::Builtin<std::uint16_t>::_fwkType, "U16", 2},
      {&Kyn::Builtin<std::uint32_t>::_fwkType, "U32", 4},
      {&Kyn::Builtin<std::uint64_t>::_fwkType, "U64", 8},
      {&Kyn::Builtin<std::int64_t>::_fwkType, "I64", 8},
      {&Kyn::Builtin<double>::_fwkType, "double", 8},
      {&Kyn::Builtin<Kyn::String8>::_fwkType, "Kyn::String", sizeof(Kyn::String8)},
      {&Kyn::Builtin<Kyn::Name>::_fwkType, "Kyn::Name", sizeof(Kyn::Name)},
  };
  // The snapshot is taken before the loop calls a descriptor function; the table above takes
  // nothing but their addresses. A count of 1 therefore means that the type was recorded before
  // this test asked for it.
  std::vector<KynType const*> const recorded = KynType::typeNodes();
  for (BuiltinCase const& c : builtins) {
    KynType* const type = c.descriptor();
    ASSERT_NE(type, nullptr) << c.name;
    // A repeated call returns the same pointer and leaves the reference count alone, so a caller
    // of _fwkType gets no reference that it would have to release.
    std::uint32_t const references = type->references();
    EXPECT_EQ(c.descriptor(), type) << c.name;
    EXPECT_EQ(type->references(), references) << c.name;
    EXPECT_EQ(KynType::typeNode(c.name), type) << c.name;
    EXPECT_EQ(type->qualifiedName(), c.name);
    EXPECT_TRUE(type->isValue()) << c.name;
    EXPECT_FALSE(type->isEntity()) << c.name;
    EXPECT_EQ(type->size(), c.size) << c.name;
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), type), 1) << c.name;
  }
  EXPECT_NE(Kyn::Builtin<Kyn::String8>::_fwkType(), Kyn::Builtin<Kyn::Name>::_fwkType());

  KynType* const entity = Kyn::Entity::_fwkType();
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(Kyn::Entity::_fwkType(), entity);
  EXPECT_EQ(KynType::typeNode("Kyn::Entity"), entity);
  EXPECT_EQ(entity->name(), "Entity");
  EXPECT_TRUE(entity->isEntity());
  EXPECT_EQ(entity->baseType(), nullptr);
  EXPECT_EQ(recorded.front(), entity);
}

// What a derived entity type inherits: every attribute of the entity base, with its id.
TEST(KynTypeTest, EntityBaseDeclaresAttributesOfItsOwn) {
  KynType const& entity = *Kyn::Entity::_fwkType();
  EXPECT_EQ(queuedNames(entity),
            (std::vector<std::string>{"name", "parent", "kynNboAttrLogSaForMsgChannel"}));
  Kyn::Ptr<KynAttr const> const name = entity.type_Attr()->attr("name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->id(), 2);
  EXPECT_EQ(name->type(), Kyn::Builtin<Kyn::Name>::_fwkType());
  EXPECT_EQ(name->ownerType(), &entity);
  Kyn::Ptr<KynAttr const> const parent = entity.type_Attr()->attr("parent");
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->id(), 3);
  // The descriptor refers to itself: the parent of an entity is again an entity, so the
  // attribute's type is the descriptor that owns it.
  EXPECT_EQ(parent->type(), &entity);
}

// The registry is shared by the whole process and keeps what is recorded, even after the test
// drops its own handle. The PlatformTest prefix keeps these names apart from the runtime's own.
TEST(KynTypeTest, RegistryFindsADescriptorByItsQualifiedName) {
  Kyn::Ptr<KynType> type = newType("Widget");
  KynType const* const raw = type.ptr();
  EXPECT_EQ(raw->qualifiedName(), "Widget");  // its short name until it is recorded
  EXPECT_EQ(KynType::typeNode("PlatformTest::Widget"), nullptr);

  // Recording the same descriptor again under the same name is accepted. A further name becomes
  // another way to find it, while qualifiedName stays with the first one.
  KynType::typeNodeIs(raw, "PlatformTest::Widget");
  KynType::typeNodeIs(raw, "PlatformTest::Widget");
  KynType::typeNodeIs(raw, "PlatformTest::Gadget");  // a second name
  EXPECT_EQ(KynType::typeNode("PlatformTest::Widget"), raw);
  EXPECT_EQ(KynType::typeNode("PlatformTest::Gadget"), raw);
  EXPECT_EQ(raw->qualifiedName(), "PlatformTest::Widget");
  std::vector<KynType const*> const all = KynType::typeNodes();
  // The list holds descriptors, not names, so a type with two names appears once.
  EXPECT_EQ(std::count(all.begin(), all.end(), raw), 1);

  // A different descriptor with the same short name. The qualified name is taken, so recording
  // throws and the entry goes on pointing to the first descriptor.
  Kyn::Ptr<KynType> const other = newType("Widget");
  EXPECT_THROW(KynType::typeNodeIs(other.ptr(), "PlatformTest::Widget"), Kyn::RangeException);
  EXPECT_EQ(KynType::typeNode("PlatformTest::Widget"), raw);
  EXPECT_THROW(KynType::typeNodeIs(nullptr, "PlatformTest::Nothing"), Kyn::RangeException);
  EXPECT_THROW(KynType::typeNodeIs(other.ptr(), ""), Kyn::RangeException);

  type = nullptr;  // the registry keeps it
  EXPECT_EQ(KynType::typeNode("PlatformTest::Widget")->name(), "Widget");
}

// Counts the calls that follow a change of the kinds.
class CountingType final : public KynType {
 public:
  // The starting flags go straight to the base constructor. Whatever that constructor calls,
  // constraintRuns begins at 0: a virtual call made there would not reach the override, and the
  // counter is initialized after the base.
  explicit CountingType(Flags flags) : KynType(Kyn::Name("Counting"), nullptr, nullptr, flags) {}
  // Replaces the inherited step and does not call it, so the flags a test reads back are those
  // that the setter alone produced.
  void typeFlagsDoEmbeddedWriteConstraints() override { ++constraintRuns; }
  int constraintRuns = 0;
};

// One kind: its setter, its getter and the position of its bit in the 64-bit flag word. The
// pointers are to members of KynType, so they can be called on the counting subclass too.
struct FlagCase {
  void (KynType::*set)(bool);
  bool (KynType::*get)() const noexcept;
  int bit;
};

TEST(KynTypeTest, EachKindIsOneBitAndEachChangeRunsTheConstraintsOnce) {
  FlagCase const cases[] = {
      {&KynType::isValueIs, &KynType::isValue, 0},
      {&KynType::isEnumTypeIs, &KynType::isEnumType, 4},
      {&KynType::isEntityIs, &KynType::isEntity, 59},
      {&KynType::hasGenericIfSupportIs, &KynType::hasGenericIfSupport, 61},
  };
  // The other 63 bits are first all clear and then all set. The first round exposes a setter that
  // sets a foreign bit, the second one that clears it. For bit 4 the word goes 0, 16, 0 in the
  // first round.
  for (std::uint64_t const others : {std::uint64_t{0}, ~std::uint64_t{0}}) {
    for (FlagCase const& c : cases) {
      std::uint64_t const bit = std::uint64_t{1} << c.bit;
      // The tested bit starts clear in both rounds, so setting it to false first is no change and
      // must run no constraints.
      Kyn::Ptr<CountingType> const type = Kyn::make<CountingType>(Flags(others & ~bit));
      (type.ptr()->*c.set)(false);
      EXPECT_EQ(type->constraintRuns, 0) << c.bit;
      (type.ptr()->*c.set)(true);
      EXPECT_EQ(type->typeFlags().word(), others | bit) << c.bit;
      EXPECT_TRUE((type.ptr()->*c.get)()) << c.bit;
      (type.ptr()->*c.set)(true);
      // Setting the bit again changes nothing, so the count stays at 1; clearing it is the second
      // real change and brings the count to 2.
      EXPECT_EQ(type->constraintRuns, 1) << c.bit;
      (type.ptr()->*c.set)(false);
      EXPECT_EQ(type->typeFlags().word(), others & ~bit) << c.bit;
      EXPECT_EQ(type->constraintRuns, 2) << c.bit;
    }
  }
  Kyn::Ptr<CountingType> const type = Kyn::make<CountingType>(Flags());
  type->isEntityIs(true);
  // Bit 59 of the whole word is bit 59 - 32 = 27 once the lower half is shifted out.
  EXPECT_EQ(type->typeFlags().word() >> 32, std::uint64_t{1} << 27);  // bit 27 of the upper half
  EXPECT_EQ(type->constraintRuns, 1);
}

// A constraint of a set that is not an attribute.
class Rule final : public Kyn::KynConstraint {
 public:
  using KynConstraint::KynConstraint;
};

TEST(KynTypeTest, AttributeSetFindsAttributesByName) {
  Kyn::Ptr<KynType> const type = newType("Sample");
  // The set is itself a KynAttr. The type gives its attributes their owner, as the ownerType check
  // below shows, and the handle above keeps the type alive while this reference is in use.
  KynAttr& set = *type->type_Attr();  // there from construction
  KynType const* const u32 = Kyn::Builtin<std::uint32_t>::_fwkType();
  EXPECT_FALSE(set.attr("value"));
  // The id equals the number in the name, so a lookup that returned a wrong attribute would show
  // up in the id.
  for (int i = 0; i < 100; ++i) {
    set.attrIs(Kyn::Name("a" + std::to_string(i)), u32, nullptr, {}, i);
  }
  // A plain constraint enters through memberIs and counts as a member like the attributes do,
  // which makes 100 + 1 = 101.
  set.memberIs(Kyn::make<Rule>(Kyn::Name("rule")));
  EXPECT_EQ(set.memberCount(), 101u);
  for (int i = 0; i < 100; ++i) {
    Kyn::Ptr<KynAttr> const found = set.attr(Kyn::Name("a" + std::to_string(i)));
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->id(), i);
    EXPECT_EQ(found->ownerType(), type.ptr());
  }
  EXPECT_FALSE(set.attr("rule"));  // a constraint, not an attribute
  EXPECT_TRUE(set.member("rule"));
  EXPECT_FALSE(set.attr("a100"));

  // One lookup that finds and one through the const form that does not add 4 to the read counter
  // between them. The sum is what is checked, not the share of either, so a change in how lookups
  // count their reads will show here.
  std::uint32_t const reads = set.readCounter();
  static_cast<void>(set.attr("a1"));
  static_cast<void>(std::as_const(set).attr("nothing"));
  EXPECT_EQ(set.readCounter(), reads + 4);

  // attrDel returns the attribute it removed. It returns null and changes nothing when the name is
  // missing or belongs to a member that is not an attribute.
  EXPECT_FALSE(set.attrDel("nothing"));
  EXPECT_FALSE(set.attrDel("rule"));
  EXPECT_TRUE(set.member("rule"));  // left alone
  Kyn::Ptr<KynAttr> const removed = set.attrDel("a7");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->id(), 7);
  EXPECT_FALSE(set.attr("a7"));
  EXPECT_EQ(set.memberCount(), 100u);
}

TEST(KynTypeTest, QueueAndSetStayInStep) {
  Kyn::Ptr<KynType> const type = newType("Sample");
  KynAttr& set = *type->type_Attr();
  KynType const* const u8 = Kyn::Builtin<std::uint8_t>::_fwkType();
  // attrIs puts an attribute in the set but not in the queue, so a is enqueued separately below.
  // The other two are made outside the set and have to name their owner themselves.
  Kyn::Ptr<KynAttr> const a = set.attrIs("a", u8, nullptr, {}, 2);
  Kyn::Ptr<KynAttr> const b =
      Kyn::make<KynAttr>(Kyn::Name("b"), type.ptr(), u8, 3, KynAttr::AttrFlags{});
  Kyn::Ptr<KynAttr> const c =
      Kyn::make<KynAttr>(Kyn::Name("c"), type.ptr(), u8, 4, KynAttr::AttrFlags{});
  type->attributeQEnq(a);
  type->attributeQEnq(b);  // enqueuing puts it in the set too
  type->attributeQEnq(c);
  // Enqueuing b a second time neither moves it behind c nor gives it a new key, as the order and
  // the keys 1, 2, 3 show.
  type->attributeQEnq(b);  // once only
  EXPECT_EQ(queuedNames(*type), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(set.attr("b"), b);
  // The queue numbers its members itself, from 1 in enqueue order; the keys have nothing to do
  // with the ids 2, 3 and 4.
  std::vector<std::uint32_t> keys;
  for (auto* at = type->attributeQ().head(); at != nullptr; at = at->kynQNext()) {
    keys.push_back(at->fwkQkey());
  }
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{1, 2, 3}));

  // A walk that stands on an attribute that leaves goes on with the next one.
  KynType::AttributeQ::IteratorConst at(&type->attributeQ());
  at.advance();
  ASSERT_EQ(at.ptr(), b.ptr());
  EXPECT_EQ(set.attrDel("b"), b);  // leaves the queue with the set
  EXPECT_EQ(queuedNames(*type), (std::vector<std::string>{"a", "c"}));
  // The walk still stands on b, which has left the queue. It goes on by key: b had 2, and c with 3
  // is the next one still queued.
  at.advance();
  ASSERT_TRUE(at);
  EXPECT_EQ(at.ptr(), c.ptr());

  // An attribute of the same name takes the old one out of both the set and the queue. The new one
  // enters the set alone, so the queue is left with c.
  Kyn::Ptr<KynAttr> const newA = set.attrIs("a", u8, nullptr, {}, 5);  // replaces a
  EXPECT_EQ(queuedNames(*type), (std::vector<std::string>{"c"}));
  // Removal works from the queue side too and takes c out of the set. A second removal returns
  // null; the handle c keeps the attribute alive, so its raw pointer is still valid for that call.
  EXPECT_EQ(type->attributeQDel(c.ptr()), c);
  EXPECT_FALSE(set.attr("c"));
  EXPECT_FALSE(type->attributeQDel(c.ptr()));
  EXPECT_EQ(set.attr("a"), newA);
  EXPECT_THROW(type->attributeQEnq(nullptr), Kyn::RangeException);
}

// The copies a derived type makes of its base's attributes, as a schema declares them.
TEST(KynTypeTest, DerivedTypeInheritsCopiesOfTheBaseAttributes) {
  KynType* const entity = Kyn::Entity::_fwkType();
  Kyn::Ptr<KynType> const derived = newType("Thing", entity);
  EXPECT_EQ(derived->baseType(), entity);
  // The walk runs over the base's queue while the copies go into the derived type's queue, so the
  // queue being walked does not change.
  for (KynType::AttributeQ::IteratorConst at(&entity->attributeQ()); at; at.advance()) {
    derived->attributeQEnq(at.ptr()->copyForType(derived));
  }
  EXPECT_EQ(queuedNames(*derived), queuedNames(*entity));
  Kyn::Ptr<KynAttr const> const name = derived->type_Attr()->attr("name");
  ASSERT_TRUE(name);
  // copyForType makes a new attribute that keeps the name, the id and the type and differs in its
  // owner.
  EXPECT_NE(name, entity->type_Attr()->attr("name"));
  EXPECT_EQ(name->id(), 2);
  EXPECT_EQ(name->ownerType(), derived.ptr());
  EXPECT_EQ(name->type(), Kyn::Builtin<Kyn::Name>::_fwkType());
  // The entity base is one descriptor for the whole process, so a change made to it here would
  // reach the other tests that list its attributes.
  EXPECT_EQ(queuedNames(*entity).size(), 3u);  // the base is unchanged
}

TEST(KynTypeTest, DescriptorReadsBackWhatItWasGiven) {
  Kyn::Ptr<KynType> const base = newType("Base");
  Kyn::Ptr<KynType> const type = newType("Warning", base.ptr());
  // Reading the base type counts as one read. Reading the counter itself counts as none, or the
  // difference would be more than 1.
  std::uint32_t const reads = type->readCounter();
  EXPECT_EQ(type->baseType(), base.ptr());
  EXPECT_EQ(type->readCounter(), reads + 1);
  type->sizeIs(48);
  EXPECT_EQ(type->size(), 48u);
  // Names and types of constructor arguments are two separate queues matched by position:
  // letterCode goes with Kyn::String and summary with U32. They must be enqueued in the same
  // order.
  type->constructorArgNameQEnq("letterCode");
  type->constructorArgTypeQEnq("Kyn::String");
  type->constructorArgNameQEnq("summary");
  type->constructorArgTypeQEnq("U32");
  ASSERT_EQ(type->constructorArgNames().size(), 2u);
  EXPECT_EQ(type->constructorArgNames()[1], "summary");
  EXPECT_EQ(type->constructorArgTypes()[0], "Kyn::String");
  // An argument's type is kept as a name and becomes a descriptor through the registry, so the
  // text has to be the exact name it was recorded under.
  EXPECT_EQ(KynType::typeNode(type->constructorArgTypes()[1]),
            Kyn::Builtin<std::uint32_t>::_fwkType());

  Kyn::Ptr<KynAttr> const value =
      type->type_Attr()->attrIs("value", Kyn::Builtin<std::uint32_t>::_fwkType(), nullptr, {}, 2);
  type->valAttrIs(value.ptr());
  EXPECT_EQ(type->valAttr(), value.ptr());

  type->baseType()->derivedTypeQEnq(type);  // as a new derived type enqueues itself
  ASSERT_EQ(base->derivedTypeQ().size(), 1u);
  EXPECT_EQ(base->derivedTypeQ()[0], type);

  // The cast picks the form that takes the address of a native value; a null address is refused
  // with an exception.
  EXPECT_THROW(type->genericIf(static_cast<void const*>(nullptr), false), Kyn::RangeException);
}

TEST(KynTypeTest, AttributeKeepsItsDeclaration) {
  Kyn::Ptr<KynType> const owner = newType("Owner");
  KynType const* const text = Kyn::Builtin<Kyn::String8>::_fwkType();
  Kyn::Ptr<KynAttr> const key = owner->type_Attr()->attrIs("name", text, nullptr, {}, 2);
  // The arguments are the name, the type, the key attribute, the flags and the id. The key type is
  // set separately below, although the key attribute has a type of its own.
  Kyn::Ptr<KynAttr> const collection =
      owner->type_Attr()->attrIs("portConfig", owner, key, {0x01A20143u, 0x01000400u}, 258);
  collection->keyTypeIs(text);
  collection->keyFieldIs("name");
  collection->modeIs(34);
  collection->constructorArgNameQEnq("name");
  collection->constructorArgTypeQEnq("Kyn::Name");
  EXPECT_EQ(collection->keyAttr(), key.ptr());
  EXPECT_EQ(collection->keyType(), text);
  EXPECT_EQ(collection->flags(), (KynAttr::AttrFlags{0x01A20143u, 0x01000400u}));

  // What was set after construction, such as the key field, the mode and the constructor
  // arguments, goes into the copy along with the declaration. The original has no members, so the
  // last check shows that copying adds none.
  Kyn::Ptr<KynAttr> const copy = collection->copyForType(owner);
  EXPECT_EQ(copy->id(), 258);
  EXPECT_EQ(copy->keyField(), "name");
  EXPECT_EQ(copy->mode(), 34u);
  EXPECT_EQ(copy->keyType(), text);
  EXPECT_EQ(copy->constructorArgTypes()[0], "Kyn::Name");
  EXPECT_EQ(copy->memberCount(), 0u);
}

TEST(KynTypeTest, AttributeSetMayOutliveItsType) {
  Kyn::Ptr<KynType> type = newType("Short");
  // The set gets a counted handle of its own, so it does not go away with the type.
  Kyn::Ptr<KynAttr> const set(type->type_Attr());
  Kyn::Ptr<KynAttr> const a = set->attrIs("a", Kyn::Builtin<bool>::_fwkType(), nullptr, {}, 2);
  type->attributeQEnq(a);
  type = nullptr;
  // Removing an attribute normally takes it off its owner's queue as well. Here the test has
  // already dropped its handle on the type, and the removal must still work and hand back the
  // attribute.
  EXPECT_EQ(set->attrDel("a"), a);
}

}  // namespace
