// Messages that do not stand alone: string values in pieces, child entities, and the
// envelope around a child's message.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/replication/Adapters.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tests/model/Recorders.h>
#include <tests/replication/IncomingFixture.h>
#include <vector>

namespace {

using Kyn::make;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::answer;
using ReplTest::apply;
using ReplTest::Bytes;
using ReplTest::Items;
using ReplTest::Log;
using ReplTest::message;
using ReplTest::pieces;
using ReplTest::raised;
using ReplTest::Texts;
namespace Flag = Kyn::AttrLogFlag;
using Type = Kyn::StreamAdapter::AttrTransactionType;

class PiecesTest : public ::testing::Test {
 protected:
  // What the entity's flow-in holds: "none", or "<key> '<partial string>'".
  std::string flowIn() const {
    Ptr<Kyn::NboAttrLog::FlowIn> const flowIn = log.demuxer->flowIn(adapter->entityId());
    if (!flowIn) {
      return "none";
    }
    std::uint16_t const* const key = Kyn::NboAttrLog::kynFlowInIdx<std::uint16_t>(flowIn.ptr());
    String8::Iterator const* const at = Kyn::NboAttrLog::kynFlowInIterator(flowIn.ptr(), 258, true);
    if (key == nullptr || at == nullptr) {
      return key == nullptr && at == nullptr ? "empty" : "broken";
    }
    std::int64_t const received = -(std::int64_t{at->position()} + 1);
    return std::to_string(*key) + " '" +
           std::string(at->string().view().substr(0, static_cast<std::size_t>(received))) + "'";
  }

  Log log;
  Ptr<Vorn::StreamingStatus> streaming = make<Vorn::StreamingStatus>("streaming");
  Ptr<Vorn::StreamingStatus::KynNboAttrLogSa> adapter = log.adapter(streaming);
};

TEST_F(PiecesTest, ValueInThreePiecesIsAppliedWithItsLast) {
  streaming->clientHostnamesIs(7, String8("old"));
  streaming->clientHostnames()[7]->kynMarkedForDeletionIs(true);
  log.taken();
  std::vector<Bytes> const parts = pieces<std::uint16_t>(258, 7, "abcdefghi", 3);
  ASSERT_EQ(parts.size(), 3u);

  apply(log, *adapter, parts[0]);
  EXPECT_EQ(flowIn(), "7 'abc'");
  EXPECT_EQ(streaming->clientHostnames(7), String8("old"));
  apply(log, *adapter, parts[1]);
  EXPECT_EQ(flowIn(), "7 'abcdef'");
  EXPECT_EQ(streaming->clientHostnames(7), String8("old"));
  apply(log, *adapter, parts[2]);
  EXPECT_EQ(streaming->clientHostnames(7), String8("abcdefghi"));
  EXPECT_FALSE(streaming->clientHostnames()[7]->kynMarkedForDeletion());
  EXPECT_EQ(flowIn(), "none");
  EXPECT_TRUE(log.taken().empty());
  EXPECT_FALSE(adapter->flag(Flag::busy));
}

TEST_F(PiecesTest, WholeValueOfAnotherKeyLeavesTheUnfinishedOneAlone) {
  std::vector<Bytes> const parts = pieces<std::uint16_t>(258, 7, "abcdef", 3);
  apply(log, *adapter, parts[0]);
  apply(log, *adapter, pieces<std::uint16_t>(258, 3, "xyz", 3)[0]);
  EXPECT_EQ(streaming->clientHostnames(3), String8("xyz"));
  EXPECT_EQ(flowIn(), "7 'abc'");
  apply(log, *adapter, parts[1]);
  EXPECT_EQ(streaming->clientHostnames(7), String8("abcdef"));
}

TEST_F(PiecesTest, EmptyValueIsOneMessage) {
  std::vector<Bytes> const parts = pieces<std::uint16_t>(258, 4, "", 3);
  ASSERT_EQ(parts.size(), 1u);
  apply(log, *adapter, parts[0]);
  ASSERT_NE(streaming->clientHostnames()[4], nullptr);
  EXPECT_EQ(streaming->clientHostnames(4), String8());
  EXPECT_EQ(flowIn(), "none");
}

TEST_F(PiecesTest, AbortBetweenPiecesDropsWhatCameBefore) {
  std::vector<Bytes> const first = pieces<std::uint16_t>(258, 7, "abcdef", 3);
  apply(log, *adapter, first[0]);
  adapter->handleAttrTransaction(258, Type::abort, 0);
  EXPECT_EQ(flowIn(), "empty");
  std::vector<Bytes> const again = pieces<std::uint16_t>(258, 7, "uvwxyz", 3);
  apply(log, *adapter, again[0]);
  apply(log, *adapter, again[1]);
  EXPECT_EQ(streaming->clientHostnames(7), String8("uvwxyz"));
}

// A well-behaved peer aborts an unfinished value before it starts another, so a second one
// means that the bytes are not the stream the log was reading. The log ends: the new value's
// last piece, read on its own, would be a value that nobody set.
TEST_F(PiecesTest, SecondUnfinishedValueEndsTheLog) {
  apply(log, *adapter, pieces<std::uint16_t>(258, 7, "abcdef", 3)[0]);
  std::vector<Bytes> const other = pieces<std::uint16_t>(258, 8, "uvwxyz", 3);
  ASSERT_EQ(other.size(), 2u);
  EXPECT_NE(raised<Kyn::InternalException>([&] { apply(log, *adapter, other[0]); }), "(none)");
  EXPECT_EQ(flowIn(), "empty");
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.in->broken());

  EXPECT_NE(raised<Kyn::InternalException>([&] { apply(log, *adapter, other[1]); }), "(none)");
  EXPECT_EQ(streaming->clientHostnames().size(), 0u);
}

// The byte count that comes with a piece bounds its reading, and must lie inside it.
TEST_F(PiecesTest, ByteCountOutsideTheMessageIsRefused) {
  Bytes const whole = pieces<std::uint16_t>(258, 7, "abc", 3)[0];
  for (std::uint32_t const shift : {1u, 0xffffffffu}) {
    log.in->received(whole);
    ASSERT_TRUE(log.in->nextMessage());
    std::uint32_t const bytes = log.in->payloadBytes() + shift;  // one more, or one fewer
    EXPECT_NE(raised<Kyn::InternalException>(
                  [&] { adapter->handleAttrDeserialization(258, {}, bytes, nullptr); }),
              "(none)")
        << shift;
  }
  EXPECT_EQ(streaming->clientHostnames().size(), 0u);
  EXPECT_EQ(flowIn(), "none");
}

TEST(IncomingPieces, AnswerModeReadsOnlyTheKey) {
  Log log;
  auto const status = make<Vorn::Hardware::Status>("status");
  auto const adapter = log.adapter(status);
  auto const entry = make<Kyn::MsgChannel::Constrainer::KynEntry>();
  adapter->msgChannelEntryIs(entry);
  status->vcnMacToSwNameMapIs(3, String8("sw3"));
  log.taken();

  Ptr<ReplTest::In> const in = answer(*adapter, pieces<std::uint8_t>(281, 3, "abcdef", 3)[0]);
  EXPECT_EQ(entry->mode(), Kyn::MsgChannel::Mode::member);
  EXPECT_EQ(in->limit(), in->payloadBytes());
  EXPECT_EQ(in->position(), 2u);  // past the u8 key
  EXPECT_EQ(status->vcnMacToSwNameMap(3), String8("sw3"));
  EXPECT_EQ(log.taken(), (Texts{"281 1,0,0,0: u8 3 last 'sw3'"}));

  // A whole value of another key, applied, with a removal after it.
  apply(log, *adapter, pieces<std::uint8_t>(281, 5, "sw5", 8)[0]);
  EXPECT_EQ(status->vcnMacToSwNameMap(5), String8("sw5"));
  apply(log, *adapter,
        message(-281, [](Ptr<ReplTest::Out> const& out) { *out << std::uint8_t{3}; }));
  EXPECT_EQ(status->vcnMacToSwNameMap().size(), 1u);
  EXPECT_TRUE(log.taken().empty());
}

// Child entities.

Items child(char const* name, Kyn::EntityId id) {
  return [name, id](Ptr<ReplTest::Out> const& out) { *out << String8(name) << id; };
}

class ChildTest : public ::testing::Test {
 protected:
  Log log;
  Ptr<Vorn::Config> config = make<Vorn::Config>("config");
  Ptr<Vorn::Config::KynNboAttrLogSa> adapter = log.adapter(config);
  Fixture::Log heard;
  Ptr<Fixture::ConfigRecorder> reactor =
      Fixture::recorder<Fixture::ConfigRecorder>(&heard, "r", *config);
  Ptr<Kyn::MsgChannel::Constrainer::KynEntry> entry =
      make<Kyn::MsgChannel::Constrainer::KynEntry>();
};

TEST_F(ChildTest, NewChildIsMadeAndGetsItsAdapter) {
  adapter->msgChannelEntryIs(entry);
  apply(log, *adapter, message(273, child("acl1", Kyn::EntityId(5, 0))));
  Ptr<Acl::ServiceAclTypeVrfMap> const made = config->serviceAclTypeVrfMap();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), String8("acl1"));
  EXPECT_EQ(heard, (Fixture::Log{"r serviceAclTypeVrfMap"}));
  EXPECT_EQ(entry->mode(), Kyn::MsgChannel::Mode::member);
  EXPECT_TRUE(made->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out)));
  EXPECT_TRUE(log.taken().empty());
  EXPECT_FALSE(adapter->flag(Flag::busy));

  // The same name again keeps the child; nobody is told.
  apply(log, *adapter, message(273, child("acl1", Kyn::EntityId(5, 0))));
  EXPECT_EQ(config->serviceAclTypeVrfMap(), made);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.taken().empty());
}

// A reference that names no entity id the child's adapter can be bound to is refused before
// anything is made: none at all, the log's own, one that is not unified, one that this end
// gives out, or one that an adapter of another entity holds here.
TEST_F(ChildTest, ChildWithoutAUsableEntityIdIsRefusedBeforeAnythingIsMade) {
  using Kyn::NboAttrLog::Demuxer;
  struct Row {
    char const* what;
    Items items;
  };
  std::vector<Row> const rows = {
      {"no id", [](Ptr<ReplTest::Out> const& out) { *out << String8("acl1"); }},
      {"the log's id", child("acl1", Demuxer::logEntityId)},
      {"the log's id as this end sees it", child("acl1", Demuxer::fromLog(Demuxer::logEntityId))},
      {"an id that is not unified", child("acl1", Kyn::EntityId(4, 1))},
      {"an id that this end gives out", child("acl1", Demuxer::fromLog(Kyn::EntityId(601, 0)))},
      {"the parent's id", child("acl1", Demuxer::fromLog(adapter->entityId()))},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_NE(
        raised<Kyn::InternalException>([&] { apply(log, *adapter, message(273, row.items)); }),
        "(none)");
    EXPECT_FALSE(config->serviceAclTypeVrfMap());
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(adapter->flag(Flag::busy));
  }
}

// A child that this end made names the id that this end gave its adapter; the other end's
// reference to it under that id is taken, and changes nothing.
TEST_F(ChildTest, TheChildThatHoldsAnIdOfThisEndMayBeNamedByIt) {
  config->serviceAclTypeVrfMapIs(Kyn::Name("acl1"));
  Ptr<Acl::ServiceAclTypeVrfMap> const made = config->serviceAclTypeVrfMap();
  Ptr<Kyn::Entity::KynNboAttrLogSa> const childAdapter =
      made->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out));
  ASSERT_TRUE(childAdapter);
  ASSERT_TRUE(ReplTest::Demuxer::ownsId(childAdapter->entityId()));
  log.taken();
  heard.clear();
  apply(log, *adapter,
        message(273, child("acl1", ReplTest::Demuxer::fromLog(childAdapter->entityId()))));
  EXPECT_EQ(config->serviceAclTypeVrfMap(), made);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(log.demuxer->reactor(childAdapter->entityId()), childAdapter);
  EXPECT_FALSE(log.in->broken());
}

// The other end gave the id to another entity before: what follows is not the stream that
// the log was reading, and the log ends rather than reach the wrong copy with it.
TEST_F(ChildTest, ChildUnderAnIdThatTheOtherEndGaveAnotherEntityEndsTheLog) {
  Ptr<Vorn::PlatformStatus> const other = make<Vorn::PlatformStatus>("platformStatus");
  Ptr<Vorn::PlatformStatus::KynNboAttrLogSa> const otherAdapter = log.adapter(other, 0, false);
  Kyn::EntityId const theirs(7, 1);
  otherAdapter->doEntityIdIs(theirs, log.demuxer.ptr(), true);
  EXPECT_NE(raised<Kyn::InternalException>([&] {
              apply(log, *adapter, message(273, child("acl1", ReplTest::Demuxer::fromLog(theirs))));
            }),
            "(none)");
  EXPECT_FALSE(config->serviceAclTypeVrfMap());
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.in->broken());
  EXPECT_EQ(log.demuxer->reactor(theirs), otherAdapter);
}

TEST_F(ChildTest, RemovalAppliesOrAnswers) {
  config->serviceAclTypeVrfMapIs(Kyn::Name("acl1"));
  log.taken();
  heard.clear();
  answer(*adapter, message(-273));
  EXPECT_TRUE(config->serviceAclTypeVrfMap());
  std::vector<ReplTest::Message> const sent = log.messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.attributeId, 273);  // this end still has its child

  apply(log, *adapter, message(-273));
  EXPECT_FALSE(config->serviceAclTypeVrfMap());
  EXPECT_EQ(heard, (Fixture::Log{"r serviceAclTypeVrfMap"}));
  EXPECT_TRUE(log.taken().empty());
}

// Envelopes, in which an entity with a child looks for its child's message. The envelope's
// length and data offset count from the payload's start.

struct Envelope {
  std::uint16_t length;
  std::uint16_t dataOffset;
  std::vector<std::int32_t> integers;
};

Items envelope(Envelope const& e, Items const& after) {
  return [e, after](Ptr<ReplTest::Out> const& out) {
    *out << e.length << e.dataOffset;
    for (std::int32_t const integer : e.integers) {
      *out << integer;
    }
    if (after) {
      after(out);
    }
  };
}

TEST(IncomingEnvelope, FindsTheChildsMessage) {
  // u16 length and u16 data offset take 6 bytes, each integer 5.
  Items const dropped = [](Ptr<ReplTest::Out> const& out) { *out << std::uint32_t{99}; };
  Items const svc = [](Ptr<ReplTest::Out> const& out) {
    *out << std::uint32_t{99} << String8("svc") << Kyn::EntityId(5, 0);
  };
  // The child's entity id at data offset 31, after a byte that is not the child's.
  Items const svcAtOffset = [](Ptr<ReplTest::Out> const& out) {
    *out << std::uint32_t{99} << String8("svc") << std::uint8_t{0} << Kyn::EntityId(5, 0);
  };
  struct Case {
    char const* what;
    Kyn::AttributeId id;
    Envelope envelope;
    Items after;
    char const* child;  // the child's name afterwards, "" for none
  };
  std::vector<Case> const cases = {
      {"the child's id", 144, {16, 0, {17, 259}}, svc, "svc"},
      {"the child's data at the data offset", 144, {16, 31, {17, 259}}, svcAtOffset, "svc"},
      {"the child's removal", 144, {16, 0, {-259, 17}}, nullptr, ""},
      {"no child's id", 144, {11, 0, {17}}, dropped, "old"},
      {"no child's id, nothing dropped", -144, {11, 0, {17}}, nullptr, "old"},
  };
  for (Case const& c : cases) {
    Log log;
    auto const streaming = make<Vorn::StreamingStatus>("streaming");
    auto const adapter = log.adapter(streaming);
    streaming->aclStatusServiceIs(Kyn::Name("old"));
    EXPECT_EQ(raised([&] { apply(log, *adapter, message(c.id, envelope(c.envelope, c.after))); }),
              "(none)")
        << c.what;
    Ptr<Acl::StatusService> const now = streaming->aclStatusService();
    EXPECT_EQ(now ? std::string(now->name().view()) : std::string(), c.child) << c.what;
  }
}

// What a peer states of the envelope must lie inside the message.
TEST(IncomingEnvelope, BoundsOutsideTheMessageAreRefused) {
  Items const svc = [](Ptr<ReplTest::Out> const& out) {
    *out << std::uint32_t{99} << String8("svc") << Kyn::EntityId(5, 0);
  };
  struct Case {
    char const* what;
    Envelope envelope;
  };
  std::vector<Case> const cases = {
      {"length past the end", {200, 0, {17, 259}}},
      {"data offset past the end", {16, 200, {17, 259}}},
      {"length ending inside the child's id", {14, 0, {17, 259}}},
  };
  for (Case const& c : cases) {
    Log log;
    auto const streaming = make<Vorn::StreamingStatus>("streaming");
    auto const adapter = log.adapter(streaming);
    std::uint32_t const changes = streaming->changeCounter();
    EXPECT_NE(raised<Kyn::InternalException>(
                  [&] { apply(log, *adapter, message(144, envelope(c.envelope, svc))); }),
              "(none)")
        << c.what;
    EXPECT_EQ(streaming->changeCounter(), changes) << c.what;
    EXPECT_FALSE(adapter->flag(Flag::busy)) << c.what;
  }
}

}  // namespace
