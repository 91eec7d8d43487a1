// The keyed collections of all three entities: insert or update, the removals by key, at
// an iterator and of all members, the keyed pass, creation, readers and iteration. The six
// collections share their code, so one typed suite runs over all of them.
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <tests/model/Recorders.h>
#include <utility>
#include <vector>

namespace {

using Fixture::Log;
using Interface::EthSpeed;
using Kyn::Ptr;
using Kyn::String8;
using Vorn::Config;
using Vorn::QueueLength;
using Vorn::StreamingStatus;
using Vorn::Hardware::Status;

String8 text(std::string const& s) { return String8(std::string_view(s)); }

// What the suite needs to know of one collection. value(i, 0) and value(i, 1) differ, and
// value(i, 0) differs from the default.
struct PortConfigs {
  using Entity = Config;
  using Recorder = Fixture::ConfigRecorder;
  using Table = Config::PortConfigTable;
  static constexpr Kyn::AttributeId id = 258;
  static constexpr char const* event = "portConfig";
  static String8 key(int i) { return text("Ethernet" + std::to_string(i)); }
  static std::string keyText(int i) { return "Ethernet" + std::to_string(i); }
  static Vorn::PortConfig value(int i, int variant) {
    Vorn::PortConfig p(key(i));
    p.highThresholdIs(variant + 1);
    return p;
  }
  static Vorn::PortConfig byDefault() { return {}; }
  static void set(Entity& e, int i, int v) { e.portConfigIs(value(i, v)); }
  static auto create(Entity& e, int i, int v) { return e.newPortConfig(value(i, v)); }
  static auto read(Entity const& e, int i) { return e.portConfig(key(i)); }
  static auto del(Entity& e, int i) { return e.portConfigDel(key(i)); }
  static auto delAt(Entity& e, Table::Iterator& at) { return e.portConfigDel(at); }
  static void delAll(Entity& e) { e.portConfigDelAll(); }
  static void notify(Entity& e, auto const& key) { e.portConfigNotify(key); }
  static Table const& table(Entity const& e) { return e.portConfig(); }
};

struct MirrorDestIntfs {
  using Entity = Config;
  using Recorder = Fixture::ConfigRecorder;
  using Table = Config::MirrorDestIntfTable;
  static constexpr Kyn::AttributeId id = 269;
  static constexpr char const* event = "mirrorDestIntf";
  static String8 key(int i) { return text("Port-Channel" + std::to_string(i)); }
  static std::string keyText(int i) { return "Port-Channel" + std::to_string(i); }
  static bool value(int, int variant) { return variant == 0; }
  static bool byDefault() { return false; }
  static void set(Entity& e, int i, int v) { e.mirrorDestIntfIs(key(i), value(i, v)); }
  static auto create(Entity& e, int i, int v) { return e.newMirrorDestIntf(key(i), value(i, v)); }
  static auto read(Entity const& e, int i) { return e.mirrorDestIntf(key(i)); }
  static auto del(Entity& e, int i) { return e.mirrorDestIntfDel(key(i)); }
  static auto delAt(Entity& e, Table::Iterator& at) { return e.mirrorDestIntfDel(at); }
  static void delAll(Entity& e) { e.mirrorDestIntfDelAll(); }
  static void notify(Entity& e, auto const& key) { e.mirrorDestIntfNotify(key); }
  static Table const& table(Entity const& e) { return e.mirrorDestIntf(); }
};

struct ClientHostnames {
  using Entity = StreamingStatus;
  using Recorder = Fixture::StreamingStatusRecorder;
  using Table = StreamingStatus::ClientHostnamesTable;
  static constexpr Kyn::AttributeId id = 258;
  static constexpr char const* event = "clientHostnames";
  static std::uint16_t key(int i) { return static_cast<std::uint16_t>(65535 - i); }
  static std::string keyText(int i) { return std::to_string(key(i)); }
  static String8 value(int i, int variant) {
    return text("host" + std::to_string(i) + "-" + std::to_string(variant));
  }
  static String8 byDefault() { return {}; }
  static void set(Entity& e, int i, int v) { e.clientHostnamesIs(key(i), value(i, v)); }
  static auto create(Entity& e, int i, int v) { return e.newClientHostnames(key(i), value(i, v)); }
  static auto read(Entity const& e, int i) { return e.clientHostnames(key(i)); }
  static auto del(Entity& e, int i) { return e.clientHostnamesDel(key(i)); }
  static auto delAt(Entity& e, Table::Iterator& at) { return e.clientHostnamesDel(at); }
  static void delAll(Entity& e) { e.clientHostnamesDelAll(); }
  static void notify(Entity& e, auto const& key) { e.clientHostnamesNotify(key); }
  static Table const& table(Entity const& e) { return e.clientHostnames(); }
};

struct MaxQueueLensPerSpeed {
  using Entity = Status;
  using Recorder = Fixture::HardwareStatusRecorder;
  using Table = Status::MaxQueueLenPerSpeedPrivateTable;
  static constexpr Kyn::AttributeId id = 263;
  static constexpr char const* event = "maxQueueLenPerSpeedPrivate";
  static EthSpeed key(int i) { return static_cast<EthSpeed>(i); }
  static std::string keyText(int i) { return std::to_string(i); }
  static QueueLength value(int i, int variant) { return {100 * i + variant + 1}; }
  static QueueLength byDefault() { return {}; }
  static void set(Entity& e, int i, int v) { e.maxQueueLenPerSpeedPrivateIs(key(i), value(i, v)); }
  static auto create(Entity& e, int i, int v) {
    return e.newMaxQueueLenPerSpeedPrivate(key(i), value(i, v));
  }
  static auto read(Entity const& e, int i) { return e.maxQueueLenPerSpeedPrivate(key(i)); }
  static auto del(Entity& e, int i) { return e.maxQueueLenPerSpeedPrivateDel(key(i)); }
  static auto delAt(Entity& e, Table::Iterator& at) { return e.maxQueueLenPerSpeedPrivateDel(at); }
  static void delAll(Entity& e) { e.maxQueueLenPerSpeedPrivateDelAll(); }
  static void notify(Entity& e, auto const& key) { e.maxQueueLenPerSpeedPrivateNotify(key); }
  static Table const& table(Entity const& e) { return e.maxQueueLenPerSpeedPrivate(); }
};

struct Warnings {
  using Entity = Status;
  using Recorder = Fixture::HardwareStatusRecorder;
  using Table = Status::WarningTable;
  static constexpr Kyn::AttributeId id = 265;
  static constexpr char const* event = "warning";
  static String8 key(int i) { return text(std::string(1, static_cast<char>('A' + i))); }
  static std::string keyText(int i) { return std::string(1, static_cast<char>('A' + i)); }
  static Vorn::Warning value(int i, int variant) {
    return Vorn::Warning(key(i), text("summary"), text("message " + std::to_string(variant)));
  }
  static Vorn::Warning byDefault() { return {}; }
  static void set(Entity& e, int i, int v) { e.warningIs(value(i, v)); }
  static auto create(Entity& e, int i, int v) { return e.newWarning(value(i, v)); }
  static auto read(Entity const& e, int i) { return e.warning(key(i)); }
  static auto del(Entity& e, int i) { return e.warningDel(key(i)); }
  static auto delAt(Entity& e, Table::Iterator& at) { return e.warningDel(at); }
  static void delAll(Entity& e) { e.warningDelAll(); }
  static void notify(Entity& e, auto const& key) { e.warningNotify(key); }
  static Table const& table(Entity const& e) { return e.warning(); }
};

struct VcnMacToSwNames {
  using Entity = Status;
  using Recorder = Fixture::HardwareStatusRecorder;
  using Table = Status::VcnMacToSwNameMapTable;
  static constexpr Kyn::AttributeId id = 281;
  static constexpr char const* event = "vcnMacToSwNameMap";
  static std::uint8_t key(int i) { return static_cast<std::uint8_t>(255 - i); }
  static std::string keyText(int i) { return std::to_string(key(i)); }
  static String8 value(int i, int variant) {
    return text("sw" + std::to_string(i) + "." + std::to_string(variant));
  }
  static String8 byDefault() { return {}; }
  static void set(Entity& e, int i, int v) { e.vcnMacToSwNameMapIs(key(i), value(i, v)); }
  static auto create(Entity& e, int i, int v) {
    return e.newVcnMacToSwNameMap(key(i), value(i, v));
  }
  static auto read(Entity const& e, int i) { return e.vcnMacToSwNameMap(key(i)); }
  static auto del(Entity& e, int i) { return e.vcnMacToSwNameMapDel(key(i)); }
  static auto delAt(Entity& e, Table::Iterator& at) { return e.vcnMacToSwNameMapDel(at); }
  static void delAll(Entity& e) { e.vcnMacToSwNameMapDelAll(); }
  static void notify(Entity& e, auto const& key) { e.vcnMacToSwNameMapNotify(key); }
  static Table const& table(Entity const& e) { return e.vcnMacToSwNameMap(); }
};

template <class C>
class CollectionTest : public ::testing::Test {
 protected:
  using Entity = typename C::Entity;
  using Recorder = typename C::Recorder;
  using Iterator = typename C::Table::Iterator;

  Ptr<Recorder> recorder(std::string tag) {
    return Fixture::recorder<Recorder>(&log, std::move(tag), *entity);
  }
  static std::string heard(char const* tag, int i) {
    return std::string(tag) + " " + C::event + " " + C::keyText(i);
  }
  // The member of key i, or null; counts one read.
  typename C::Table::Member* member(int i) const { return C::table(*entity)[C::key(i)]; }

  Log log;
  Ptr<Entity> entity = Kyn::make<Entity>("keyed");
};

using Collections = ::testing::Types<PortConfigs, MirrorDestIntfs, ClientHostnames,
                                     MaxQueueLensPerSpeed, Warnings, VcnMacToSwNames>;
TYPED_TEST_SUITE(CollectionTest, Collections);

TYPED_TEST(CollectionTest, NewKeyIsStoredCountedAndAnnounced) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  auto const b = this->recorder("b");
  C::set(*this->entity, 1, 0);
  EXPECT_EQ(this->entity->changeCounter(), 1u);
  EXPECT_EQ(this->log, (Log{this->heard("a", 1), this->heard("b", 1)}));
  EXPECT_EQ(C::read(*this->entity, 1), C::value(1, 0));
  EXPECT_EQ(C::table(*this->entity).size(), 1u);

  C::set(*this->entity, 1, 0);  // equal: nothing at all
  EXPECT_EQ(this->entity->changeCounter(), 1u);
  EXPECT_EQ(this->log.size(), 2u);
}

TYPED_TEST(CollectionTest, DifferentValueUpdatesTheSameMemberInPlace) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  C::set(*this->entity, 1, 0);
  Ptr<typename C::Table::Member> const held = this->member(1);
  std::uint32_t const version = C::table(*this->entity).version();
  C::set(*this->entity, 1, 1);
  EXPECT_EQ(this->member(1), held.ptr());
  EXPECT_EQ(held->value(), C::value(1, 1));
  EXPECT_EQ(C::table(*this->entity).version(), version);
  EXPECT_EQ(this->entity->changeCounter(), 2u);
  EXPECT_EQ(this->log, (Log{this->heard("a", 1), this->heard("a", 1)}));
}

TYPED_TEST(CollectionTest, HandlerSeesTheChangeAlreadyMade) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  std::vector<bool> storedWhenHeard;
  a->hook = [&](std::string const&) {
    storedWhenHeard.push_back(C::read(*this->entity, 1) == C::value(1, 0));
  };
  C::set(*this->entity, 1, 0);
  C::del(*this->entity, 1);
  EXPECT_EQ(storedWhenHeard, (std::vector<bool>{true, false}));
  EXPECT_EQ(C::read(*this->entity, 1), C::byDefault());
}

TYPED_TEST(CollectionTest, RemovalOfAnAbsentKeyGivesTheDefaultAndDoesNothing) {
  using C = TypeParam;
  C::set(*this->entity, 2, 0);
  auto const a = this->recorder("a");
  EXPECT_EQ(C::del(*this->entity, 1), C::byDefault());
  EXPECT_EQ(C::read(*this->entity, 1), C::byDefault());
  EXPECT_EQ(this->entity->changeCounter(), 1u);
  EXPECT_TRUE(this->log.empty());
  EXPECT_EQ(C::table(*this->entity).size(), 1u);
}

TYPED_TEST(CollectionTest, RemovalOfAPresentKeyGivesItsValueCountsAndAnnounces) {
  using C = TypeParam;
  C::set(*this->entity, 1, 0);
  C::set(*this->entity, 2, 0);
  auto const a = this->recorder("a");
  Ptr<typename C::Table::Member> const held = this->member(1);
  EXPECT_EQ(C::del(*this->entity, 1), C::value(1, 0));
  EXPECT_EQ(this->entity->changeCounter(), 3u);
  EXPECT_EQ(this->log, (Log{this->heard("a", 1)}));
  EXPECT_EQ(this->member(1), nullptr);
  EXPECT_EQ(held->references(), 1u);  // the table let it go
  EXPECT_EQ(C::table(*this->entity).size(), 1u);
}

TYPED_TEST(CollectionTest, RemovalKeepsTheMemberUntilItsValueIsTaken) {
  using C = TypeParam;
  C::set(*this->entity, 1, 0);
  auto const a = this->recorder("a");
  a->hook = [&](std::string const&) {
    if (this->entity->changeCounter() == 2) {
      C::set(*this->entity, 1, 1);  // the key is back at once, with another value
    }
  };
  EXPECT_EQ(C::del(*this->entity, 1), C::value(1, 0));
  EXPECT_EQ(C::read(*this->entity, 1), C::value(1, 1));
  EXPECT_EQ(this->entity->changeCounter(), 3u);
}

TYPED_TEST(CollectionTest, RemovalAtAnIteratorLeavesItWhereItStood) {
  using C = TypeParam;
  for (int i = 0; i < 3; ++i) {
    C::set(*this->entity, i, 0);
  }
  auto const a = this->recorder("a");
  typename TestFixture::Iterator at(&C::table(*this->entity));
  ASSERT_TRUE(at);
  auto* const first = at.ptr();
  auto const value = first->value();
  EXPECT_EQ(C::delAt(*this->entity, at), value);
  EXPECT_EQ(at.ptr(), first);
  EXPECT_EQ(this->entity->changeCounter(), 4u);
  ASSERT_EQ(this->log.size(), 1u);

  at.advance();  // goes on with the members that stayed
  int seen = 0;
  for (; at; at.advance()) {
    EXPECT_NE(at.ptr(), first);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TYPED_TEST(CollectionTest, RemovalAtAnIteratorWithoutAMemberDoesNothing) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  typename TestFixture::Iterator empty(&C::table(*this->entity));
  EXPECT_FALSE(empty);
  EXPECT_EQ(C::delAt(*this->entity, empty), C::byDefault());
  typename TestFixture::Iterator none;
  EXPECT_EQ(C::delAt(*this->entity, none), C::byDefault());
  EXPECT_EQ(this->entity->changeCounter(), 0u);
  EXPECT_TRUE(this->log.empty());
}

TYPED_TEST(CollectionTest, RemovalAtAnIteratorWhoseMemberHasLeftDoesNothing) {
  using C = TypeParam;
  C::set(*this->entity, 1, 0);
  typename TestFixture::Iterator at(&C::table(*this->entity));
  ASSERT_TRUE(at);
  C::del(*this->entity, 1);
  auto const a = this->recorder("a");
  EXPECT_EQ(C::delAt(*this->entity, at), C::byDefault());
  C::set(*this->entity, 1, 1);  // a new member under the same key is not the one at hand
  EXPECT_EQ(C::delAt(*this->entity, at), C::byDefault());
  EXPECT_EQ(C::read(*this->entity, 1), C::value(1, 1));
  EXPECT_EQ(this->entity->changeCounter(), 3u);
  EXPECT_EQ(this->log, (Log{this->heard("a", 1)}));
}

TYPED_TEST(CollectionTest, RemovingAllCountsAndAnnouncesEachMemberInTableOrder) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  C::delAll(*this->entity);  // empty: nothing
  EXPECT_EQ(this->entity->changeCounter(), 0u);
  EXPECT_TRUE(this->log.empty());
  for (int i = 0; i < 5; ++i) {
    C::set(*this->entity, i, 0);
  }
  Log expected;
  for (auto const& m : C::table(*this->entity)) {
    for (int i = 0; i < 5; ++i) {
      if (m.key() == C::key(i)) {
        expected.push_back(this->heard("a", i));
      }
    }
  }
  ASSERT_EQ(expected.size(), 5u);
  this->log.clear();
  C::delAll(*this->entity);
  EXPECT_EQ(this->log, expected);
  EXPECT_EQ(this->entity->changeCounter(), 10u);
  EXPECT_EQ(C::table(*this->entity).size(), 0u);
}

TYPED_TEST(CollectionTest, RemovingAllWhileAReactorRemovesToo) {
  using C = TypeParam;
  for (int i = 0; i < 6; ++i) {
    C::set(*this->entity, i, 0);
  }
  auto const a = this->recorder("a");
  bool once = false;
  a->hook = [&](std::string const&) {
    if (!once) {
      once = true;
      for (int i = 0; i < 6; ++i) {
        C::del(*this->entity, i);  // everything left goes, announced from here
      }
    }
  };
  C::delAll(*this->entity);
  EXPECT_EQ(this->log.size(), 6u);  // each member once
  EXPECT_EQ(this->entity->changeCounter(), 12u);
  EXPECT_EQ(C::table(*this->entity).size(), 0u);
}

TYPED_TEST(CollectionTest, RemovingEachMemberWhileIteratingVisitsEveryMemberOnce) {
  using C = TypeParam;
  for (int i = 0; i < 7; ++i) {
    C::set(*this->entity, i, 0);
  }
  std::vector<int> visited;
  for (auto const& m : C::table(*this->entity)) {
    for (int i = 0; i < 7; ++i) {
      if (m.key() == C::key(i)) {
        visited.push_back(i);
        EXPECT_EQ(C::del(*this->entity, i), C::value(i, 0));  // the member the loop stands on
      }
    }
  }
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(C::table(*this->entity).size(), 0u);
}

TYPED_TEST(CollectionTest, KeyedPassAloneChangesNothing) {
  using C = TypeParam;
  C::set(*this->entity, 1, 0);
  auto const a = this->recorder("a");
  C::notify(*this->entity, C::key(1));
  C::notify(*this->entity, C::key(2));
  EXPECT_EQ(this->log, (Log{this->heard("a", 1), this->heard("a", 2)}));
  EXPECT_EQ(this->entity->changeCounter(), 1u);
  EXPECT_EQ(C::table(*this->entity).size(), 1u);
}

// The key may be borrowed from the very member that the first reactor removes: every reactor
// still hears it whole.
TYPED_TEST(CollectionTest, KeyBorrowedFromAMemberThatAReactorRemovesIsHeardWhole) {
  using C = TypeParam;
  C::set(*this->entity, 1, 0);
  auto const a = this->recorder("a");
  auto const b = this->recorder("b");
  bool removed = false;
  a->hook = [&](std::string const&) {
    if (!std::exchange(removed, true)) {
      C::del(*this->entity, 1);
    }
  };
  C::notify(*this->entity, this->member(1)->key());
  EXPECT_EQ(this->log, (Log{this->heard("a", 1), this->heard("a", 1), this->heard("b", 1),
                            this->heard("b", 1)}));
}

TYPED_TEST(CollectionTest, CreationStoresWithoutCountingOrAnnouncing) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  auto const made = C::create(*this->entity, 3, 0);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->key(), C::key(3));
  EXPECT_EQ(made->value(), C::value(3, 0));
  EXPECT_EQ(this->member(3), made.ptr());
  EXPECT_EQ(made->references(), 2u);  // the caller's and the table's
  EXPECT_EQ(this->entity->changeCounter(), 0u);
  EXPECT_TRUE(this->log.empty());
}

TYPED_TEST(CollectionTest, ThrowingKeyedHandlerIsToldTheCollectionsId) {
  using C = TypeParam;
  auto const a = this->recorder("a");
  auto const b = this->recorder("b");
  a->hook = [](std::string const& event) {
    if (event.rfind("exception", 0) != 0) {
      throw std::runtime_error("a refuses");
    }
  };
  C::set(*this->entity, 1, 0);
  EXPECT_EQ(this->log, (Log{this->heard("a", 1), "a exception " + std::to_string(C::id),
                            this->heard("b", 1)}));
  EXPECT_EQ(C::read(*this->entity, 1), C::value(1, 0));
  EXPECT_EQ(this->entity->changeCounter(), 1u);
}

TYPED_TEST(CollectionTest, ReadersCountOneReadEach) {
  using C = TypeParam;
  C::set(*this->entity, 1, 0);
  std::uint32_t const reads = this->entity->readCounter();
  C::read(*this->entity, 1);
  C::read(*this->entity, 9);
  C::table(*this->entity);
  EXPECT_EQ(this->entity->readCounter(), reads + 3);
  C::set(*this->entity, 2, 0);
  C::del(*this->entity, 2);
  C::notify(*this->entity, C::key(1));
  EXPECT_EQ(this->entity->readCounter(), reads + 3);
}

TYPED_TEST(CollectionTest, IterationVisitsEveryMemberWithItsKeyAndValue) {
  using C = TypeParam;
  for (int i = 0; i < 4; ++i) {
    C::set(*this->entity, i, i % 2);
  }
  std::vector<int> found;
  for (auto const& m : C::table(*this->entity)) {
    for (int i = 0; i < 4; ++i) {
      if (m.key() == C::key(i)) {
        EXPECT_EQ(m.value(), C::value(i, i % 2));
        found.push_back(i);
      }
    }
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(C::table(*this->entity).size(), 4u);
}

// The view of Hardware::Status over maxQueueLenPerSpeedPrivate.
class ViewTest : public ::testing::Test {
 protected:
  Log log;
  Ptr<Status> status = Kyn::make<Status>("hardware");
  Ptr<Fixture::HardwareStatusRecorder> const a =
      Fixture::recorder<Fixture::HardwareStatusRecorder>(&log, "a", *status);
};

TEST_F(ViewTest, MissingOrZeroEntryReadsAsMaxQueueLen) {
  EXPECT_EQ(status->maxQueueLenPerSpeed(Interface::ethSpeed10Gbps), QueueLength(1000000));
  EXPECT_EQ(status->readCounter(), 2u);
  status->maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps, 0);
  status->maxQueueLenIs(7);
  EXPECT_EQ(status->maxQueueLenPerSpeed(Interface::ethSpeed10Gbps), QueueLength(7));
  EXPECT_EQ(status->readCounter(), 4u);
  status->maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps, 500);
  EXPECT_EQ(status->maxQueueLenPerSpeed(Interface::ethSpeed10Gbps), QueueLength(500));
  EXPECT_EQ(status->readCounter(), 5u);
}

TEST_F(ViewTest, WritesAndRemovalsGoToThePrivateMapAndAreAnnouncedAsIt) {
  status->maxQueueLenPerSpeedIs(Interface::ethSpeed25Gbps, 0);
  EXPECT_EQ(status->changeCounter(), 1u);
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate().size(), 1u);
  status->maxQueueLenPerSpeedIs(Interface::ethSpeed25Gbps, 0);  // equal: nothing
  status->maxQueueLenPerSpeedIs(Interface::ethSpeed25Gbps, 2048);
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate(Interface::ethSpeed25Gbps), QueueLength(2048));

  EXPECT_EQ(status->maxQueueLenPerSpeedDel(Interface::ethSpeed40Gbps), QueueLength(0));
  EXPECT_EQ(status->maxQueueLenPerSpeedDel(Interface::ethSpeed25Gbps), QueueLength(2048));
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate().size(), 0u);
  EXPECT_EQ(status->changeCounter(), 3u);
  EXPECT_EQ(log, (Log{"a maxQueueLenPerSpeedPrivate 5", "a maxQueueLenPerSpeedPrivate 5",
                      "a maxQueueLenPerSpeedPrivate 5"}));
}

TEST(CollectionKeysTest, AnyKeyIsTakenTheEmptyStringToo) {
  Log log;
  Ptr<Config> const config = Kyn::make<Config>("vorn");
  auto const a = Fixture::recorder<Fixture::ConfigRecorder>(&log, "a", *config);
  config->portConfigIs(Vorn::PortConfig(""));
  config->mirrorDestIntfIs(String8(), false);  // stored, though it equals the default
  EXPECT_EQ(config->portConfig().size(), 1u);
  EXPECT_EQ(config->mirrorDestIntf().size(), 1u);
  EXPECT_EQ(config->changeCounter(), 2u);
  EXPECT_EQ(log, (Log{"a portConfig ", "a mirrorDestIntf "}));
  EXPECT_FALSE(config->mirrorDestIntfDel(String8()));
  EXPECT_EQ(config->changeCounter(), 3u);
}

// A change keyed by a member of another table, which the first reactor removes: every reactor
// still hears the key whole.
TEST(CollectionKeysTest, KeyBorrowedFromAMemberOfAnotherTableOutlivesIt) {
  struct Case {
    char const* name;
    void (*before)(Config&);
    void (*change)(Config&, String8 const& key);
  };
  Case const cases[] = {
      {"insert", [](Config&) {},
       [](Config& c, String8 const& key) { c.mirrorDestIntfIs(key, true); }},
      {"update", [](Config& c) { c.mirrorDestIntfIs(String8("Ethernet1"), false); },
       [](Config& c, String8 const& key) { c.mirrorDestIntfIs(key, true); }},
      {"removal", [](Config& c) { c.mirrorDestIntfIs(String8("Ethernet1"), true); },
       [](Config& c, String8 const& key) { c.mirrorDestIntfDel(key); }},
  };
  for (Case const& test : cases) {
    SCOPED_TRACE(test.name);
    Log log;
    Ptr<Config> const config = Kyn::make<Config>("vorn");
    config->portConfigIs(Vorn::PortConfig(text("Ethernet1")));  // the member alone holds its key
    test.before(*config);
    auto const a = Fixture::recorder<Fixture::ConfigRecorder>(&log, "a", *config);
    auto const b = Fixture::recorder<Fixture::ConfigRecorder>(&log, "b", *config);
    bool removed = false;
    a->hook = [&](std::string const&) {
      if (!std::exchange(removed, true)) {
        config->portConfigDel(String8("Ethernet1"));
      }
    };
    test.change(*config, config->portConfig()[String8("Ethernet1")]->key());
    EXPECT_EQ(log, (Log{"a mirrorDestIntf Ethernet1", "a portConfig Ethernet1",
                        "b portConfig Ethernet1", "b mirrorDestIntf Ethernet1"}));
  }
}

TEST(CollectionKeysTest, EthSpeedKeysOrderAsSignedNumbers) {
  Ptr<Status> const status = Kyn::make<Status>("hardware");
  status->maxQueueLenPerSpeedPrivateIs(static_cast<EthSpeed>(-1), 1);
  status->maxQueueLenPerSpeedPrivateIs(static_cast<EthSpeed>(1), 2);
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate(static_cast<EthSpeed>(-1)), QueueLength(1));
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate(static_cast<EthSpeed>(1)), QueueLength(2));
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate().size(), 2u);
}

TEST(CollectionLifetimeTest, MembersHeldOutsideOutliveTheirEntity) {
  Ptr<Config::KynPortConfig> member;
  {
    Ptr<Config> const config = Kyn::make<Config>("vorn");
    member = config->newPortConfig(Vorn::PortConfig("Ethernet9"));
  }
  EXPECT_EQ(member->key(), "Ethernet9");
  EXPECT_EQ(member->references(), 1u);
}

}  // namespace
