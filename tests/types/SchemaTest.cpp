// The declared schema against the one written out by hand: the types in order in their
// namespaces, their kinds and constructor arguments, and every attribute with its id,
// name, type, key type, flag words and introspection number, both as the introspection
// reactor recorded them and as a host finds them through the registry.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/IntrospectionReactor.h>
#include <OstraVorn/framework/KynType.h>

#include <gtest/gtest.h>

#include <string>
#include <tests/types/ExpectedSchema.h>
#include <vector>

namespace {

using Expected::Kind;
using Kyn::KynAttr;
using Kyn::KynType;

// A null descriptor becomes the text "(none)", so a missing type or key can be compared as a
// string and shows up readably in a failure.
std::string nameOf(KynType const* type) {
  return type != nullptr ? std::string(type->qualifiedName().view()) : "(none)";
}

// A missing name is recorded as a non-fatal failure and null is still returned, so a caller that
// dereferences the result has to assert on it first.
KynType const* registered(char const* qualifiedName) {
  KynType const* const type = KynType::typeNode(Kyn::Name(qualifiedName));
  EXPECT_NE(type, nullptr) << qualifiedName << " is not in the registry";
  return type;
}

// Walks the descriptor's own queue from front to back and returns borrowed pointers. The tests
// rely on both the order and the identity of these objects, so nothing is sorted or copied here.
std::vector<KynAttr const*> queued(KynType const& type) {
  std::vector<KynAttr const*> attributes;
  for (KynType::AttributeQ::IteratorConst at(&type.attributeQ()); at; at.advance()) {
    attributes.push_back(at.ptr());
  }
  return attributes;
}

// An entity's attributes begin with a copy of each of the entity base's.
std::vector<KynAttr const*> inheritedAttributes() { return queued(*Kyn::Entity::_fwkType()); }

std::vector<std::string> names(std::vector<KynAttr const*> const& attributes) {
  std::vector<std::string> result;
  for (KynAttr const* attr : attributes) {
    result.emplace_back(attr->name().view());
  }
  return result;
}

// Every attribute name of the type in declaration order, inherited ones included.
std::vector<std::string> expectedNames(Expected::Type const& type) {
  std::vector<std::string> result;
  // An entity's queue has three sections: the base's attributes, the one described by
  // hasAttrLogInterface, then the declared ones. Value and enumeration types have the declared
  // section alone.
  if (type.kind == Kind::entity) {
    result = names(inheritedAttributes());
    result.emplace_back(Expected::hasAttrLogInterface.name);
  }
  for (Expected::Attribute const& attr : type.attributes) {
    result.emplace_back(attr.name);
  }
  return result;
}

// Checks one attribute against its expected row with non-fatal expectations, so a single run
// reports every field that differs. The owner is passed in because the expected row does not hold
// it.
void expectAttribute(KynAttr const& attr, Expected::Attribute const& want, KynType const* owner) {
  SCOPED_TRACE(want.name);
  EXPECT_EQ(attr.name().view(), want.name);
  EXPECT_EQ(attr.id(), want.id);
  EXPECT_EQ(attr.ownerType(), owner);
  EXPECT_EQ(nameOf(attr.type()), want.type);
  // Equal names are not enough: the attribute must point at the very descriptor the registry
  // returns, so a second descriptor of the same name fails here.
  EXPECT_EQ(attr.type(), KynType::typeNode(Kyn::Name(want.type)));
  // A row without a key expects "(none)", which is what nameOf makes of a null key type.
  EXPECT_EQ(nameOf(attr.keyType()), want.key != nullptr ? want.key : "(none)");
  EXPECT_EQ(attr.flags().first, want.kind->first) << want.kind->name;
  EXPECT_EQ(attr.flags().second, want.kind->second) << want.kind->name;
  EXPECT_EQ(attr.introspectionFlags(), want.kind->introspection) << want.kind->name;
  // The mode follows from which kind object the row points at, compared by address. A row pointing
  // at Expected::child expects childMode, and a copy of that object with equal contents would fall
  // through to 0.
  std::uint32_t const mode = want.kind == &Expected::collection ? Expected::collectionMode
                             : want.kind == &Expected::child    ? Expected::childMode
                                                                : 0;
  EXPECT_EQ(attr.mode(), mode);
}

TEST(SchemaTest, TypesAreDeclaredInOrderInTheirNamespaces) {
  Kyn::Ptr<Kyn::IntrospectionReactor> const reactor = Kyn::IntrospectionReactor::global();
  // The whole list is compared, so a third namespace, a repeated one or the reverse order fails.
  EXPECT_EQ(std::vector<Kyn::String8>(reactor->nameSpaces().begin(), reactor->nameSpaces().end()),
            (std::vector<Kyn::String8>{"Vorn", "Vorn::Hardware"}));
  // Nothing may be left open once the declarations are done.
  EXPECT_EQ(reactor->openScopes(), 0u);
  EXPECT_EQ(reactor->openAttrContexts(), 0u);

  std::vector<std::string> declared;
  for (Kyn::IntrospectionReactor::DeclaredType const& type : reactor->declaredTypes()) {
    declared.emplace_back(type.qualifiedName.view());
  }
  std::vector<std::string> wanted;
  for (Expected::Type const& type : Expected::schema) {
    wanted.emplace_back(type.qualifiedName);
  }
  // Compares the complete lists, so a missing, additional, repeated or reordered type fails and
  // ends the test before the details are looked at.
  ASSERT_EQ(declared, wanted);

  for (Kyn::IntrospectionReactor::DeclaredType const& type : reactor->declaredTypes()) {
    SCOPED_TRACE(type.qualifiedName.view());
    Expected::Type const* const want = Expected::typeNamed(type.qualifiedName.view());
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(type.type, registered(want->qualifiedName));
    EXPECT_EQ(type.type->name().view(), want->shortName);
    // Only entities have a base descriptor; value and enumeration types must record null.
    EXPECT_EQ(type.base, want->kind == Kind::entity ? Kyn::Entity::_fwkType() : nullptr);
  }
}

TEST(SchemaTest, EveryTypeHasItsKindsConstructorArgumentsAndValueAttribute) {
  using Flags = KynType::KynTypeFlags;
  for (Expected::Type const& want : Expected::schema) {
    SCOPED_TRACE(want.qualifiedName);
    KynType const* const type = registered(want.qualifiedName);
    // Needed before the dereferences below, since registered() only notes the failure. It ends the
    // whole test, so later schema types go unchecked.
    ASSERT_NE(type, nullptr);
    // Every other bit stays as the descriptor's constructor left it: clear.
    std::uint64_t kinds = Flags::hasGenericIfSupportBit;
    // An enumeration also counts as a value: it expects the generic, value and enum bits together,
    // while an entity expects just the generic and entity bits.
    kinds |= want.kind == Kind::entity ? Flags::isEntityBit : Flags::isValueBit;
    kinds |= want.kind == Kind::enumeration ? Flags::isEnumTypeBit : 0;
    EXPECT_EQ(type->typeFlags().word(), kinds);

    // Names and types are kept by the descriptor as two parallel lists. Comparing both in order
    // also proves that each name is paired with its own type.
    std::vector<std::string> argumentNames;
    std::vector<std::string> argumentTypes;
    for (Kyn::Name const& name : type->constructorArgNames()) {
      argumentNames.emplace_back(name.view());
    }
    for (Kyn::Name const& text : type->constructorArgTypes()) {
      argumentTypes.emplace_back(text.view());
    }
    std::vector<std::string> wantedNames;
    std::vector<std::string> wantedTypes;
    for (Expected::Argument const& argument : want.arguments) {
      wantedNames.emplace_back(argument.name);
      wantedTypes.emplace_back(argument.type);
    }
    EXPECT_EQ(argumentNames, wantedNames);
    EXPECT_EQ(argumentTypes, wantedTypes);

    // The descriptor's shortcut must be the same object that its attribute set holds under
    // "value". A type without such an attribute must answer null.
    if (want.hasValueAttribute) {
      Kyn::Ptr<KynAttr const> const value = type->type_Attr()->attr(Kyn::Name("value"));
      ASSERT_TRUE(value);
      EXPECT_EQ(type->valAttr(), value.ptr());
    } else {
      EXPECT_EQ(type->valAttr(), nullptr);
    }
  }
}

// The reactor's record and the descriptor's own queue hold the same attributes, in
// declaration order, each also found by name in the type's attribute set.
TEST(SchemaTest, AttributesReadBackInDeclarationOrder) {
  Kyn::Ptr<Kyn::IntrospectionReactor> const reactor = Kyn::IntrospectionReactor::global();
  std::vector<KynAttr const*> const base = inheritedAttributes();
  for (Expected::Type const& want : Expected::schema) {
    SCOPED_TRACE(want.qualifiedName);
    KynType const* const type = registered(want.qualifiedName);
    Kyn::IntrospectionReactor::DeclaredType const* const declared =
        reactor->declaredType(want.qualifiedName);
    ASSERT_NE(type, nullptr);
    ASSERT_NE(declared, nullptr);

    std::vector<KynAttr const*> const attributes = queued(*type);
    // This must be fatal: it fixes the length and order of the queue, and the indexing below has
    // no bounds check of its own.
    ASSERT_EQ(names(attributes), expectedNames(want));
    std::vector<KynAttr const*> recorded;
    for (Kyn::Ptr<KynAttr const> const& attr : declared->attributes) {
      recorded.push_back(attr.ptr());
    }
    // Compares pointers, so the reactor must have recorded the same objects, not equal copies.
    EXPECT_EQ(recorded, attributes);

    // One cursor runs through all sections of the queue. With n base attributes, an entity's
    // copies sit at 0 to n-1, the log interface attribute at n and the declared ones from n+1; for
    // other kinds the declared ones start at 0.
    std::size_t at = 0;
    if (want.kind == Kind::entity) {
      for (KynAttr const* inherited : base) {
        KynAttr const& copy = *attributes[at++];
        SCOPED_TRACE(copy.name().view());
        // The copy has to be a separate object because its owner is the derived type, while the
        // original still belongs to the entity base. Id, types and flags carry over unchanged.
        EXPECT_NE(&copy, inherited);
        EXPECT_EQ(copy.ownerType(), type);
        EXPECT_EQ(copy.id(), inherited->id());
        EXPECT_LT(copy.id(), 258);
        EXPECT_EQ(copy.type(), inherited->type());
        EXPECT_EQ(copy.keyType(), inherited->keyType());
        EXPECT_EQ(copy.flags(), inherited->flags());
      }
      expectAttribute(*attributes[at++], Expected::hasAttrLogInterface, type);
    }
    for (Expected::Attribute const& attr : want.attributes) {
      expectAttribute(*attributes[at++], attr, type);
    }
    for (KynAttr const* attr : attributes) {
      // If two attributes shared a name, the lookup could return only one of them, and the other
      // would fail here.
      EXPECT_EQ(type->type_Attr()->attr(attr->name()).ptr(), attr) << attr->name().view();
    }
  }
}

// Declaring derived entities must leave the base untouched: its attributes keep their owner, and
// the log interface attribute appears in the derived types alone.
TEST(SchemaTest, EntityBaseKeepsItsOwnAttributes) {
  std::vector<KynAttr const*> const base = inheritedAttributes();
  // With an empty base, the loop below and the inherited checks of the previous test would pass
  // without testing anything.
  ASSERT_FALSE(base.empty());
  for (KynAttr const* attr : base) {
    EXPECT_EQ(attr->ownerType(), Kyn::Entity::_fwkType()) << attr->name().view();
  }
  EXPECT_FALSE(Kyn::Entity::_fwkType()->type_Attr()->attr(Kyn::Name("kynHasAttrLogInterface")));
}

TEST(SchemaTest, KeyedCollectionsKnowTheirKeyAndChildrenTheirConstructorArgument) {
  // A null keyField selects the child checks. keyAttribute is listed separately because a keyed
  // collection may have no counterpart in its owner: Status has a warning collection keyed by
  // letterCode, yet expects a null key attribute.
  struct Row {
    char const* type;
    char const* attribute;
    char const* keyField;  // null for a child entity
    // The owner's attribute of the key field's name, as the registration found it.
    char const* keyAttribute;
  };
  Row const rows[] = {
      {"Vorn::Config", "portConfig", "name", "name"},
      {"Vorn::Hardware::Status", "warning", "letterCode", nullptr},
      {"Vorn::Config", "serviceAclTypeVrfMap", nullptr, nullptr},
      {"Vorn::StreamingStatus", "aclStatusService", nullptr, nullptr},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(std::string(row.type) + "::" + row.attribute);
    KynType const* const owner = registered(row.type);
    ASSERT_NE(owner, nullptr);
    Kyn::Ptr<KynAttr const> const attr = owner->type_Attr()->attr(Kyn::Name(row.attribute));
    ASSERT_TRUE(attr);
    std::vector<Kyn::Name> const arguments(attr->constructorArgNames().begin(),
                                           attr->constructorArgNames().end());
    std::vector<Kyn::Name> const argumentTypes(attr->constructorArgTypes().begin(),
                                               attr->constructorArgTypes().end());
    // The two shapes exclude each other: a keyed collection has a key field and no constructor
    // arguments, while a child has an empty key field and exactly one argument, "name" of type
    // Kyn::Name.
    if (row.keyField != nullptr) {
      EXPECT_EQ(attr->keyField().view(), row.keyField);
      EXPECT_TRUE(arguments.empty());
      EXPECT_TRUE(argumentTypes.empty());
    } else {
      EXPECT_TRUE(attr->keyField().empty());
      EXPECT_EQ(arguments, std::vector<Kyn::Name>{"name"});
      EXPECT_EQ(argumentTypes, std::vector<Kyn::Name>{"Kyn::Name"});
    }
    KynAttr const* const keyAttribute =
        row.keyAttribute != nullptr ? owner->type_Attr()->attr(row.keyAttribute).ptr() : nullptr;
    EXPECT_EQ(attr->keyAttr(), keyAttribute);
  }
  // The key lookup is made among the owner's attributes, so Config's key attribute is its
  // inherited name, not the record's key field.
  KynType const* const config = registered("Vorn::Config");
  ASSERT_NE(config, nullptr);
  KynAttr const* const key = config->type_Attr()->attr("portConfig")->keyAttr();
  ASSERT_NE(key, nullptr);
  // The owner is Config although the attribute came from the base, because inherited attributes
  // are copied per type. The id below 258 marks it as one of those copies.
  EXPECT_EQ(key->ownerType(), config);
  EXPECT_LT(key->id(), 258);
}

// The entity's own attributeString answers the same name for each declared id.
TEST(SchemaTest, EntitiesNameTheirAttributesByTheDeclaredIds) {
  for (Expected::Type const& want : Expected::schema) {
    // newEntity is called only for entity types, so value and enumeration types are passed over.
    if (want.kind != Kind::entity) {
      continue;
    }
    SCOPED_TRACE(want.qualifiedName);
    KynType const* const type = registered(want.qualifiedName);
    ASSERT_NE(type, nullptr);
    Kyn::Ptr<Kyn::Entity> const entity = type->newEntity(Kyn::Name("e"));
    // Only the ids declared by the type itself are asked for; the inherited and log interface
    // attributes are not covered here.
    for (Expected::Attribute const& attr : want.attributes) {
      EXPECT_EQ(entity->attributeString(attr.id).view(), attr.name) << attr.id;
    }
  }
}

}  // namespace
