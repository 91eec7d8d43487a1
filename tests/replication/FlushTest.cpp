// The flush: what it writes from a flow-out record, where it stops and what the next call resumes
// at, the pending aborts that go first, and the flush-in-progress bit it holds.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/replication/Adapters.h>

#include <gtest/gtest.h>

#include <string>
#include <tests/model/Tables.h>
#include <tests/replication/Fixture.h>
#include <vector>

namespace {

using Kyn::AttributeId;
using Kyn::make;
using Kyn::Name;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::Log;
using ReplTest::Texts;
using Vorn::Config;
namespace Flag = Kyn::AttrLogFlag;
constexpr std::uint8_t pauseBit = Kyn::NboAttrLog::FlowOut::pauseBit;

// An adapter with a flow-out record that owes nothing yet, as a deferred change makes one.
template <class E>
struct Flushing {
  explicit Flushing(Log& log, std::uint32_t bits = 0, AttributeId start = 2147483647)
      : entity(make<E>(Name("entity"))), adapter(log.adapter(entity, bits)) {
    log.demuxer->createFlowOut(
        adapter, Kyn::ConnectDesc(Kyn::EntityUriPath(), Kyn::EntityUriPath()), false, start);
    flow = adapter->flowOut();
  }
  // One call of the flush, as the runtime makes it.
  AttributeId from(AttributeId id) {
    adapter->kynFlowStoppedIs(false);
    return adapter->handleAttrFlowOut(id);
  }

  Ptr<E> entity;
  Ptr<typename E::KynNboAttrLogSa> adapter;
  Ptr<typename E::KynNboAttrLogSa::FlowOut> flow;
};

TEST(FlushTest, WritesTheDirtyAttributeAndVisitsEveryOtherOne) {
  Log log;
  Flushing<Config> flushing(log);
  flushing.flow->kynDirtyBitSet0().kynIsEnabledDirtyIs(true);

  EXPECT_EQ(flushing.from(258), 0);
  EXPECT_EQ(log.taken(), Texts{"261 1,0,0,0: int 0"});
  EXPECT_EQ(flushing.flow->attrId(), Tables::lastId<Config>());
  EXPECT_FALSE(flushing.flow->hasDirtyAttributes());
  EXPECT_FALSE(flushing.adapter->flag(Flag::flushInProgress));
}

TEST(FlushTest, WithoutRoomACollectionStopsWhereItsResendLeft) {
  {
    // The resend of members not yet synced stops at the first one.
    Log log;
    Flushing<Config> flushing(log, 0, 258);
    flushing.entity->portConfigIs(Vorn::PortConfig(String8("eth1")));
    flushing.entity->portConfigIs(Vorn::PortConfig(String8("eth2")));
    log.clog();
    EXPECT_EQ(flushing.from(258), 258);
  }
  {
    // Done, and something else still owed: the next attribute.
    Log log;
    Flushing<Config> flushing(log);
    flushing.flow->kynDirtyBitSet0().kynIsEnabledDirtyIs(true);
    log.clog();
    EXPECT_EQ(flushing.from(258), 259);
  }
  {
    // Done, and nothing owed.
    Log log;
    Flushing<Config> flushing(log);
    log.clog();
    EXPECT_EQ(flushing.from(258), 0);
  }
}

TEST(FlushTest, PauseStopsAtTheAttributeWhichTheNextCallWritesAgain) {
  Log log;
  Flushing<Config> flushing(log);
  flushing.flow->kynDirtyBitSet0().kynIsEnabledDirtyIs(true);
  log.clog();

  // The writer finds no room: the runtime pauses the flow at enabled.
  EXPECT_EQ(flushing.from(261), 261);
  EXPECT_TRUE(log.taken().empty());
  EXPECT_NE(flushing.flow->dataBits() & pauseBit, 0);
  EXPECT_TRUE(flushing.flow->hasDirtyAttributes());

  EXPECT_EQ(flushing.from(261), 0);
  EXPECT_EQ(log.taken(), Texts{"261 1,0,0,0: int 0"});
  EXPECT_EQ(flushing.flow->dataBits() & pauseBit, 0);
  EXPECT_FALSE(flushing.flow->hasDirtyAttributes());
}

struct StopCase {
  AttributeId from;
  AttributeId resumes;
};

constexpr AttributeId lastConfigId = Tables::lastId<Config>();

class ConfigStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(ConfigStopTest, ResumesAtTheNextAttribute) {
  Log log;
  Flushing<Config> flushing(log);
  log.clog();
  EXPECT_EQ(flushing.from(GetParam().from), GetParam().resumes);
  EXPECT_TRUE(log.taken().empty());
}

INSTANTIATE_TEST_SUITE_P(Stops, ConfigStopTest,
                         testing::Values(StopCase{262, 263}, StopCase{268, 269},
                                         StopCase{lastConfigId - 1, lastConfigId},
                                         StopCase{lastConfigId, 0}, StopCase{300, 0},
                                         StopCase{100, 258}),
                         [](auto const& info) { return "from" + std::to_string(info.param.from); });

class StatusStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(StatusStopTest, SkipsWhatIsNotReplicated) {
  Log log;
  Flushing<Vorn::Hardware::Status> flushing(log);
  flushing.flow->kynDirtyBitSet0().kynIsInitializedDirtyIs(true);  // something else is owed
  log.clog();
  EXPECT_EQ(flushing.from(GetParam().from), GetParam().resumes);
  EXPECT_TRUE(log.taken().empty());
}

INSTANTIATE_TEST_SUITE_P(Stops, StatusStopTest,
                         testing::Values(StopCase{262, 263}, StopCase{263, 265}, StopCase{275, 277},
                                         StopCase{264, 0}, StopCase{276, 0}),
                         [](auto const& info) { return "from" + std::to_string(info.param.from); });

TEST(FlushTest, BelowTheEntitysAttributesWalksFromTheFirst) {
  Log log;
  Flushing<Vorn::PlatformStatus> flushing(log);
  flushing.flow->kynDirtyBitSet0().kynIsFeatureActivatedDirtyIs(true);
  EXPECT_EQ(flushing.from(100), 0);
  EXPECT_EQ(log.taken(), Texts{"258 0,1,0,0: bool 0"});
  EXPECT_EQ(flushing.from(259), 0);
  EXPECT_TRUE(log.taken().empty());
}

TEST(FlushTest, ChildReferenceWrittenOrPausedUntilTheChildHasAnId) {
  {
    Log log;
    Flushing<Config> flushing(log);
    flushing.entity->serviceAclTypeVrfMapIs(Name("acl"));  // deferred: not in a flush
    EXPECT_TRUE(log.taken().empty());
    EXPECT_EQ(flushing.from(273), 0);
    Texts const sent = log.taken();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "273 1,0,151,0: str 'acl' eid 5.0");
  }
  {
    Log log;
    Flushing<Config> flushing(log);
    flushing.entity->serviceAclTypeVrfMapIs(Name("acl"));
    // The child's adapter on the output has no entity id yet.
    auto const unbound =
        flushing.entity->serviceAclTypeVrfMap()->kynNboAttrLogSaIs({}, 0, log.out, nullptr);
    EXPECT_EQ(flushing.from(273), 273);
    EXPECT_TRUE(log.taken().empty());
    EXPECT_NE(flushing.flow->dataBits() & pauseBit, 0);
    EXPECT_TRUE(flushing.flow->hasDirtyAttributes());
  }
}

TEST(FlushTest, PendingAbortsGoFirstInTableOrderAndLeaveTheTable) {
  Log log;
  Flushing<Config> flushing(log);
  for (AttributeId const id : {273, 258, 269}) {
    flushing.flow->pendingAbortIs(id, true);
  }
  Texts expected;
  for (auto at = flushing.flow->pendingAborts().begin(); at; at.advance()) {
    expected.push_back(std::to_string(at->key()) + " marker abort 0");
  }
  ASSERT_EQ(expected.size(), 3u);

  EXPECT_EQ(flushing.from(300), 0);
  EXPECT_EQ(log.taken(), expected);
  EXPECT_EQ(flushing.flow->pendingAborts().count(), 0u);
}

// A flow-out record that owes nothing more leaves its adapter; the other end is told to drop the
// string that it still holds, when a piece of it has left, and only then.
TEST(FlushTest, ADroppedFlowAbortsOnlyAStringOfWhichAPieceLeft) {
  struct Case {
    std::int32_t offset;
    Texts sent;
  };
  for (Case const& c : {Case{0, {}}, Case{2, {"258 marker abort 0"}}}) {
    Log log;
    Flushing<Vorn::PlatformStatus> flushing(log);
    flushing.flow->attrIdIs(258);
    Kyn::NboAttrLog::kynFlowOutValueEnq(Ptr<Kyn::NboAttrLog::FlowOut>(flushing.flow),
                                        String8::IteratorConst(String8("abcd"), c.offset));
    log.demuxer->flush();
    EXPECT_EQ(flushing.adapter->flowOut(), nullptr) << c.offset;
    EXPECT_EQ(log.taken(), c.sent) << c.offset;
  }
}

TEST(FlushTest, WithoutAFlowOnlyWhatNeedsNoneIsDone) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  EXPECT_EQ(adapter->handleAttrFlowOut(300), 0);
  EXPECT_THROW(adapter->handleAttrFlowOut(258), Kyn::InternalException);
  EXPECT_THROW(adapter->handleAttrFlowOut(100), Kyn::InternalException);
  EXPECT_FALSE(adapter->flag(Flag::flushInProgress));
  EXPECT_THROW(adapter->freeResyncState(nullptr), Kyn::InternalException);

  // A writer that is to send unscheduled needs the flow-out record to note the change in.
  adapter->flagsIs(Flag::scheduledSending, false);
  EXPECT_THROW(adapter->onEnabled(), Kyn::InternalException);
  EXPECT_TRUE(log.taken().empty());
}

TEST(FlushTest, FlushInProgressBitIsPutBackAlsoAfterAnError) {
  Log log;
  Flushing<Config> flushing(log, Flag::readOnly);
  flushing.flow->kynDirtyBitSet0().kynIsEnabledDirtyIs(true);
  EXPECT_THROW(flushing.from(258), Kyn::ReadOnlyException);
  EXPECT_FALSE(flushing.adapter->flag(Flag::flushInProgress));

  // A flush inside a flush leaves the bit to the outer one.
  flushing.adapter->flagsIs(Flag::readOnly, false);
  flushing.adapter->flagsIs(Flag::flushInProgress, true);
  EXPECT_EQ(flushing.from(258), 0);
  EXPECT_EQ(log.taken(), Texts{"261 1,0,0,0: int 0"});
  EXPECT_TRUE(flushing.adapter->flag(Flag::flushInProgress));
}

}  // namespace
