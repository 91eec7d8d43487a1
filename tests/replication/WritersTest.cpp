// The plain writers: the message of each kind of value, the gates that send nothing, the
// way between writing at once and deferring into the flow-out record, the read-only refusal, and
// the echo of a received change.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/replication/Adapters.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tests/replication/Fixture.h>

namespace {

using Kyn::make;
using Kyn::Name;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::Log;
using ReplTest::Texts;
using Vorn::Config;
namespace Flag = Kyn::AttrLogFlag;

// One writer of each kind of value, through the entity's mutator, writing at once.
struct FamilyCase {
  char const* name;
  std::function<void(Log&)> change;
  std::string written;
};

template <class E>
Ptr<E> published(Log& log) {
  auto entity = make<E>(Name("entity"));
  log.adapter(entity);
  return entity;
}

// The records' messages carry their log form, whose bytes the value encoding's tests check.
Vorn::GlobalThresholdsConfig thresholds() {
  Vorn::GlobalThresholdsConfig value;
  value.highThresholdIs(Vorn::QueueLength(5));
  value.lowThresholdIs(Vorn::QueueLength(3));
  value.validIs(true);
  return value;
}

Vorn::PercentageThresholdsConfig percentages() {
  Vorn::PercentageThresholdsConfig value;
  value.percentHighThresholdIs(Vorn::Percentage(90));
  value.isActiveIs(true);
  return value;
}

class FamilyTest : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyTest, WritesOneMessage) {
  Log log;
  GetParam().change(log);
  std::vector<ReplTest::Message> const messages = log.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, GetParam().written);
  EXPECT_EQ(messages[0].header.entityId, Kyn::EntityId(3, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FamilyTest,
    testing::Values(
        FamilyCase{"qLenInterval",
                   [](Log& log) { published<Config>(log)->qLenIntervalIs(Vorn::QLenInterval(80)); },
                   "259 1,0,0,0: u32 80"},
        FamilyCase{"logInterval", [](Log& log) { published<Config>(log)->logIntervalIs(0.5); },
                   "260 1,0,0,0: dbl 0.5"},
        FamilyCase{"enabled",
                   [](Log& log) { published<Config>(log)->enabledIs(Vorn::enabledByCli); },
                   "261 1,0,0,0: int 1"},
        FamilyCase{"streaming", [](Log& log) { published<Config>(log)->streamingIs(true); },
                   "262 0,1,0,0: bool 1"},
        FamilyCase{"streamingVrf",
                   [](Log& log) { published<Config>(log)->streamingVrfIs(L3::VrfName("mgmt")); },
                   "263 1,0,0,0: str 'mgmt'"},
        FamilyCase{"maxConnections",  // the writer writes the value held, 10
                   [](Log& log) { log.adapter(make<Config>(Name("entity")))->onMaxConnections(); },
                   "264 0,2,0,0: u16 10"},
        FamilyCase{"globalThresholdsConfig",
                   [](Log& log) { published<Config>(log)->globalThresholdsConfigIs(thresholds()); },
                   "265 1,0,0,0: " + ReplTest::itemsOf(thresholds())},
        FamilyCase{
            "percentageThresholdsConfig",
            [](Log& log) { published<Config>(log)->percentageThresholdsConfigIs(percentages()); },
            "272 1,0,0,0: " + ReplTest::itemsOf(percentages())},
        FamilyCase{"featureActivated",
                   [](Log& log) { published<Vorn::PlatformStatus>(log)->featureActivatedIs(true); },
                   "258 0,1,0,0: bool 1"},
        FamilyCase{"runnable",
                   [](Log& log) { published<Vorn::Hardware::Platform>(log)->runnableIs(true); },
                   "258 0,1,0,0: bool 1"},
        FamilyCase{"maxThreshold",
                   [](Log& log) {
                     published<Vorn::Hardware::Status>(log)->maxThresholdIs(Vorn::QueueLength(7));
                   },
                   "258 1,0,0,0: u32 7"},
        FamilyCase{
            "bytesPerTxmpSegment",
            [](Log& log) { published<Vorn::Hardware::Status>(log)->bytesPerTxmpSegmentIs(1024); },
            "267 0,2,0,0: u16 1024"},
        FamilyCase{"queueLenUnit",
                   [](Log& log) {
                     published<Vorn::Hardware::Status>(log)->queueLenUnitIs(
                         Vorn::queueLenUnitBytes);
                   },
                   "277 1,0,0,0: int 1"},
        FamilyCase{"initialized",
                   [](Log& log) { published<Vorn::Hardware::Status>(log)->initializedIs(true); },
                   "297 0,1,0,0: bool 1"}),
    [](auto const& info) { return std::string(info.param.name); });

// The gates that send nothing: no message, no flow-out record, and the busy flag as stated.
struct GateCase {
  char const* name;
  std::uint32_t set;
  std::uint32_t cleared;
  bool busyAfter;
};

class GateTest : public testing::TestWithParam<GateCase> {};

TEST_P(GateTest, SendsAndMarksNothing) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  log.clog();  // a writer that passed would defer into a new flow-out record
  adapter->flagsIs(GetParam().set, true);
  adapter->flagsIs(GetParam().cleared, false);
  std::uint32_t const reads = config->readCounter();

  config->enabledIs(Vorn::enabledByCli);
  EXPECT_TRUE(log.taken().empty());
  EXPECT_EQ(adapter->flowOut(), nullptr);
  EXPECT_EQ(adapter->flag(Flag::busy), GetParam().busyAfter);
  EXPECT_EQ(config->readCounter(), reads);
}

INSTANTIATE_TEST_SUITE_P(Gates, GateTest,
                         testing::Values(GateCase{"syncModeApplied",
                                                  Flag::syncModeApplied | Flag::busy, 0, true},
                                         GateCase{"busy", Flag::busy, 0, false},
                                         GateCase{"childAdapter", Flag::childAdapter, 0, false},
                                         GateCase{"notSending", Flag::notSending, 0, false},
                                         GateCase{"detached", 0, Flag::attached, false}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(WritersTest, NoOutputNoWrite) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  adapter->doRemountSelf(nullptr);
  adapter->flagsIs(Flag::busy, true);
  adapter->onEnabled();
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.taken().empty());
}

// The way a change goes once the gates are passed.
struct WayCase {
  char const* name;
  bool flow;   // a flow-out record is held: sending is not scheduled
  bool flush;  // the adapter's flush runs
  bool clogged;
  bool hold;  // the buffer-hold bit
  bool written;
  bool dirty;  // enabled's bit in the flow-out record afterwards
  bool made;   // a flow-out record made for the change
};

class WayTest : public testing::TestWithParam<WayCase> {};

TEST_P(WayTest, WritesOrDefers) {
  WayCase const& c = GetParam();
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config, c.hold ? Flag::bufferHold : 0);
  if (c.flow) {
    log.demuxer->createFlowOut(
        adapter, Kyn::ConnectDesc(Kyn::EntityUriPath(), Kyn::EntityUriPath()), false, 2147483647);
    // The writer sets or clears the bit.
    adapter->flowOut()->kynDirtyBitSet0().kynIsEnabledDirtyIs(!c.dirty);
  }
  EXPECT_EQ(adapter->flag(Flag::scheduledSending), !c.flow);
  if (c.clogged) {
    log.clog();
  }
  adapter->flagsIs(Flag::flushInProgress, c.flush);
  std::uint32_t const reads = config->readCounter();

  config->enabledIs(Vorn::enabledByCli);
  EXPECT_EQ(log.taken(), c.written ? Texts{"261 1,0,0,0: int 1"} : Texts{});
  EXPECT_EQ(config->readCounter(), reads + (c.written ? 1 : 0));
  if (!c.flow && !c.made) {
    EXPECT_EQ(adapter->flowOut(), nullptr);
    return;
  }
  ASSERT_NE(adapter->flowOut(), nullptr);
  constexpr std::uint32_t enabledBit = 1u << 4;
  EXPECT_EQ((adapter->flowOut()->kynDirtyBitSet0().word(0) & enabledBit) != 0, c.dirty);
  if (c.made) {
    EXPECT_EQ(adapter->flowOut()->attrId(), 261);
  }
  // Inside the flush without room the change waits for the next call.
  bool const paused = (adapter->flowOut()->dataBits() & Kyn::NboAttrLog::FlowOut::pauseBit) != 0;
  EXPECT_EQ(paused, c.flow && c.flush && c.clogged);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayTest,
    testing::Values(
        //      name                     flow   flush  clogged hold   written dirty  made
        WayCase{"scheduledWithRoom", false, false, false, false, true, false, false},
        WayCase{"scheduledClogged", false, false, true, false, false, true, true},
        WayCase{"scheduledHeld", false, false, false, true, false, true, true},
        WayCase{"scheduledInFlush", false, true, true, true, true, false, false},
        WayCase{"flowOutsideFlush", true, false, false, false, false, true, false},
        WayCase{"flowInFlush", true, true, false, false, true, false, false},
        WayCase{"flowInFlushClogged", true, true, true, false, false, true, false}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(WritersTest, ReadOnlyAdapterRefusesTheChangeWhichStaysStored) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config, Flag::readOnly);

  // Through the notification pass the error goes to the owner of the log.
  config->enabledIs(Vorn::enabledByCli);
  EXPECT_EQ(config->enabled(), Vorn::enabledByCli);
  EXPECT_TRUE(log.taken().empty());
  EXPECT_THROW(log.demuxer->raiseError(), Kyn::ReadOnlyException);

  try {
    adapter->onStreamingVrf();
    ADD_FAILURE() << "no read-only error";
  } catch (Kyn::ReadOnlyException const& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr("streamingVrf"));
  }
  EXPECT_TRUE(log.taken().empty());
  EXPECT_EQ(adapter->flowOut(), nullptr);
}

// Changes its entity's streaming back, and enabled too, whenever streaming changes.
class Undoer : public Config::Notifiee {
 public:
  void onStreaming() override {
    Config* const config = const_cast<Config*>(notifier());  // NOLINT
    config->streamingIs(false);
    config->enabledIs(Vorn::disabledByCli);
  }
};

TEST(WritersTest, ReceivedChangeIsNotEchoedButAReactorsOtherChangeIsSent) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config, 0, false);
  // The other end publishes the entity: an id it gave out, as this end sees it.
  adapter->doEntityIdIs(Kyn::EntityId(5, 1), log.demuxer.ptr(), true);
  auto const undoer = make<Undoer>();
  undoer->isRegisteredNotifieeIs(true);
  undoer->notifierIs(config);

  log.deliver(ReplTest::frame(ReplTest::MsgHeader{Kyn::EntityId(5, 0), 262, 0, 1, 0, 0},
                              [](auto const& out) { *out << true; }));
  EXPECT_FALSE(config->streaming());
  EXPECT_EQ(config->enabled(), Vorn::disabledByCli);
  // The reactor's own change of the attribute received is not sent; its other one is.
  EXPECT_EQ(log.taken(), Texts{"261 1,0,0,0: int 2"});
  EXPECT_FALSE(adapter->flag(Flag::busy));
}

}  // namespace
