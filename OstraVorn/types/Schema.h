// How the schema classes each attribute. Every attribute is declared with two flag words
// and an introspection number chosen by its class; the class follows from the kind of the
// attribute in its table.
#pragma once

#include <OstraVorn/framework/BoundedInteger.h>
#include <OstraVorn/framework/KynAttr.h>
#include <OstraVorn/framework/Record.h>

#include <cstdint>
#include <string_view>

namespace Vorn::schema {

// clang-format off
//  class               first word   second word  introspection
#define VORN_ATTRIBUTE_CLASSES(ROW)                               \
  ROW(enumerator,         0x00020001u, 0x40200400u, 0)            \
  ROW(constant,           0x00220001u, 0x40000410u, 0)            \
  ROW(writableValueField, 0x0022010Fu, 0x00000400u, 2)            \
  ROW(readOnlyField,      0x00220109u, 0x40000400u, 2)            \
  ROW(recordField,        0x00220107u, 0x00000400u, 2)            \
  ROW(logInterfaceFlag,   0x00022001u, 0x00000400u, 8)            \
  ROW(entityAttribute,    0x00220143u, 0x01000400u, 2)            \
  ROW(map,                0x01A20143u, 0x01000400u, 2)            \
  ROW(view,               0x01A20043u, 0x00000400u, 0)            \
  ROW(keyedCollection,    0x01A20143u, 0x01000400u, 0)            \
  ROW(childEntity,        0x08220143u, 0x11000400u, 0)
// clang-format on

struct AttributeClass {
  Kyn::KynAttr::AttrFlags flags{};
  Kyn::KynAttr::KynAttrIntrospectionFlags introspection = 0;
};

#define VORN_ATTRIBUTE_CLASS(name, first, second, introspection_)                                  \
  inline constexpr AttributeClass name{{first, second}, introspection_};
VORN_ATTRIBUTE_CLASSES(VORN_ATTRIBUTE_CLASS)
#undef VORN_ATTRIBUTE_CLASS

// What the registry is told of a keyed collection and of a child entity.
inline constexpr std::uint32_t keyedCollectionMode = 34;
inline constexpr std::uint32_t childEntityMode = 2;
// Every entity is made from its name.
inline constexpr std::string_view entityConstructorArgument = "name";

template <class A>
constexpr AttributeClass const& classOf() {
  switch (A::kind) {
    case Kyn::AttrKind::plain:
      return entityAttribute;
    case Kyn::AttrKind::collection:
      return keyedCollection;
    case Kyn::AttrKind::map:
      return map;
    case Kyn::AttrKind::view:
      return view;
    case Kyn::AttrKind::constant:
      return constant;
    case Kyn::AttrKind::child:
      return childEntity;
  }
  return entityAttribute;
}

template <class F>
constexpr AttributeClass const& fieldClassOf() {
  if constexpr (requires { F::isConstant; }) {  // a bounded integer's number or constant
    if constexpr (F::isConstant) {
      return constant;
    } else {
      return F::isWritable ? writableValueField : readOnlyField;
    }
  } else {
    return F::kind == Kyn::FieldKind::writable ? recordField : readOnlyField;
  }
}

// The name of a record's key field: the field that keys a collection of such records.
template <class R>
constexpr std::string_view keyFieldOf() {
  std::string_view key;
  R::forEachField([&key]<class F>(F) {
    if (F::kind == Kyn::FieldKind::key) {
      key = F::text;
    }
  });
  return key;
}

}  // namespace Vorn::schema
