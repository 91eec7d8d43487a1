// Child entities of Config and StreamingStatus: making, setting, replacing and removing a
// child, its parent link and attribute id, and children that outlive their parent.
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tests/model/Recorders.h>

namespace {

using Fixture::Log;
using Kyn::Name;
using Kyn::Ptr;

struct ServiceAclTypeVrfMaps {
  using Parent = Vorn::Config;
  using Recorder = Fixture::ConfigRecorder;
  static constexpr Kyn::AttributeId id = 273;
  static constexpr char const* event = "serviceAclTypeVrfMap";
  static auto is(Parent& p, Name const& n) { return p.serviceAclTypeVrfMapIs(n); }
  static auto del(Parent& p) { return p.serviceAclTypeVrfMapDel(); }
  static auto make(Parent& p, Name const& n) { return p.newServiceAclTypeVrfMap(n); }
  static auto read(Parent const& p) { return p.serviceAclTypeVrfMap(); }
};

struct AclStatusServices {
  using Parent = Vorn::StreamingStatus;
  using Recorder = Fixture::StreamingStatusRecorder;
  static constexpr Kyn::AttributeId id = 259;
  static constexpr char const* event = "aclStatusService";
  static auto is(Parent& p, Name const& n) { return p.aclStatusServiceIs(n); }
  static auto del(Parent& p) { return p.aclStatusServiceDel(); }
  static auto make(Parent& p, Name const& n) { return p.newAclStatusService(n); }
  static auto read(Parent const& p) { return p.aclStatusService(); }
};

template <class F>
class ChildTest : public ::testing::Test {
 protected:
  std::string heard(char const* tag) const { return std::string(tag) + " " + F::event; }

  Log log;
  Ptr<typename F::Parent> parent = Kyn::make<typename F::Parent>("parent");
  Ptr<typename F::Recorder> const a = Fixture::recorder<typename F::Recorder>(&log, "a", *parent);
};

using Families = ::testing::Types<ServiceAclTypeVrfMaps, AclStatusServices>;
TYPED_TEST_SUITE(ChildTest, Families);

TYPED_TEST(ChildTest, FirstChildIsMadeStoredAndAnnounced) {
  using F = TypeParam;
  std::vector<bool> storedWhenHeard;
  this->a->hook = [&](std::string const&) {
    storedWhenHeard.push_back(F::read(*this->parent) != nullptr);
  };
  auto const child = F::is(*this->parent, "a");
  EXPECT_EQ(child->name(), "a");
  EXPECT_EQ(child->parent().ptr(), this->parent.ptr());
  EXPECT_EQ(child->parentAttrId(), F::id);
  EXPECT_EQ(child->fullName(), "/parent/a");
  EXPECT_EQ(this->parent->changeCounter(), 1u);
  EXPECT_EQ(this->log, (Log{this->heard("a")}));
  EXPECT_EQ(storedWhenHeard, std::vector<bool>{true});
  std::uint32_t const reads = this->parent->readCounter();
  EXPECT_EQ(F::read(*this->parent), child);
  EXPECT_EQ(this->parent->readCounter(), reads + 1);
}

TYPED_TEST(ChildTest, SameNameGivesTheSameChildCountedButNotAnnounced) {
  using F = TypeParam;
  auto const first = F::is(*this->parent, "a");
  auto const again = F::is(*this->parent, Name("a"));
  EXPECT_EQ(again.ptr(), first.ptr());
  EXPECT_EQ(this->parent->changeCounter(), 2u);
  EXPECT_EQ(this->log, (Log{this->heard("a")}));
}

TYPED_TEST(ChildTest, AnotherNameReplacesTheChildAndDetachesTheOld) {
  using F = TypeParam;
  Ptr<Kyn::Entity> const old = F::is(*this->parent, "a");
  Kyn::Entity const* parentOfOldWhenHeard = this->parent.ptr();
  this->a->hook = [&](std::string const&) { parentOfOldWhenHeard = old->parent().ptr(); };
  auto const fresh = F::is(*this->parent, "b");
  EXPECT_EQ(fresh->name(), "b");
  EXPECT_EQ(fresh->parent().ptr(), this->parent.ptr());
  EXPECT_EQ(old->parent(), nullptr);
  EXPECT_EQ(parentOfOldWhenHeard, nullptr);
  EXPECT_EQ(old->references(), 1u);  // the parent let it go
  EXPECT_EQ(F::read(*this->parent), fresh);
  EXPECT_EQ(this->parent->changeCounter(), 3u);
  EXPECT_EQ(this->log, (Log{this->heard("a"), this->heard("a")}));
}

TYPED_TEST(ChildTest, RemovalDetachesAndHandsTheChildOver) {
  using F = TypeParam;
  F::is(*this->parent, "b");
  auto const removed = F::del(*this->parent);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->name(), "b");
  EXPECT_EQ(removed->parent(), nullptr);
  EXPECT_EQ(removed->references(), 1u);
  EXPECT_EQ(F::read(*this->parent), nullptr);
  EXPECT_EQ(this->parent->changeCounter(), 2u);
  EXPECT_EQ(this->log, (Log{this->heard("a"), this->heard("a")}));

  EXPECT_EQ(F::del(*this->parent), nullptr);  // nothing left: nothing happens
  EXPECT_EQ(this->parent->changeCounter(), 2u);
  EXPECT_EQ(this->log.size(), 2u);
}

TYPED_TEST(ChildTest, NewChildKnowsItsParentButIsNotStored) {
  using F = TypeParam;
  auto const stored = F::is(*this->parent, "a");
  auto const loose = F::make(*this->parent, "c");
  EXPECT_EQ(loose->parent().ptr(), this->parent.ptr());
  EXPECT_EQ(loose->parentAttrId(), F::id);
  EXPECT_EQ(F::read(*this->parent), stored);
  EXPECT_EQ(this->parent->changeCounter(), 1u);
  EXPECT_EQ(this->log.size(), 1u);
}

TYPED_TEST(ChildTest, ThrowingHandlerIsToldTheChildsId) {
  using F = TypeParam;
  auto const b = Fixture::recorder<typename F::Recorder>(&this->log, "b", *this->parent);
  this->a->hook = [](std::string const& event) {
    if (event == F::event) {
      throw std::runtime_error("a refuses");
    }
  };
  F::is(*this->parent, "a");
  EXPECT_EQ(this->log,
            (Log{this->heard("a"), "a exception " + std::to_string(F::id), this->heard("b")}));
}

TYPED_TEST(ChildTest, ChildrenOutlivingTheirParentForgetIt) {
  using F = TypeParam;
  Ptr<Kyn::Entity> const stored = F::is(*this->parent, "a");
  Ptr<Kyn::Entity> const loose = F::make(*this->parent, "c");
  this->log.clear();
  this->parent = nullptr;
  EXPECT_EQ(this->log, (Log{"a zeroReferences", this->heard("a")}));
  EXPECT_EQ(stored->parent(), nullptr);
  EXPECT_EQ(loose->parent(), nullptr);  // made by the parent, never stored by it
  EXPECT_EQ(loose->fullName(), "/c");
}

// A child type whose constructor refuses one name, and a parent that holds one.
class Fragile : public Kyn::Entity {
 public:
  explicit Fragile(Name name) : Entity(std::move(name)) {
    if (this->name() == "refused") {
      throw std::runtime_error("refused");
    }
  }
};

#define FIXTURE_HOLDER_ATTRIBUTES(ROW) ROW(Child, 258, part, Part, Fragile, void, nullptr)

class Holder : public Kyn::Entity {
  KYN_ENTITY(Holder, FIXTURE_HOLDER_ATTRIBUTES)
};

KYN_ENTITY_DEFINITIONS(Holder)
KYN_RECORDED_ENTITY_TYPE(Holder, "Fixture::ChildrenTest::Holder")

class HolderRecorder : public Fixture::Recording<Holder::Notifiee> {
 public:
  using Recording::Recording;
  void onPart() override { record("part"); }
};

TEST(ChildConstructionTest, FailedReplacementLeavesTheOldChildStoredAndAttached) {
  Log log;
  Ptr<Holder> const holder = Kyn::make<Holder>("holder");
  auto const r = Fixture::recorder<HolderRecorder>(&log, "r", *holder);
  Ptr<Fragile> const kept = holder->partIs("kept");
  EXPECT_THROW(holder->partIs("refused"), std::runtime_error);
  EXPECT_EQ(holder->part(), kept);
  EXPECT_EQ(kept->parent().ptr(), holder.ptr());
  EXPECT_EQ(holder->changeCounter(), 1u);
  EXPECT_EQ(log, (Log{"r part"}));

  EXPECT_THROW(holder->newPart("refused"), std::runtime_error);
  EXPECT_EQ(holder->changeCounter(), 1u);
  EXPECT_EQ(kept->references(), 2u);
}

TEST(ChildConstructionTest, FailedFirstChildLeavesNone) {
  Ptr<Holder> const holder = Kyn::make<Holder>("holder");
  EXPECT_THROW(holder->partIs("refused"), std::runtime_error);
  EXPECT_EQ(holder->part(), nullptr);
  EXPECT_EQ(holder->changeCounter(), 0u);
}

}  // namespace
