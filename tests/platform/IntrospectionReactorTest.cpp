// The introspection reactor: a schema declared in nested scopes reads back with qualified
// names, ids, flags and key types, its attributes reach the owners' sets and queues, and
// unbalanced scopes are refused.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/IntrospectionReactor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Kyn::IntrospectionReactor;
using Kyn::KynAttr;
using Kyn::KynType;

// Passes null for the second argument and leaves the kind flags empty. The base is null unless
// given, and the returned handle has to live as long as the test uses the type through a raw
// pointer.
Kyn::Ptr<KynType> newType(char const* name, KynType* base = nullptr) {
  return Kyn::make<KynType>(Kyn::Name(name), nullptr, base, KynType::KynTypeFlags());
}

// Keeps the order in which the attributes were reported, so one comparison of the result catches a
// missing, an extra and a misplaced attribute. The names are copied into strings and do not depend
// on the attributes staying alive.
std::vector<std::string> declaredNames(IntrospectionReactor::DeclaredType const& declared) {
  std::vector<std::string> names;
  for (Kyn::Ptr<KynAttr const> const& attr : declared.attributes) {
    names.emplace_back(attr->name().view());
  }
  return names;
}

TEST(IntrospectionReactorTest, GlobalReactorIsSharedAndReadyUntilAHostSaysOtherwise) {
  Kyn::Ptr<IntrospectionReactor> const reactor = IntrospectionReactor::global();
  ASSERT_TRUE(reactor);
  EXPECT_EQ(IntrospectionReactor::global(), reactor);
  EXPECT_TRUE(reactor->ready());
  {
    // The global reactor is shared by the whole process, so a test that left it not ready would
    // change what later tests see. The destructor runs at the closing brace of the block, before
    // the last check, and also when the block is left early.
    struct Restore {
      ~Restore() { IntrospectionReactor::global()->readyIs(true); }
    } const restore;
    reactor->readyIs(false);
    EXPECT_FALSE(IntrospectionReactor::global()->ready());
  }
  EXPECT_TRUE(reactor->ready());
}

// The shape of a schema: a namespace with a value type, a nested namespace with an entity
// type that inherits the entity base's attributes.
TEST(IntrospectionReactorTest, DeclaredSchemaReadsBack) {
  // A reactor of its own starts with no scopes and no declarations, so the counts and indices
  // below do not depend on other tests.
  Kyn::Ptr<IntrospectionReactor> const reactor = Kyn::make<IntrospectionReactor>();
  KynType* const entity = Kyn::Entity::_fwkType();
  KynType const* const u32 = Kyn::Builtin<std::uint32_t>::_fwkType();
  KynType const* const text = Kyn::Builtin<Kyn::String8>::_fwkType();
  Kyn::Ptr<KynType> const length = newType("Length");
  Kyn::Ptr<KynType> const status = newType("Status", entity);

  // A namespace and a type each open a scope that needs its own handleScopeExit. Length is closed
  // before Hardware opens, which makes Hardware a child of Shop and not of Length.
  reactor->handleNameSpace("Shop");
  reactor->handleType(length, nullptr);
  // The last two arguments are the introspection flags and the id, here 2 and 2; the pair 8 and
  // 154 further down is read back in that order.
  reactor->defNoninstantiatingAttr(length, "value", u32, nullptr, {0x0022010Fu, 0x00000400u}, 2, 2);
  reactor->defNoninstantiatingAttr(length, "max", u32, nullptr, {0x00220001u, 0x40000410u}, 0, 3);
  reactor->handleScopeExit();
  reactor->handleNameSpace("Hardware");
  reactor->handleType(status, entity);
  EXPECT_EQ(reactor->openScopes(), 3u);  // Shop, Hardware, Status
  // An inherited attribute is copied for the new owner, put in the owner's queue and then
  // reported. handleAttr opens an attribute context that must be closed before the next one, so
  // the count is back at 1 in each round.
  for (KynType::AttributeQ::IteratorConst at(&entity->attributeQ()); at; at.advance()) {
    Kyn::Ptr<KynAttr> const copy = at.ptr()->copyForType(status);
    status->attributeQEnq(copy);
    reactor->handleAttr(copy);
    EXPECT_EQ(reactor->openAttrContexts(), 1u);
    reactor->handleAttrContextExit();
  }
  // Defining an attribute this way leaves no attribute context open: no handleAttrContextExit
  // follows, and the scope exits below still succeed.
  reactor->defNoninstantiatingAttr(status, "kynHasAttrLogInterface", Kyn::Builtin<bool>::_fwkType(),
                                   nullptr, {0x00022001u, 0x00000400u}, 8, 154);
  Kyn::Ptr<KynAttr> const names = reactor->defNoninstantiatingAttr(
      status, "names", text, Kyn::Builtin<std::uint16_t>::_fwkType(), {0x01A20143u, 0x01000400u}, 2,
      258);
  // The three exits close Status, Hardware and Shop, innermost first.
  reactor->handleScopeExit();
  reactor->handleScopeExit();
  reactor->handleScopeExit();
  EXPECT_EQ(reactor->openScopes(), 0u);

  // Namespaces and types stay on record after their scopes close, in the order they were opened
  // and with the full path.
  ASSERT_EQ(reactor->nameSpaces().size(), 2u);
  EXPECT_EQ(reactor->nameSpaces()[0], "Shop");
  EXPECT_EQ(reactor->nameSpaces()[1], "Shop::Hardware");
  ASSERT_EQ(reactor->declaredTypes().size(), 2u);
  EXPECT_EQ(reactor->declaredTypes()[0].qualifiedName, "Shop::Length");
  EXPECT_EQ(reactor->declaredTypes()[1].qualifiedName, "Shop::Hardware::Status");

  IntrospectionReactor::DeclaredType const* const declared =
      reactor->declaredType("Shop::Hardware::Status");
  ASSERT_NE(declared, nullptr);
  EXPECT_EQ(declared->type, status);
  EXPECT_EQ(declared->base.ptr(), entity);
  // The first three are the copies from the entity base and the last two were defined here, which
  // puts kynHasAttrLogInterface at index 3 and names at index 4.
  EXPECT_EQ(declaredNames(*declared),
            (std::vector<std::string>{"name", "parent", "kynNboAttrLogSaForMsgChannel",
                                      "kynHasAttrLogInterface", "names"}));
  EXPECT_EQ(declared->attributes[3]->id(), 154);
  EXPECT_EQ(declared->attributes[3]->introspectionFlags(), 8u);
  EXPECT_EQ(declared->attributes[4], names);
  EXPECT_EQ(names->id(), 258);
  EXPECT_EQ(names->type(), text);
  EXPECT_EQ(names->keyType(), Kyn::Builtin<std::uint16_t>::_fwkType());
  EXPECT_EQ(names->flags(), (KynAttr::AttrFlags{0x01A20143u, 0x01000400u}));
  EXPECT_EQ(names->ownerType(), status.ptr());

  // Defined attributes are where the owner's set and queue find them.
  EXPECT_EQ(status->type_Attr()->attr("names"), names);
  // Three copies enqueued by the test plus two that the reactor defined make 5.
  EXPECT_EQ(status->attributeQ().count(), 5u);
  Kyn::Ptr<KynAttr const> const max = length->type_Attr()->attr("max");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->id(), 3);
  EXPECT_EQ(max->keyType(), nullptr);
  EXPECT_EQ(reactor->declaredType("Shop::Length")->attributes.size(), 2u);
  // The lookup takes the full qualified name; the short name of a nested type finds nothing.
  EXPECT_EQ(reactor->declaredType("Length"), nullptr);
}

// With no handleType call there is no enclosing scope to take a path from, so the record is filed
// under the type's own name and has no base.
TEST(IntrospectionReactorTest, AttributesOfAnUndeclaredTypeAreRecordedUnderIt) {
  Kyn::Ptr<IntrospectionReactor> const reactor = Kyn::make<IntrospectionReactor>();
  Kyn::Ptr<KynType> const loose = newType("Loose");
  reactor->defNoninstantiatingAttr(loose, "flag", Kyn::Builtin<bool>::_fwkType(), nullptr, {}, 0,
                                   2);
  ASSERT_EQ(reactor->declaredTypes().size(), 1u);
  EXPECT_EQ(reactor->declaredTypes()[0].qualifiedName, "Loose");
  EXPECT_EQ(reactor->declaredTypes()[0].base, nullptr);
}

TEST(IntrospectionReactorTest, UnbalancedScopesAreRefused) {
  Kyn::Ptr<IntrospectionReactor> const reactor = Kyn::make<IntrospectionReactor>();
  // Nothing has been opened yet, so there is no scope or attribute context to leave.
  EXPECT_THROW(reactor->handleScopeExit(), Kyn::RangeException);
  EXPECT_THROW(reactor->handleAttrContextExit(), Kyn::RangeException);
  EXPECT_THROW(reactor->handleNameSpace(""), Kyn::RangeException);
  EXPECT_THROW(reactor->handleNameSpace(nullptr), Kyn::RangeException);
  EXPECT_THROW(reactor->handleType(nullptr, nullptr), Kyn::RangeException);
  EXPECT_THROW(reactor->handleAttr(nullptr), Kyn::RangeException);
  EXPECT_THROW(reactor->defNoninstantiatingAttr(nullptr, "x", nullptr, nullptr, {}, 0, 2),
               Kyn::RangeException);

  // The same reactor is used on purpose: had one of the refused calls above left a scope open, the
  // final count would not be 0.
  Kyn::Ptr<KynType> const type = newType("Open");
  reactor->handleType(type, nullptr);
  // The attribute goes into the type's set directly and is then reported with handleAttr, because
  // that call leaves the context open, which the refusal below needs.
  Kyn::Ptr<KynAttr> const attr =
      type->type_Attr()->attrIs("a", Kyn::Builtin<bool>::_fwkType(), nullptr, {}, 2);
  reactor->handleAttr(attr);
  EXPECT_THROW(reactor->handleScopeExit(), Kyn::RangeException);  // the attribute is open
  reactor->handleAttrContextExit();
  // This exit succeeds because the refused one left the scope open.
  reactor->handleScopeExit();
  EXPECT_EQ(reactor->openScopes(), 0u);
}

}  // namespace
