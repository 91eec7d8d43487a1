// Two Peers joined in memory, as a host joins them: the bytes move both ways in random cuts.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/log/Wire.h>
#include <OstraVorn/platform/runtime/EntityRecord.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tests/log/Allocations.h>
#include <tests/log/LogBytes.h>
#include <tests/replication/Fixture.h>
#include <vector>

namespace {

using Kyn::EntityId;
using Kyn::Peer;
using Kyn::Ptr;
using Kyn::String8;
using Kyn::NboAttrLog::MsgHeader;
using Kyn::NboAttrLog::Out;
using Kyn::NboAttrLog::TransactToken;

std::string text(String8 const& s) { return std::string(s.view()); }

// Moves what each Peer has pending to the other, a random cut of it at a time.
class Link {
 public:
  Link(Peer& a, Peer& b, std::uint64_t seed = 7) : a_(a), b_(b), random_(seed) {}

  // One cut each way; false when neither end had anything to send.
  bool step() {
    bool const fromA = move(a_, b_, sentByA_);
    bool const fromB = move(b_, a_, sentByB_);
    return fromA || fromB;
  }
  // Steps until the log falls quiet.
  void settle() {
    for (int steps = 0; steps < 100000; ++steps) {
      if (!step()) {
        return;
      }
    }
    ADD_FAILURE() << "the log does not fall quiet";
  }
  std::size_t sentByA() const noexcept { return sentByA_; }
  std::size_t sentByB() const noexcept { return sentByB_; }

 private:
  bool move(Peer& from, Peer& to, std::size_t& total) {
    std::span<std::byte const> const bytes = from.pending();
    if (bytes.empty()) {
      return false;
    }
    std::size_t const cut = std::uniform_int_distribution<std::size_t>(1, bytes.size())(random_);
    std::vector<std::byte> const piece(bytes.begin(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    from.sent(cut);
    total += cut;
    to.received(piece);
    return true;
  }

  Peer& a_;
  Peer& b_;
  std::mt19937_64 random_;
  std::size_t sentByA_ = 0;
  std::size_t sentByB_ = 0;
};

// Every attribute of the two entities is equal: plain values, every member of every keyed
// collection, and the child by name.
template <class E>
void expectSame(E const& a, E const& b) {
  E::forEachAttribute([&]<class A>(A) {
    SCOPED_TRACE(std::string(A::text));
    if constexpr (A::kind == Kyn::AttrKind::plain) {
      EXPECT_TRUE(Kyn::sameValue(Kyn::EntityOps::read<A>(a), Kyn::EntityOps::read<A>(b)));
    } else if constexpr (A::kind == Kyn::AttrKind::collection || A::kind == Kyn::AttrKind::map) {
      auto const& mine = Kyn::EntityOps::table<A>(a);
      auto const& theirs = Kyn::EntityOps::table<A>(b);
      EXPECT_EQ(mine.size(), theirs.size());
      for (auto at = mine.begin(); at; at.advance()) {
        auto const* const other = theirs[at->key()];
        EXPECT_TRUE(other != nullptr && Kyn::sameValue(at->value(), other->value()));
      }
    } else if constexpr (A::kind == Kyn::AttrKind::child) {
      auto const mine = Kyn::EntityOps::childRead<A>(a);
      auto const theirs = Kyn::EntityOps::childRead<A>(b);
      ASSERT_EQ(static_cast<bool>(mine), static_cast<bool>(theirs));
      if (mine) {
        EXPECT_EQ(text(mine->name()), text(theirs->name()));
      }
    }
  });
}

template <class E>
Ptr<E> copyOf(Peer const& peer, char const* name) {
  Ptr<Kyn::Entity> const found = peer.entity(Kyn::Name(name));
  return Ptr<E>(dynamic_cast<E*>(found.ptr()));
}

String8 longText(std::size_t bytes, char fill) { return String8(std::string(bytes, fill)); }

// Per entity type: a way to give an entity values other than its defaults, and a second set
// of changes, removals and replacements among them.
struct ConfigCase {
  using Entity = Vorn::Config;
  static void fill(Entity& e) {
    Vorn::PortConfig port(String8("et1"));
    port.highThresholdIs(10);
    port.lowThresholdIs(5);
    e.portConfigIs(port);
    e.portConfigIs(Vorn::PortConfig(String8("et2")));
    e.qLenIntervalIs(Vorn::QLenInterval(100));
    e.logIntervalIs(0.5);
    e.enabledIs(Vorn::enabledByCli);
    e.streamingIs(true);
    e.streamingVrfIs(L3::VrfName("mgmt"));
    e.maxConnectionsIs(3);
    e.mirrorDestIntfIs(String8("Po1"), true);
    e.mirrorDestIntfIs(String8("Po2"), false);
    e.serviceAclTypeVrfMapIs(Kyn::Name("acl"));
  }
  static void change(Entity& e) {
    e.portConfigDel(String8("et1"));
    e.portConfigIs(Vorn::PortConfig(String8("et3")));
    e.enabledIs(Vorn::disabledByCli);
    e.mirrorDestIntfDelAll();
    Vorn::GlobalThresholdsConfig global;
    global.highThresholdIs(7);
    global.validIs(true);
    e.globalThresholdsConfigIs(global);
    e.serviceAclTypeVrfMapIs(Kyn::Name("acl2"));
  }
};

struct StreamingStatusCase {
  using Entity = Vorn::StreamingStatus;
  static void fill(Entity& e) {
    e.clientHostnamesIs(1, String8("host-a"));
    e.clientHostnamesIs(2, longText(70000, 'x'));  // in pieces
    e.clientHostnamesIs(3, String8());
    e.aclStatusServiceIs(Kyn::Name("svc"));
  }
  static void change(Entity& e) {
    e.clientHostnamesDel(1);
    e.clientHostnamesIs(2, longText(40000, 'y'));
    e.clientHostnamesIs(4, String8("host-d"));
    e.aclStatusServiceDel();
  }
};

struct HardwareStatusCase {
  using Entity = Vorn::Hardware::Status;
  static void fill(Entity& e) {
    e.maxThresholdIs(Vorn::QueueLength(5));
    e.maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps, Vorn::QueueLength(9));
    e.warningIs(Vorn::Warning(String8("A"), String8("summary"), String8("message")));
    e.vcnMacToSwNameMapIs(3, String8("switch"));
    e.bytesPerRxmpSegmentIs(256);
    e.queueLenUnitIs(Vorn::queueLenUnitBytes);
    e.supportedIs(true);
    e.initializedIs(true);
  }
  static void change(Entity& e) {
    e.warningDel(String8("A"));
    e.warningIs(Vorn::Warning(String8("B"), String8("s"), String8("m")));
    e.maxQueueLenPerSpeedPrivateDelAll();
    e.vcnMacToSwNameMapIs(4, longText(50000, 'z'));
    e.initializedIs(false);
  }
};

struct PlatformStatusCase {
  using Entity = Vorn::PlatformStatus;
  static void fill(Entity& e) { e.featureActivatedIs(true); }
  static void change(Entity& e) { e.featureActivatedIs(false); }
};

struct HardwarePlatformCase {
  using Entity = Vorn::Hardware::Platform;
  static void fill(Entity& e) { e.runnableIs(true); }
  static void change(Entity& e) { e.runnableIs(false); }
};

template <class Case>
class PeerEntityTest : public ::testing::Test {};
using EntityCases = ::testing::Types<ConfigCase, StreamingStatusCase, HardwareStatusCase,
                                     PlatformStatusCase, HardwarePlatformCase>;
TYPED_TEST_SUITE(PeerEntityTest, EntityCases);

// The other end has the type's descriptor make the copy; every later change follows it; an
// end that only listens sends nothing.
TYPED_TEST(PeerEntityTest, PublishedEntityIsMirroredAndFollowed) {
  using E = typename TypeParam::Entity;
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<E> const source = Kyn::make<E>(Kyn::Name("x"));
  TypeParam::fill(*source);

  a.publish(source);
  link.settle();
  Ptr<E> const copy = copyOf<E>(b, "x");
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.ptr(), source.ptr());
  expectSame(*source, *copy);

  TypeParam::change(*source);
  link.settle();
  expectSame(*source, *copy);
  EXPECT_EQ(link.sentByB(), 0u);
}

// An adopted entity that starts with values and members the publishing end does not have
// ends equal to it.
TYPED_TEST(PeerEntityTest, AdoptedEntityLosesWhatThePublisherDoesNotHave) {
  using E = typename TypeParam::Entity;
  Peer a("b");
  Peer b("a");
  Link link(a, b, 11);
  Ptr<E> const source = Kyn::make<E>(Kyn::Name("x"));
  TypeParam::fill(*source);
  Ptr<E> const stale = Kyn::make<E>(Kyn::Name("x"));
  TypeParam::fill(*stale);
  TypeParam::change(*stale);

  b.adopt(stale);
  a.publish(source);
  link.settle();
  EXPECT_EQ(copyOf<E>(b, "x").ptr(), stale.ptr());
  expectSame(*source, *stale);
}

// Adopted entities are told apart by type as well as by name: each of two of one name is the
// copy of its own type.
TEST(PeerTest, AdoptedEntitiesOfOneNameAreToldApartByType) {
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::Config> const config = Kyn::make<Vorn::Config>(Kyn::Name("vorn"));
  Ptr<Vorn::StreamingStatus> const status = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("vorn"));
  config->enabledIs(Vorn::enabledByCli);
  status->clientHostnamesIs(1, String8("host"));
  Ptr<Vorn::Config> const myConfig = Kyn::make<Vorn::Config>(Kyn::Name("vorn"));
  Ptr<Vorn::StreamingStatus> const myStatus = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("vorn"));
  b.adopt(myConfig);
  b.adopt(myStatus);
  a.publish(config);
  a.publish(status);
  link.settle();
  EXPECT_EQ(myConfig->enabled(), Vorn::enabledByCli);
  EXPECT_EQ(text(myStatus->clientHostnames(1)), "host");
}

// The id of an entity's adapter on a Peer, as that Peer sees it.
EntityId idOn(Peer const& peer, Kyn::Entity const& entity) {
  for (Ptr<Kyn::StreamAdapter> const& adapter : peer.demuxer().reactors()) {
    if (adapter->kynNotifierEntity() == &entity) {
      return adapter->entityId();
    }
  }
  ADD_FAILURE() << "the entity has no adapter on the peer";
  return {};
}

// The same id as the other end writes it.
EntityId asOtherEndSees(EntityId const& id) { return Kyn::NboAttrLog::Demuxer::fromLog(id); }

TEST(PeerTest, BothEndsPublishWithoutCollidingIds) {
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::Config> const ofA = Kyn::make<Vorn::Config>(Kyn::Name("a"));
  Ptr<Vorn::Config> const ofB = Kyn::make<Vorn::Config>(Kyn::Name("b"));
  a.publish(ofA);
  b.publish(ofB);
  link.settle();
  // Each end gave out the same first id, and tells it from the other end's.
  EXPECT_EQ(idOn(a, *ofA), idOn(b, *ofB));
  Ptr<Vorn::Config> const copyOfB = copyOf<Vorn::Config>(a, "b");
  Ptr<Vorn::Config> const copyOfA = copyOf<Vorn::Config>(b, "a");
  ASSERT_TRUE(copyOfA && copyOfB);
  EXPECT_NE(idOn(a, *ofA), idOn(a, *copyOfB));

  ofA->maxConnectionsIs(1);
  ofB->maxConnectionsIs(2);
  ofB->portConfigIs(Vorn::PortConfig(String8("et9")));
  link.settle();
  expectSame(*ofA, *copyOfA);
  expectSame(*ofB, *copyOfB);
  EXPECT_EQ(copyOfA->maxConnections(), 1);
}

// Writes from the end that did not publish reach the publishing end, and writes that cross
// settle on one value at both ends.
TEST(PeerTest, WritesAtBothEndsSettle) {
  Peer a("b");
  Peer b("a");
  Link link(a, b, 3);
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  a.publish(source);
  link.settle();
  Ptr<Vorn::Config> const copy = copyOf<Vorn::Config>(b, "x");
  ASSERT_TRUE(copy);

  copy->streamingIs(true);
  copy->mirrorDestIntfIs(String8("Po1"), true);
  link.settle();
  EXPECT_TRUE(source->streaming());
  EXPECT_TRUE(source->mirrorDestIntf(String8("Po1")));

  for (int round = 0; round < 5; ++round) {
    Vorn::PortConfig mine(String8("et1"));
    mine.highThresholdIs(static_cast<std::uint32_t>(2 * round + 1));
    Vorn::PortConfig theirs(String8("et1"));
    theirs.highThresholdIs(static_cast<std::uint32_t>(2 * round + 2));
    source->maxConnectionsIs(static_cast<std::uint16_t>(100 + round));
    source->portConfigIs(mine);
    copy->maxConnectionsIs(static_cast<std::uint16_t>(200 + round));
    copy->portConfigIs(theirs);
    link.step();
    copy->mirrorDestIntfDel(String8("Po1"));
    source->mirrorDestIntfIs(String8("Po1"), round % 2 == 0);
    link.settle();
    expectSame(*source, *copy);
  }
}

TEST(PeerTest, OneEndFeedsASecondThatFeedsAThird) {
  Peer ab("b");
  Peer ba("a");
  Peer bc("c");
  Peer cb("b");
  Link first(ab, ba, 5);
  Link second(bc, cb, 6);
  // Each link settles in turn until a turn finds both quiet.
  auto const settle = [&] {
    for (int turn = 0; turn < 50; ++turn) {
      first.settle();
      second.settle();
      bool const firstQuiet = !first.step();
      if (firstQuiet && !second.step()) {
        return;
      }
    }
    ADD_FAILURE() << "the chain does not fall quiet";
  };
  Ptr<Vorn::StreamingStatus> const source = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("s"));
  StreamingStatusCase::fill(*source);
  ab.publish(source);
  first.settle();
  Ptr<Vorn::StreamingStatus> const middle = copyOf<Vorn::StreamingStatus>(ba, "s");
  ASSERT_TRUE(middle);
  bc.publish(middle);
  settle();
  Ptr<Vorn::StreamingStatus> const last = copyOf<Vorn::StreamingStatus>(cb, "s");
  ASSERT_TRUE(last);
  expectSame(*source, *last);

  StreamingStatusCase::change(*source);
  settle();
  expectSame(*source, *last);

  last->clientHostnamesIs(9, String8("from-c"));
  settle();
  EXPECT_EQ(text(source->clientHostnames(9)), "from-c");
  expectSame(*source, *middle);
  expectSame(*source, *last);
}

// A child that is replaced or removed leaves the log at both ends: its adapter is let go of,
// and with it the child, however often the child changes.
TEST(PeerTest, AReplacedOrRemovedChildLeavesTheLog) {
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  a.publish(source);
  link.settle();
  Ptr<Vorn::Config> const copy = copyOf<Vorn::Config>(b, "x");
  ASSERT_TRUE(copy);
  std::vector<std::uint64_t> children;
  for (char const* name : {"acl-1", "acl-2", "acl-3"}) {
    source->serviceAclTypeVrfMapIs(Kyn::Name(name));
    link.settle();
    ASSERT_TRUE(copy->serviceAclTypeVrfMap());
    EXPECT_EQ(text(copy->serviceAclTypeVrfMap()->name()), name);
    children.push_back(source->serviceAclTypeVrfMap()->serial());
    children.push_back(copy->serviceAclTypeVrfMap()->serial());
    EXPECT_EQ(a.demuxer().reactors().size(), 2u);
    EXPECT_EQ(b.demuxer().reactors().size(), 2u);
  }
  source->serviceAclTypeVrfMapDel();
  link.settle();
  EXPECT_FALSE(copy->serviceAclTypeVrfMap());
  EXPECT_EQ(a.demuxer().reactors().size(), 1u);
  EXPECT_EQ(b.demuxer().reactors().size(), 1u);
  for (std::uint64_t const serial : children) {
    EXPECT_FALSE(Kyn::EntityRecord::entity(serial)) << serial;
  }
}

// Behind a reader that takes nothing, a change costs a bit in the flow-out record and a member's
// change a key, however often they come; once the reader takes the bytes, the last values
// arrive.
TEST(PeerTest, ChangesBehindAStalledReaderCostNoMemory) {
  Peer a("b", Out::maxMessageBytes);
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  a.publish(source);
  link.settle();
  Ptr<Vorn::Config> const copy = copyOf<Vorn::Config>(b, "x");
  ASSERT_TRUE(copy);

  // The first change fills the buffer; the next ones are noted.
  source->maxConnectionsIs(1);
  ASSERT_FALSE(a.pending().empty());
  source->maxConnectionsIs(2);
  String8 const key("Po1");
  source->mirrorDestIntfIs(key, true);
  // A million changes, taking the three attributes in turn, each between two values; the
  // last of each is its second value.
  auto const counted = LogTest::allocationsOf([&] {
    for (int change = 0; change < 1000002; ++change) {
      bool const first = change / 3 % 2 == 0;
      switch (change % 3) {
        case 0:
          source->maxConnectionsIs(first ? 3 : 4);
          break;
        case 1:
          source->mirrorDestIntfIs(key, first);
          break;
        default:
          // Below where the flow-out record's first flush starts, so it takes a second walk.
          source->qLenIntervalIs(Vorn::QLenInterval(first ? 100 : 200));
          break;
      }
      if (change % 100000 == 0) {
        static_cast<void>(a.pending());
      }
    }
  });
  EXPECT_EQ(counted.count, 0);
  EXPECT_EQ(counted.bytes, 0u);

  link.settle();
  EXPECT_EQ(copy->maxConnections(), 4);
  EXPECT_FALSE(copy->mirrorDestIntf(String8("Po1")));
  EXPECT_EQ(copy->qLenInterval().value(), 200u);
  expectSame(*source, *copy);
}

// An entity that changes faster than the link carries (40 KB of hostnames a tick over a
// link and a buffer of 32 KiB) holds back no change of another entity on the same Peer:
// every entity that owes something gets its turn.
TEST(PeerTest, ABusyEntityHoldsBackNoOtherEntity) {
  constexpr std::size_t linkBytes = 32 * 1024;
  Peer a("b", linkBytes);
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::StreamingStatus> const busy =
      Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streamingStatus"));
  Ptr<Vorn::Config> const quiet = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  a.publish(busy);
  a.publish(quiet);
  link.settle();
  Ptr<Vorn::Config> const copy = copyOf<Vorn::Config>(b, "config");
  ASSERT_TRUE(copy);
  Ptr<Kyn::Entity::KynNboAttrLogSa> const busyAdapter =
      busy->kynNboAttrLogSa(Ptr<Out const>(a.out()));
  ASSERT_TRUE(busyAdapter);

  // One tick: the busy entity rewrites its hostnames, the host sends what the link carries.
  int tick = 0;
  auto const exchange = [&] {
    ++tick;
    for (std::uint16_t key = 0; key < 4; ++key) {
      busy->clientHostnamesIs(key, longText(10000, static_cast<char>('a' + (tick + key) % 26)));
    }
    std::span<std::byte const> const bytes = a.pending();
    std::size_t const cut = std::min(bytes.size(), linkBytes);
    std::vector<std::byte> const piece(bytes.begin(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    a.sent(cut);
    b.received(piece);
  };
  // The busy entity owes more than the link carries, from the first tick on.
  while (tick < 20) {
    exchange();
    ASSERT_TRUE(busyAdapter->flowOut()) << "tick " << tick;
  }
  for (std::uint16_t round = 1; round <= 3; ++round) {
    // Made while the output is full, the change waits for the flush.
    static_cast<void>(a.pending());
    quiet->maxConnectionsIs(round);
    int const changedAt = tick;
    while (copy->maxConnections() != round && tick < changedAt + 100) {
      exchange();
    }
    // A tick for the bytes already waiting, one for the busy entity's turn, then the change.
    EXPECT_LE(tick - changedAt, 3) << "round " << round;
  }
  link.settle();
  expectSame(*quiet, *copy);
  expectSame(*busy, *copyOf<Vorn::StreamingStatus>(b, "streamingStatus"));
}

// A whole sync that meets a member no message can carry, in a walk that began at an earlier
// attribute: the error reaches the owner once, and the next flush goes on in the resend
// where it stopped, rather than beginning it again, and again, at every exchange.
TEST(PeerTest, AResendThatMeetsAnErrorGoesOnWhereItStopped) {
  String8 const oversized(std::string(Kyn::NboAttrLog::Wire::maxFrameLength + 1, 'o'));
  // Buffers a little above the largest message and members before the warnings, so that
  // some flush stops among those members and the next one walks on into the warnings.
  for (std::uint32_t const bufferBytes : {33000u, 33100u}) {
    for (std::uint32_t speeds = 0; speeds <= 10; ++speeds) {
      SCOPED_TRACE(std::to_string(bufferBytes) + " bytes, " + std::to_string(speeds) + " speeds");
      Peer a("b", bufferBytes);
      Peer b("a");
      Ptr<Vorn::Hardware::Status> const source =
          Kyn::make<Vorn::Hardware::Status>(Kyn::Name("status"));
      for (std::uint32_t speed = 1; speed <= speeds; ++speed) {
        source->maxQueueLenPerSpeedPrivateIs(Interface::EthSpeedInstance(speed),
                                             Vorn::QueueLength(speed));
      }
      for (char const* code : {"A", "B", "C", "D", "E", "F"}) {
        source->warningIs(Vorn::Warning(String8(code), String8("s"), String8("m")));
      }
      // The first in the table's order becomes the oversized one, so that members follow it.
      String8 const first = source->warning().begin()->key();
      source->warningIs(Vorn::Warning(first, String8("s"), oversized));
      source->initializedIs(true);
      // Every call of the publishing end may raise the error, once it is there.
      int errors = 0;
      auto const attempt = [&errors](auto const& call) {
        try {
          call();
        } catch (Kyn::RangeException const&) {
          ++errors;
        }
      };
      attempt([&] { a.publish(source); });
      int quietSteps = 0;
      for (int step = 0; step < 100 && quietSteps < 2; ++step) {
        int const before = errors;
        std::vector<std::byte> bytes;
        attempt([&] {
          std::span<std::byte const> const pending = a.pending();
          bytes.assign(pending.begin(), pending.end());
        });
        attempt([&] { a.sent(bytes.size()); });
        b.received(bytes);
        quietSteps = bytes.empty() && errors == before ? quietSteps + 1 : 0;
      }
      EXPECT_EQ(quietSteps, 2);
      EXPECT_EQ(errors, 1);
      Ptr<Vorn::Hardware::Status> const copy = copyOf<Vorn::Hardware::Status>(b, "status");
      ASSERT_TRUE(copy);
      EXPECT_EQ(copy->warning().size(), 5u);
      EXPECT_EQ(copy->maxQueueLenPerSpeedPrivate().size(), speeds);
      EXPECT_TRUE(copy->initialized());
    }
  }
}

// The bytes of hand-made messages, written as an end writes them.
std::vector<std::byte> written(std::function<void(Out&)> const& write) {
  Ptr<Out> const out = Kyn::make<Out>();
  write(*out);
  std::span<std::byte const> const bytes = out->pending();
  return {bytes.begin(), bytes.end()};
}

void streamingOn(Out& out, EntityId const& id) {
  out.nextHeaderIs(MsgHeader{id, 262, 0, 1, 0, 0});
  out << TransactToken::message << true << TransactToken::end;
}

void introduction(Out& out, char const* type, char const* name, EntityId const& id) {
  out.nextHeaderIs(MsgHeader{Kyn::NboAttrLog::Demuxer::logEntityId, 136, 1, 0, 0, 0});
  out << TransactToken::message;
  out.currentPayloadSectionIs(Kyn::NboAttrLog::PayloadSection::first);
  out << Kyn::TypeId(String8(type));
  out.currentPayloadSectionIs(Kyn::NboAttrLog::PayloadSection::third);
  out << String8(name);
  out.currentPayloadSectionIs(Kyn::NboAttrLog::PayloadSection::fourth);
  out << id << TransactToken::end;
}

// A Config "x" that `a` publishes and `b` copies and adopts: the end that the tests below
// feed with messages of their own, each followed by one that turns the copy's streaming on.
struct AdoptedCopy {
  AdoptedCopy() {
    a.publish(source);
    link.settle();
    copy = copyOf<Vorn::Config>(b, "x");
    if (copy) {
      b.adopt(copy);
      changes = copy->changeCounter();
    }
  }
  std::vector<std::byte> thenStreamingOn(
      std::function<void(Out&, EntityId const&)> const& write) const {
    EntityId const id = idOn(a, *source);
    return written([&](Out& out) {
      write(out, id);
      streamingOn(out, id);
    });
  }

  Peer a{"b"};
  Peer b{"a"};
  Link link{a, b};
  Ptr<Vorn::Config> source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  Ptr<Vorn::Config> copy;
  std::uint32_t changes = 0;  // the copy's change counter once adopted
};

// A message that the receiving end cannot take changes nothing. It is skipped silently when
// it names an entity the end does not know, and raises otherwise; either way the message
// after it goes on, at the next call when the first one raised.
TEST(PeerTest, AMessageThatCannotBeTakenChangesNothing) {
  struct Row {
    char const* what;
    bool raises;
    std::function<void(Out&, EntityId const& copy)> write;
  };
  std::vector<Row> const rows = {
      {"an unknown entity id", false,
       [](Out& out, EntityId const&) { streamingOn(out, EntityId(99, 0)); }},
      {"a marker for an unknown entity id", false,
       [](Out& out, EntityId const&) {
         out.transactionMarkerIs(MsgHeader{EntityId(99, 0), 258, 1, 0, 0, 0},
                                 Kyn::NboAttrLog::AttrTransactionType::begin, 0);
       }},
      {"a value out of range", true,
       [](Out& out, EntityId const& copy) {
         out.nextHeaderIs(MsgHeader{copy, 259, 1, 0, 0, 0});
         out << TransactToken::message << std::uint32_t{79} << TransactToken::end;
       }},
      {"a short payload", true,
       [](Out& out, EntityId const& copy) {
         out.nextHeaderIs(MsgHeader{copy, 264, 0, 2, 0, 0});
         out << TransactToken::message << TransactToken::end;
       }},
      {"an introduction of an unknown type", true,
       [](Out& out, EntityId const&) {
         introduction(out, "Vorn::Nothing", "ghost", {5, 0});
       }},
      {"an introduction under the log's own id", true,
       [](Out& out, EntityId const&) {
         introduction(out, "Vorn::Config", "ghost", Kyn::NboAttrLog::Demuxer::logEntityId);
       }},
      {"an introduction under an id the receiver gives out", true,
       [](Out& out, EntityId const&) {
         introduction(out, "Vorn::Config", "ghost", {3, 1});
       }},
      {"an introduction of the adopted copy under another id", true,
       [](Out& out, EntityId const&) {
         introduction(out, "Vorn::Config", "x", {5, 0});
       }},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    AdoptedCopy ends;
    ASSERT_TRUE(ends.copy);
    std::vector<std::byte> const bytes = ends.thenStreamingOn(row.write);
    if (row.raises) {
      EXPECT_THROW(ends.b.received(bytes), Kyn::Exception);
      EXPECT_EQ(ends.copy->changeCounter(), ends.changes);
      ends.b.received({});
    } else {
      ends.b.received(bytes);
    }
    EXPECT_TRUE(ends.copy->streaming());
    EXPECT_EQ(ends.copy->changeCounter(), ends.changes + 1);
    EXPECT_EQ(ends.copy->qLenInterval().value(), Vorn::QLenInterval().value());
    EXPECT_FALSE(ends.b.entity(Kyn::Name("ghost")));
  }
}

// An introduction that contradicts what the other end introduced before cannot belong to the
// stream that the Peer was reading (the other end started anew, say, and gives its ids out
// in another order): the Peer ends as with broken framing, before a message reaches the
// wrong copy.
TEST(PeerTest, AnIntroductionThatContradictsABindingEndsThePeer) {
  struct Row {
    char const* what;
    std::function<void(Out&, EntityId const& copy)> write;
  };
  std::vector<Row> const rows = {
      {"another entity under the copy's id",
       [](Out& out, EntityId const& copy) { introduction(out, "Vorn::Config", "y", copy); }},
      {"an entity of another type under the copy's id",
       [](Out& out, EntityId const& copy) {
         introduction(out, "Vorn::PlatformStatus", "x", copy);
       }},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    AdoptedCopy ends;
    ASSERT_TRUE(ends.copy);
    std::vector<std::byte> const bytes = ends.thenStreamingOn(row.write);
    EXPECT_THROW(ends.b.received(bytes), Kyn::InternalException);
    EXPECT_THROW(ends.b.received({}), Kyn::InternalException);
    EXPECT_THROW(static_cast<void>(ends.b.pending()), Kyn::InternalException);
    EXPECT_FALSE(ends.copy->streaming());
    EXPECT_EQ(ends.copy->changeCounter(), ends.changes);
    EXPECT_EQ(copyOf<Vorn::Config>(ends.b, "x"), ends.copy);
    EXPECT_FALSE(ends.b.entity(Kyn::Name("y")));
  }
}

// The other end may end an entity and make another of the same name. Where the host adopted
// the copy under that name, the new entity cannot be bound to it, since the copy is on the
// log under the first one's id: its introduction is refused, and the Peer goes on with the
// other entities.
TEST(PeerTest, AnEntityMadeAnewUnderAnAdoptedNameIsRefusedAndThePeerGoesOn) {
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::PlatformStatus> const other =
      Kyn::make<Vorn::PlatformStatus>(Kyn::Name("platformStatus"));
  a.publish(other);
  Ptr<Vorn::Config> first = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  first->maxConnectionsIs(1);
  a.publish(first);
  link.settle();
  Ptr<Vorn::Config> const copy = copyOf<Vorn::Config>(b, "x");
  ASSERT_TRUE(copy);
  b.adopt(copy);
  first = nullptr;

  Ptr<Vorn::Config> const second = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  second->maxConnectionsIs(2);
  a.publish(second);
  EXPECT_THROW(link.settle(), Kyn::InternalException);
  EXPECT_FALSE(b.demuxer().in()->broken());
  link.settle();
  EXPECT_EQ(copy->maxConnections(), 1);

  other->featureActivatedIs(!other->featureActivated());
  link.settle();
  EXPECT_EQ(copyOf<Vorn::PlatformStatus>(b, "platformStatus")->featureActivated(),
            other->featureActivated());
}

TEST(PeerTest, BrokenFramingEndsThePeer) {
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  a.publish(source);
  link.settle();
  std::vector<std::byte> const garbage = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{5}};
  EXPECT_THROW(b.received(garbage), Kyn::InternalException);
  EXPECT_THROW(b.received({}), Kyn::InternalException);
  EXPECT_THROW(static_cast<void>(b.pending()), Kyn::InternalException);
  EXPECT_THROW(b.sent(0), Kyn::InternalException);
  EXPECT_THROW(b.publish(Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"))), Kyn::InternalException);
  // What arrived before stays.
  EXPECT_TRUE(copyOf<Vorn::Config>(b, "x"));
}

// A Peer kept while the other end starts anew with a new Peer. The first link stops between
// two messages, in the middle of a long string; what the kept Peer then holds is either
// what the new stream says or, when the new stream contradicts the old one, the old values
// and an ended Peer. Never a value that nobody set.

// Moves whole messages, one at a time, until one of the attribute carries a string piece
// that more pieces follow; false when none came.
bool moveUntilUnfinishedPiece(Peer& from, Peer& to, Kyn::AttributeId attribute) {
  for (;;) {
    std::span<std::byte const> const bytes = from.pending();
    std::vector<ReplTest::Message> const messages = ReplTest::parse(bytes);
    if (messages.empty()) {
      return false;
    }
    ReplTest::Message const& next = messages.front();
    std::vector<std::byte> const frame(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(next.frameBytes));
    from.sent(frame.size());
    to.received(frame);
    if (next.header.attributeId == attribute && next.text.find(" piece ") != std::string::npos) {
      return true;
    }
  }
}

class PeerRestart : public ::testing::Test {
 protected:
  // The first link: the status is published and its string for key 7 arrives in part.
  void SetUp() override {
    status->clientHostnamesIs(7, longText(50000, 'a'));
    Peer first("receiver");
    first.publish(status);
    ASSERT_TRUE(moveUntilUnfinishedPiece(first, receiver, 258));
    copy = copyOf<Vorn::StreamingStatus>(receiver, "streamingStatus");
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->clientHostnames(7), String8());
  }

  // The publishing end starts anew with a new Peer, which the kept receiver reads to the end.
  void restartPublisher() {
    Peer second("receiver");
    second.publish(status);
    Link link(second, receiver);
    EXPECT_NO_THROW(link.settle());
  }

  Ptr<Vorn::StreamingStatus> const status =
      Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streamingStatus"));
  Peer receiver{"publisher"};
  Ptr<Vorn::StreamingStatus> copy;
};

// Introduced again under its id, the copy starts afresh: the part of the old string is
// dropped, not continued with the new one.
TEST_F(PeerRestart, TheSameStringAgainIsTakenFromTheNewStreamAlone) {
  status->clientHostnamesIs(7, longText(50000, 'b'));
  restartPublisher();
  EXPECT_EQ(copy->clientHostnames(7).size(), 50000u);
  EXPECT_EQ(copy->clientHostnames(7), longText(50000, 'b'));
  expectSame(*status, *copy);
}

// Nor does a string of another key, which the new stream starts while the old one is
// unfinished, count as a second unfinished value.
TEST_F(PeerRestart, AnotherStringIsTakenWhole) {
  status->clientHostnamesDel(7);
  status->clientHostnamesIs(8, longText(50000, 'c'));
  restartPublisher();
  EXPECT_EQ(copy->clientHostnames(8).size(), 50000u);
  EXPECT_EQ(copy->clientHostnames(8), longText(50000, 'c'));
  EXPECT_EQ(copy->clientHostnames()[7], nullptr);
  expectSame(*status, *copy);
}

// The new Peer gives its ids out in another order: its first introduction contradicts the
// old one, and the kept Peer ends before a message for that id reaches the copy that held it.
TEST(PeerRestartInAnotherOrder, EndsTheKeptPeerAndLeavesTheCopiesAsTheyWere) {
  Ptr<Vorn::Config> const c1 = Kyn::make<Vorn::Config>(Kyn::Name("c1"));
  Ptr<Vorn::Config> const c2 = Kyn::make<Vorn::Config>(Kyn::Name("c2"));
  c1->maxConnectionsIs(1);
  c2->maxConnectionsIs(2);
  Peer receiver("publisher");
  {
    Peer first("receiver");
    first.publish(c1);
    first.publish(c2);
    Link link(first, receiver);
    link.settle();
  }
  Ptr<Vorn::Config> const copy1 = copyOf<Vorn::Config>(receiver, "c1");
  Ptr<Vorn::Config> const copy2 = copyOf<Vorn::Config>(receiver, "c2");
  ASSERT_TRUE(copy1 && copy2);

  c2->maxConnectionsIs(22);
  c2->streamingIs(true);
  Peer second("receiver");
  second.publish(c2);
  second.publish(c1);
  std::span<std::byte const> const bytes = second.pending();
  EXPECT_THROW(receiver.received(bytes), Kyn::InternalException);
  // However often the host calls again.
  for (int call = 0; call < 4; ++call) {
    EXPECT_THROW(receiver.received({}), Kyn::InternalException);
  }
  EXPECT_EQ(copy1->maxConnections(), 1);
  EXPECT_FALSE(copy1->streaming());
  EXPECT_EQ(copy2->maxConnections(), 2);
}

// A read-only proxy may not empty a collection with a begin and an end marker.
TEST(PeerTest, MarkersFromAReadOnlyProxyAreRefused) {
  Peer a("b");
  Peer b("a");
  Link link(a, b);
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  ConfigCase::fill(*source);
  a.publish(source, Peer::Bits(Kyn::AttrLogFlag::readOnlyProxy));
  link.settle();
  EntityId const asB = asOtherEndSees(idOn(a, *source));
  std::vector<std::byte> const markers = written([&](Out& out) {
    for (auto type :
         {Kyn::NboAttrLog::AttrTransactionType::begin, Kyn::NboAttrLog::AttrTransactionType::end}) {
      out.transactionMarkerIs(MsgHeader{asB, 258, 1, 0, 0, 0}, type, 0);
    }
  });
  EXPECT_THROW(a.received(markers), Kyn::InternalException);
  EXPECT_THROW(a.received({}), Kyn::InternalException);
  EXPECT_EQ(source->portConfig().size(), 2u);
}

// An error that a writer raises reaches the owner of the log: at once when the Peer's call
// runs the writer itself, else at the Peer's next call.
TEST(PeerTest, AWritersErrorReachesTheOwner) {
  Peer a("b");
  Peer::Bits const readOnly(Kyn::AttrLogFlag::readOnly);
  Ptr<Vorn::PlatformStatus> const status = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("p"));
  a.publish(status, readOnly);
  std::size_t const introduced = a.pending().size();
  EXPECT_THROW(a.sent(introduced), Kyn::ReadOnlyException);
  status->featureActivatedIs(true);
  EXPECT_THROW(static_cast<void>(a.pending()), Kyn::ReadOnlyException);

  // Publishing a Config writes its child reference at once; the entity is on the log all
  // the same.
  Ptr<Vorn::Config> const config = Kyn::make<Vorn::Config>(Kyn::Name("c"));
  EXPECT_THROW(a.publish(config, readOnly), Kyn::ReadOnlyException);
  EXPECT_EQ(a.entity(Kyn::Name("c")).ptr(), config.ptr());
}

// Destroying a Peer releases its adapters: the entities at both ends stay usable, with no
// reactor of the log left on them.
TEST(PeerTest, DestroyingAPeerLeavesTheEntitiesUsable) {
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("x"));
  Ptr<Vorn::Config> copy;
  {
    auto a = std::make_unique<Peer>("b");
    {
      Peer b("a");
      Link link(*a, b);
      ConfigCase::fill(*source);
      a->publish(source);
      link.settle();
      copy = copyOf<Vorn::Config>(b, "x");
      ASSERT_TRUE(copy);
    }
    EXPECT_EQ(copy->notifieeList().count(), 0u);
    ConfigCase::change(*copy);
    source->maxConnectionsIs(9);
    EXPECT_FALSE(a->pending().empty());
  }
  EXPECT_EQ(source->notifieeList().count(), 0u);
  ConfigCase::change(*source);
  EXPECT_EQ(source->maxConnections(), 9);
  EXPECT_EQ(text(copy->serviceAclTypeVrfMap()->name()), "acl2");
}

// The other end binds ids of its own only, so an end never gives out one that the other end
// has bound: a child reference under an id of this end's is refused before anything is made,
// as an introduction under one is, and publishing then gives out that very id.
TEST(PeerIds, TheOtherEndBindsNoIdThatThisEndGivesOut) {
  Peer peer("publisher");
  // The other end introduces its Config "config" as its 3.0, then sets its child "acl" under
  // this end's 3.0.
  peer.received(LogTest::hex(
      "000000430000000100000000000000880100010000000000001c010c010b0000000c566f726e3a3a436f6e6669"
      "670c030700000006636f6e6669670c040a000000030000000003"));
  EXPECT_THROW(peer.received(LogTest::hex("000000290000000300000000000001110100000000000000970001"
                                          "070000000361636c0a000000030000000103")),
               Kyn::InternalException);
  Ptr<Vorn::Config> const config = copyOf<Vorn::Config>(peer, "config");
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->serviceAclTypeVrfMap());
  EXPECT_FALSE(peer.entity(Kyn::Name("acl")));

  // Under its own 5.0 the child is taken.
  peer.received(written([](Out& out) {
    out.nextHeaderIs(MsgHeader{EntityId(3, 0), 273, 1, 0, 151, 0});
    out << TransactToken::message << String8("acl") << EntityId(5, 0) << TransactToken::end;
  }));
  ASSERT_TRUE(config->serviceAclTypeVrfMap());
  Ptr<Kyn::StreamAdapter> const childAdapter = peer.demuxer().reactor(EntityId(5, 1));
  ASSERT_TRUE(childAdapter);
  EXPECT_EQ(childAdapter->kynNotifierEntity(), config->serviceAclTypeVrfMap().ptr());

  auto const mine = Kyn::make<Vorn::PlatformStatus>(Kyn::Name("platformStatus"));
  peer.publish(mine);
  EXPECT_EQ(peer.entity(Kyn::Name("platformStatus")), mine);
  EXPECT_EQ(idOn(peer, *mine), EntityId(3, 0));
  EXPECT_EQ(idOn(peer, *config), EntityId(3, 1));
}

}  // namespace
