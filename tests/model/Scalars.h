// One table row per scalar attribute of an entity, and the check that every row passes:
// default, no change for an equal value, one count and one pass for a new one, the id that
// a throwing handler is told, the reader's count and the attribute's name.
#pragma once

#include <OstraVorn/framework/Ptr.h>

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <stdexcept>
#include <string>
#include <tests/model/Recorders.h>

namespace Fixture {

template <class V>
bool same(V const& a, V const& b) {
  if constexpr (std::equality_comparable<V>) {
    return a == b;
  } else {
    return a.value() == b.value();
  }
}

template <class E>
struct ScalarRow {
  Kyn::AttributeId id;
  std::string name;
  std::function<void(E&, bool other)> set;          // the default, or the other value
  std::function<bool(E const&, bool other)> holds;  // reads once
};

// The attribute with its mutator, reader, default and some other value.
template <class E, class V>
ScalarRow<E> row(Kyn::AttributeId id, std::string name, void (E::*set)(V const&),
                 V (E::*get)() const, V byDefault, V other) {
  return {id, std::move(name), [=](E& e, bool toOther) { (e.*set)(toOther ? other : byDefault); },
          [=](E const& e, bool isOther) { return same((e.*get)(), isOther ? other : byDefault); }};
}

template <class E, class Recorder>
void checkScalar(ScalarRow<E> const& r) {
  SCOPED_TRACE(r.name);
  Log log;
  Kyn::Ptr<E> const entity = Kyn::make<E>("entity");
  Kyn::Ptr<Recorder> const a = recorder<Recorder>(&log, "a", *entity);
  Kyn::Ptr<Recorder> const b = recorder<Recorder>(&log, "b", *entity);
  a->hook = [&r](std::string const& event) {
    if (event == r.name) {
      throw std::runtime_error("a refuses");
    }
  };

  EXPECT_TRUE(r.holds(*entity, false));
  EXPECT_EQ(entity->readCounter(), 1u);
  r.set(*entity, false);
  EXPECT_EQ(entity->changeCounter(), 0u);
  EXPECT_TRUE(log.empty());

  r.set(*entity, true);
  EXPECT_EQ(entity->changeCounter(), 1u);
  EXPECT_EQ(log, (Log{"a " + r.name, "a exception " + std::to_string(r.id), "b " + r.name}));
  r.set(*entity, true);
  EXPECT_EQ(entity->changeCounter(), 1u);
  EXPECT_EQ(log.size(), 3u);

  EXPECT_TRUE(r.holds(*entity, true));
  EXPECT_EQ(entity->readCounter(), 2u);
  EXPECT_EQ(entity->attributeString(r.id), r.name.c_str());
}

}  // namespace Fixture
