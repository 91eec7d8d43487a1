// The two entities of one flag each, PlatformStatus and Hardware::Platform, and with them
// what every entity shares: a new entity's state, the plain mutator, reads, names, the
// zero-references pass and an end that tells no reactor.
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/PlatformStatus.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tests/model/Recorders.h>
#include <tests/model/Scalars.h>

namespace {

using Fixture::Log;
using Kyn::Ptr;

// Binds the typed tests to one entity: its type, its recorder and static calls that read and write
// its single flag. `name` must be spelled as in the entity's attribute table, because the recorder
// logs that spelling and `attributeString` is compared with it.
struct PlatformStatusFlag {
  using Entity = Vorn::PlatformStatus;
  using Recorder = Fixture::PlatformStatusRecorder;
  static constexpr char const* name = "featureActivated";
  static bool read(Entity const& e) { return e.featureActivated(); }
  static void write(Entity& e, bool v) { e.featureActivatedIs(v); }
};

struct HardwarePlatformFlag {
  using Entity = Vorn::Hardware::Platform;
  using Recorder = Fixture::HardwarePlatformRecorder;
  static constexpr char const* name = "runnable";
  static bool read(Entity const& e) { return e.runnable(); }
  static void write(Entity& e, bool v) { e.runnableIs(v); }
};

// Runs each test body once per flag struct. GoogleTest builds a new fixture object for every test,
// so each starts with an empty log and an untouched entity.
template <class Flag>
class FlagEntityTest : public ::testing::Test {
 protected:
  using Entity = typename Flag::Entity;
  using Recorder = typename Flag::Recorder;

  // Attaches weakly, the default of `attach`, so the recorder adds no reference to the entity.
  Ptr<Recorder> recorder(std::string tag) {
    return Fixture::recorder<Recorder>(&log, std::move(tag), *entity);
  }
  // Builds the text a recorder logs for the flag, such as "a runnable" for tag "a".
  std::string event(char const* tag) const { return std::string(tag) + " " + Flag::name; }

  // Declared before the entity, so it is destroyed after it, and a handler called during the
  // entity's end still has a log to write to.
  Log log;
  Ptr<Entity> entity = Kyn::make<Entity>("flagged");
};

using Flags = ::testing::Types<PlatformStatusFlag, HardwarePlatformFlag>;
TYPED_TEST_SUITE(FlagEntityTest, Flags);

TYPED_TEST(FlagEntityTest, NewEntityHoldsTheDefault) {
  auto const& e = *this->entity;
  EXPECT_EQ(e.name(), "flagged");
  EXPECT_EQ(e.changeCounter(), 0u);
  // Must stay ahead of the flag read at the end of this test, since that read raises the counter.
  EXPECT_EQ(e.readCounter(), 0u);
  EXPECT_EQ(e.parent(), nullptr);
  EXPECT_EQ(e.notifieeList().count(), 0u);
  EXPECT_EQ(e.notifieeList().version(), 0u);
  EXPECT_TRUE(e.kynHasAttrLogInterface());
  EXPECT_FALSE(TypeParam::read(e));
}

TYPED_TEST(FlagEntityTest, ScalarRowHolds) {
  using E = typename TypeParam::Entity;
  // The default is false, so `other` is itself the value to write and to expect: false for the
  // default, true for the other value.
  Fixture::ScalarRow<E> const r{258, TypeParam::name,
                                [](E& e, bool other) { TypeParam::write(e, other); },
                                [](E const& e, bool other) { return TypeParam::read(e) == other; }};
  Fixture::checkScalar<E, typename TypeParam::Recorder>(r);
}

TYPED_TEST(FlagEntityTest, EachReactorHearsOneChangeOnce) {
  auto const a = this->recorder("a");
  auto const b = this->recorder("b");
  // Writing the value already held is no change, so neither recorder is called.
  TypeParam::write(*this->entity, false);
  EXPECT_TRUE(this->log.empty());
  TypeParam::write(*this->entity, true);
  TypeParam::write(*this->entity, true);
  EXPECT_EQ(this->entity->changeCounter(), 1u);
  EXPECT_EQ(this->log, (Log{this->event("a"), this->event("b")}));
  TypeParam::write(*this->entity, false);
  EXPECT_EQ(this->entity->changeCounter(), 2u);
  // Two changes heard by two recorders make four entries; the repeated write of true added none.
  EXPECT_EQ(this->log.size(), 4u);
}

TYPED_TEST(FlagEntityTest, ReadsCountWithoutChanging) {
  TypeParam::read(*this->entity);
  TypeParam::read(*this->entity);
  EXPECT_EQ(this->entity->readCounter(), 2u);
  EXPECT_EQ(this->entity->changeCounter(), 0u);
  TypeParam::write(*this->entity, true);
  EXPECT_EQ(this->entity->readCounter(), 2u);
}

// The flag is id 258 in both entities. The ids on either side, 257 and 259, give an empty string,
// while 154 and 2 are answered by the base.
TYPED_TEST(FlagEntityTest, NamesItsAttributeAndLeavesOtherIdsToTheBase) {
  EXPECT_EQ(this->entity->attributeString(258), TypeParam::name);
  EXPECT_EQ(this->entity->attributeString(259), "");
  EXPECT_EQ(this->entity->attributeString(257), "");
  EXPECT_EQ(this->entity->attributeString(154), "kynHasAttrLogInterface");
  EXPECT_EQ(this->entity->attributeString(2), "name");  // of the entity base
}

TYPED_TEST(FlagEntityTest, ZeroReferencesPassIgnoresItsArgument) {
  this->entity->zeroReferencesIs(true);  // nobody to tell
  auto const a = this->recorder("a");
  // The hook gets the event without its tag. It throws only for "zeroReferences", so the exception
  // handler, which runs the same hook with "exception 5", returns normally.
  a->hook = [](std::string const& event) {
    if (event == "zeroReferences") {
      throw std::runtime_error("no");
    }
  };
  this->entity->zeroReferencesIs(true);
  this->entity->zeroReferencesIs(false);
  EXPECT_EQ(this->log,
            (Log{"a zeroReferences", "a exception 5", "a zeroReferences", "a exception 5"}));
  EXPECT_EQ(this->entity->changeCounter(), 0u);
  EXPECT_EQ(this->entity->readCounter(), 0u);
}

TYPED_TEST(FlagEntityTest, EndingEntityTellsNoReactorAndLeavesNoneBound) {
  Ptr<typename TypeParam::Recorder> const a =
      Kyn::make<typename TypeParam::Recorder>(&this->log, "a");
  {
    // A local object ends with its scope and not through its reference count, so no
    // "zeroReferences" is logged. The recorder is made by hand because the fixture's helper would
    // attach it to the fixture's entity.
    typename TypeParam::Entity local("local");
    Fixture::attach(*a, local, false);
    TypeParam::write(local, true);
  }
  EXPECT_EQ(this->log, (Log{this->event("a")}));
  EXPECT_EQ(a->notifier(), nullptr);
}

}  // namespace
