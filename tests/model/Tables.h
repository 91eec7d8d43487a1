// The model's shape as its tables give it, for the tests that must not spell it out: how
// many attributes an entity has, its last id and the one past it, an attribute's id and
// place found by its name, and the same for a record's fields. A row added to a table
// moves these and nothing else, so a test that reads them keeps checking what it checked.
//
//   Tables::idOf<Vorn::Config>("mirrorDestIntf")      269
//   Tables::pastLastId<Vorn::Config>()                 one more than the table's last id
#pragma once

#include <OstraVorn/framework/EntityAttributes.h>

#include <cstddef>
#include <string_view>

namespace Tables {

template <class E>
constexpr std::size_t attributeCount() {
  std::size_t count = 0;
  E::forEachAttribute([&count](auto) { ++count; });
  return count;
}

template <class E>
constexpr Kyn::AttributeId lastId() {
  Kyn::AttributeId last = 0;
  E::forEachAttribute([&last]<class A>(A) { last = A::id; });
  return last;
}

// The first id that names none of the entity's own attributes.
template <class E>
constexpr Kyn::AttributeId pastLastId() {
  return lastId<E>() + 1;
}

// The id of the attribute of that name; 0, which no attribute has, for a name not in the
// table, so that a misspelt name fails the test rather than the build.
template <class E>
constexpr Kyn::AttributeId idOf(std::string_view name) {
  Kyn::AttributeId id = 0;
  E::forEachAttribute([&]<class A>(A) {
    if (A::text == name) {
      id = A::id;
    }
  });
  return id;
}

// The attribute's place in the table, from 0.
template <class E>
constexpr std::size_t placeOf(std::string_view name) {
  std::size_t place = 0;
  std::size_t at = 0;
  E::forEachAttribute([&]<class A>(A) {
    if (A::text == name) {
      place = at;
    }
    ++at;
  });
  return place;
}

template <class E>
constexpr std::size_t countOfKind(Kyn::AttrKind kind) {
  std::size_t count = 0;
  E::forEachAttribute([&]<class A>(A) { count += A::kind == kind ? 1 : 0; });
  return count;
}

template <class R>
constexpr std::size_t fieldCount() {
  std::size_t count = 0;
  R::forEachField([&count](auto) { ++count; });
  return count;
}

// The first field id past the record's table.
template <class R>
constexpr Kyn::AttributeId pastLastFieldId() {
  Kyn::AttributeId last = 0;
  R::forEachField([&last]<class F>(F) { last = F::id; });
  return last + 1;
}

}  // namespace Tables
