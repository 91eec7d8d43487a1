// The keyed collections on the log: the messages of a member set and removal for every
// collection, a member change that waits in the flow-out record's dirty keys, and the resend that
// writes a collection whole between markers, stops and resumes at a bookmark, and then
// writes the dirty keys.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/model/Warning.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/types/EthSpeed.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tests/model/Tables.h>
#include <tests/replication/Fixture.h>

namespace {

using Kyn::make;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::Log;
using ReplTest::Texts;
using Vorn::Config;
using Anchor = Kyn::Entity::KynNboAttrLogSa::HandlingScheduledFlowOutAnchor;
using ConfigFlow = Config::KynNboAttrLogSa::FlowOut;

constexpr Kyn::AttributeId portConfigId = Tables::idOf<Config>("portConfig");
constexpr std::uint32_t markerBytes = 35;  // a transaction marker's frame

Vorn::PortConfig port(char const* name, std::uint32_t high = 0) {
  Vorn::PortConfig record(String8{name});
  record.highThresholdIs(Vorn::QueueLength(high));
  return record;
}

// The message that sets this member: the collection's id, the header of a record, and the
// record's own log form, whose bytes the value encoding's tests check field by field.
std::string setText(Vorn::PortConfig const& member) {
  ReplTest::Bytes const alone =
      ReplTest::frame(ReplTest::MsgHeader{Kyn::EntityId(), portConfigId},
                      [&](Kyn::Ptr<ReplTest::Out> const& out) { out << member; });
  std::string const items = ReplTest::parse(alone).at(0).text;
  return std::to_string(portConfigId) + " 1,0,0,0:" + items.substr(items.find(':') + 1);
}

// The frame of a member with a two-letter name.
std::uint32_t portConfigBytes() {
  return static_cast<std::uint32_t>(
      ReplTest::frame(ReplTest::MsgHeader{Kyn::EntityId(), portConfigId},
                      [](Kyn::Ptr<ReplTest::Out> const& out) { out << port("p1"); })
          .size());
}

// The adapter's flow-out record, made with `start` unless it has one.
Ptr<ConfigFlow> flowOf(Log& log, Ptr<Config::KynNboAttrLogSa> const& adapter,
                       Kyn::AttributeId start) {
  log.demuxer->createFlowOut(Ptr<Kyn::StreamAdapter>(adapter),
                             Kyn::ConnectDesc(Kyn::EntityUriPath(), Kyn::EntityUriPath()), false,
                             start);
  return Ptr<ConfigFlow>(static_cast<ConfigFlow*>(adapter->flowOut().ptr()));
}

// Its bit follows the flow-out record's own, bit 0, at the collection's place in the table.
bool portConfigSynced(ConfigFlow& flow) {
  constexpr unsigned bit = 1 + Tables::placeOf<Config>("portConfig");
  return (flow.kynDirtyBitSet0().word(bit / 32) >> (bit % 32) & 1u) != 0;
}

// One resend of portConfig as the flush makes it: in progress, on the collection, with the
// flow open again and no pause left from an earlier call.
bool resendPortConfig(Ptr<Config::KynNboAttrLogSa> const& adapter, ConfigFlow& flow) {
  Anchor const inFlush(Ptr<Kyn::Entity::KynNboAttrLogSa>(adapter), true);
  adapter->kynFlowStoppedIs(false);
  flow.kynDataBitsIs(flow.dataBits() & ~Kyn::NboAttrLog::FlowOut::pauseBit);
  flow.attrIdIs(portConfigId);
  return adapter->kynHandlePortConfigSerializeColl();
}

// Each collection's member messages, as written at once. `run` makes the entity, gives it
// an adapter on the log and changes one member.
struct MemberCase {
  char const* name;
  std::function<void(Log&)> run;
  std::string written;
};

class MemberMessages : public testing::TestWithParam<MemberCase> {};

TEST_P(MemberMessages, AreWrittenAtOnceWithTheCollectionsIdAndItsNegationForARemoval) {
  Log log;
  GetParam().run(log);
  std::vector<ReplTest::Message> const written = log.messages();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].text, GetParam().written);
}

template <class E>
Ptr<E> entityOn(Log& log, std::function<void(E&)> const& before = {}) {
  auto entity = make<E>(Kyn::Name("e"));
  if (before) {
    before(*entity);
  }
  log.adapter(entity);
  return entity;
}

using Vorn::StreamingStatus;
using Vorn::Hardware::Status;

INSTANTIATE_TEST_SUITE_P(
    EveryCollection, MemberMessages,
    testing::Values(
        MemberCase{"portConfigSet",
                   [](Log& log) { entityOn<Config>(log)->portConfigIs(port("eth1", 5)); },
                   setText(port("eth1", 5))},
        MemberCase{"portConfigRemoval",
                   [](Log& log) {
                     entityOn<Config>(log, [](Config& c) {
                       c.portConfigIs(port("eth1"));
                     })->portConfigDel("eth1");
                   },
                   "-258 1,0,0,0: str 'eth1'"},
        MemberCase{"mirrorDestIntfSet",
                   [](Log& log) { entityOn<Config>(log)->mirrorDestIntfIs("x", true); },
                   "269 1,0,0,0: str 'x' bool 1"},
        MemberCase{"mirrorDestIntfRemoval",
                   [](Log& log) {
                     entityOn<Config>(log, [](Config& c) {
                       c.mirrorDestIntfIs("x", true);
                     })->mirrorDestIntfDel("x");
                   },
                   "-269 1,0,0,0: str 'x'"},
        MemberCase{"maxQueueLenPerSpeedPrivateSet",
                   [](Log& log) {
                     entityOn<Status>(log)->maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps,
                                                                         Vorn::QueueLength(7));
                   },
                   "263 1,0,0,0: int 4 u32 7"},
        MemberCase{"maxQueueLenPerSpeedPrivateRemoval",
                   [](Log& log) {
                     entityOn<Status>(log, [](Status& s) {
                       s.maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps,
                                                      Vorn::QueueLength(7));
                     })->maxQueueLenPerSpeedPrivateDel(Interface::ethSpeed10Gbps);
                   },
                   "-263 1,0,0,0: int 4"},
        MemberCase{"warningSet",
                   [](Log& log) {
                     entityOn<Status>(log)->warningIs(
                         Vorn::Warning(String8("W1"), String8("sum"), String8("msg")));
                   },
                   "265 1,0,0,0: str 'W1' str 'sum' str 'msg'"},
        MemberCase{"warningRemoval",
                   [](Log& log) {
                     entityOn<Status>(log, [](Status& s) {
                       s.warningIs(Vorn::Warning(String8("W1"), String8("s"), String8("m")));
                     })->warningDel("W1");
                   },
                   "-265 1,0,0,0: str 'W1'"},
        MemberCase{"clientHostnamesSet",
                   [](Log& log) { entityOn<StreamingStatus>(log)->clientHostnamesIs(7, "et1"); },
                   "258 1,0,0,0: u16 7 last 'et1'"},
        MemberCase{"clientHostnamesSetOfTheEmptyString",
                   [](Log& log) {
                     entityOn<StreamingStatus>(log, [](StreamingStatus& s) {
                       s.clientHostnamesIs(7, "old");
                     })->clientHostnamesIs(7, "");
                   },
                   "258 1,0,0,0: u16 7 last ''"},
        MemberCase{"clientHostnamesRemoval",
                   [](Log& log) {
                     entityOn<StreamingStatus>(log, [](StreamingStatus& s) {
                       s.clientHostnamesIs(7, "et1");
                     })->clientHostnamesDel(7);
                   },
                   "-258 1,0,0,0: u16 7"},
        MemberCase{"vcnMacToSwNameMapSet",
                   [](Log& log) { entityOn<Status>(log)->vcnMacToSwNameMapIs(3, "sw"); },
                   "281 1,0,0,0: u8 3 last 'sw'"},
        MemberCase{"vcnMacToSwNameMapRemoval",
                   [](Log& log) {
                     entityOn<Status>(log, [](Status& s) {
                       s.vcnMacToSwNameMapIs(3, "sw");
                     })->vcnMacToSwNameMapDel(3);
                   },
                   "-281 1,0,0,0: u8 3"}),
    [](testing::TestParamInfo<MemberCase> const& info) { return std::string(info.param.name); });

TEST(MemberWriter, ReceivedChangeIsNotSentBackAndClearsTheBusyFlag) {
  Log log;
  auto const config = make<Config>(Kyn::Name("c"));
  auto const adapter = log.adapter(config);
  adapter->flagsIs(ReplTest::Flag::busy, true);
  config->portConfigIs(port("eth1"));
  EXPECT_TRUE(log.taken().empty());
  EXPECT_FALSE(adapter->flag(ReplTest::Flag::busy));
}

TEST(MemberWriter, DeferredChangeWaitsAsADirtyKeyUntilTheFlushWritesIt) {
  Log log;
  auto const config = make<Config>(Kyn::Name("c"));
  auto const adapter = log.adapter(config);
  Ptr<ConfigFlow> const flow = flowOf(log, adapter, 2147483647);

  // Outside the flush nothing goes at once; the key, not the value, is kept.
  config->portConfigIs(port("eth1", 1));
  config->portConfigIs(port("eth1", 2));
  EXPECT_TRUE(log.taken().empty());
  EXPECT_TRUE(flow->hasDirtyAttributes());

  // Inside it, a change written at once takes its key out of the map.
  {
    Anchor const inFlush(Ptr<Kyn::Entity::KynNboAttrLogSa>(adapter), true);
    config->portConfigIs(port("eth1", 3));
  }
  EXPECT_EQ(log.taken(), Texts{setText(port("eth1", 3))});
  EXPECT_FALSE(flow->kynIsPortConfigDirtyDel("eth1"));
}

TEST(MemberWriter, WithoutAFlowAHeldBufferDefersIntoANewFlowOnTheCollection) {
  Log log;
  auto const config = make<Config>(Kyn::Name("c"));
  auto const adapter = log.adapter(config);
  adapter->flagsIs(ReplTest::Flag::bufferHold, true);
  config->mirrorDestIntfIs("x", true);
  EXPECT_TRUE(log.taken().empty());
  auto* const flow = static_cast<ConfigFlow*>(adapter->flowOut().ptr());
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->attrId(), 269);
  EXPECT_TRUE(flow->kynIsMirrorDestIntfDirtyDel("x"));
}

TEST(Resend, OfAnEmptyCollectionIsABeginAndAnEnd) {
  Log log;
  auto const config = make<Config>(Kyn::Name("c"));
  auto const adapter = log.adapter(config);
  Ptr<ConfigFlow> const flow = flowOf(log, adapter, 0);
  EXPECT_TRUE(resendPortConfig(adapter, *flow));
  EXPECT_EQ(log.taken(), (Texts{"258 marker begin 0", "258 marker end 0"}));
  EXPECT_TRUE(portConfigSynced(*flow));
}

// The names of the portConfig members that the messages set, and the markers, in order.
std::vector<std::string> namesOf(std::vector<ReplTest::Message> const& messages) {
  std::vector<std::string> names;
  for (ReplTest::Message const& message : messages) {
    if (message.marker) {
      names.push_back(message.text.substr(message.text.find("marker ") + 7));
    } else {
      std::size_t const from = message.text.find("str '") + 5;
      names.push_back(message.text.substr(from, message.text.find('\'', from) - from));
    }
  }
  return names;
}

TEST(Resend, StoppedByTheFlowResumesAtTheBookmarkedNextMemberWithoutASecondBegin) {
  // Room for the begin marker and two members before the flow says no.
  Log log(ReplTest::Out::maxMessageBytes + markerBytes + 2 * portConfigBytes() - 1);
  auto const config = make<Config>(Kyn::Name("c"));
  for (char const* name : {"p1", "p2", "p3", "p4", "p5"}) {
    config->portConfigIs(port(name));
  }
  auto const adapter = log.adapter(config);
  Ptr<ConfigFlow> const flow = flowOf(log, adapter, 0);

  EXPECT_FALSE(resendPortConfig(adapter, *flow));
  std::vector<std::string> first = namesOf(log.messages());
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], "begin 0");
  EXPECT_NE(flow->bookmark(), nullptr);
  EXPECT_FALSE(portConfigSynced(*flow));

  EXPECT_TRUE(resendPortConfig(adapter, *flow));
  std::vector<std::string> second = namesOf(log.messages());
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second.back(), "end 0");
  EXPECT_TRUE(portConfigSynced(*flow));

  // Every member once, in the table's order across both calls.
  std::vector<std::string> members(first.begin() + 1, first.end());
  members.insert(members.end(), second.begin(), second.end() - 1);
  std::vector<std::string> inTableOrder;
  for (auto const& member : config->portConfig()) {
    inTableOrder.emplace_back(member.key().view());
  }
  EXPECT_EQ(members, inTableOrder);
}

TEST(Resend, PausedAtAMemberWritesThatMemberAgainWhenItResumes) {
  // The begin marker leaves no room: the first member's write pauses the flow.
  Log log(ReplTest::Out::maxMessageBytes + markerBytes - 1);
  auto const config = make<Config>(Kyn::Name("c"));
  config->portConfigIs(port("p1"));
  config->portConfigIs(port("p2"));
  auto const adapter = log.adapter(config);
  Ptr<ConfigFlow> const flow = flowOf(log, adapter, 0);

  EXPECT_FALSE(resendPortConfig(adapter, *flow));
  EXPECT_EQ(log.taken(), (Texts{"258 marker begin 0"}));
  EXPECT_NE(flow->dataBits() & Kyn::NboAttrLog::FlowOut::pauseBit, 0);

  std::vector<std::string> inTableOrder;
  for (auto const& member : config->portConfig()) {
    inTableOrder.emplace_back(member.key().view());
  }
  // The paused member comes first; each call has room for one.
  EXPECT_FALSE(resendPortConfig(adapter, *flow));
  EXPECT_EQ(namesOf(log.messages()), (std::vector<std::string>{inTableOrder[0]}));
  EXPECT_TRUE(resendPortConfig(adapter, *flow));
  EXPECT_EQ(namesOf(log.messages()), (std::vector<std::string>{inTableOrder[1], "end 0"}));
}

TEST(Resend, StoppedAfterTheLastMemberEndsAndLeavesTheDirtyKeysForTheNextCall) {
  // Room for the begin marker and the one member: the flow says no after it.
  Log log(ReplTest::Out::maxMessageBytes + markerBytes + portConfigBytes() - 1);
  auto const config = make<Config>(Kyn::Name("c"));
  config->portConfigIs(port("p1"));
  auto const adapter = log.adapter(config);
  Ptr<ConfigFlow> const flow = flowOf(log, adapter, 0);
  // A member removed while the flow-out record was held, before the resend started.
  flow->kynIsPortConfigDirtyIs("gone", true);

  EXPECT_FALSE(resendPortConfig(adapter, *flow));
  EXPECT_EQ(namesOf(log.messages()), (std::vector<std::string>{"begin 0", "p1", "end 0"}));
  EXPECT_TRUE(portConfigSynced(*flow));

  // Synced: no markers and no members again, only the dirty key, as a removal.
  EXPECT_TRUE(resendPortConfig(adapter, *flow));
  EXPECT_EQ(log.taken(), (Texts{"-258 1,0,0,0: str 'gone'"}));
  EXPECT_FALSE(flow->kynIsPortConfigDirtyDel("gone"));
}

// Six members, all dirty on a synced flow whose log has room for two members before the flow
// says no, and a first resend that wrote the first two and stopped.
class ResendAfterAStop : public ::testing::Test {
 protected:
  ResendAfterAStop() {
    for (char const* name : {"p1", "p2", "p3", "p4", "p5", "p6"}) {
      config->portConfigIs(port(name));
    }
    adapter = log.adapter(config);
    flow = flowOf(log, adapter, 2147483647);
    for (auto const& member : config->portConfig()) {
      inTableOrder.emplace_back(member.key().view());
      config->portConfigIs(port(inTableOrder.back().c_str(), 1));
    }
    EXPECT_FALSE(resendPortConfig(adapter, *flow));
    EXPECT_EQ(namesOf(log.messages()),
              (std::vector<std::string>{inTableOrder[0], inTableOrder[1]}));
  }

  Log log{ReplTest::Out::maxMessageBytes + 2 * portConfigBytes() - 1};
  Ptr<Config> config = make<Config>(Kyn::Name("c"));
  Ptr<Config::KynNboAttrLogSa> adapter;
  Ptr<ConfigFlow> flow;
  // The dirty keys stand in the order of the entity's table, which orders keys alike.
  std::vector<std::string> inTableOrder;
};

// A walk over the dirty keys that the flow stops goes on at the next flush where it stopped,
// not at the table's first bucket, and comes round to a key made dirty behind it.
TEST_F(ResendAfterAStop,
       GoesOnWithTheDirtyKeysWhereTheLastFlushStoppedAndComesRoundToTheOnesBehind) {
  // The first key is dirty again, behind where the walk stopped.
  config->portConfigIs(port(inTableOrder[0].c_str(), 2));

  std::vector<std::string> written;
  for (int flush = 0; flush < 10; ++flush) {
    bool const done = resendPortConfig(adapter, *flow);
    std::vector<std::string> const names = namesOf(log.messages());
    written.insert(written.end(), names.begin(), names.end());
    if (done) {
      break;
    }
  }
  EXPECT_EQ(written, (std::vector<std::string>{inTableOrder[2], inTableOrder[3], inTableOrder[4],
                                               inTableOrder[5], inTableOrder[0]}));
  EXPECT_FALSE(flow->hasDirtyAttributes());
}

// Before the next flush the key where the walk stopped may leave the map, and the map may
// grow to more buckets: the walk goes on after where that key stood, and every key still
// owed is written once.
TEST_F(ResendAfterAStop, DirtyKeysResumedAfterTheirMapGrewAndTheirKeyLeftAreEachWrittenOnce) {
  // The key where the walk stopped leaves the map, as a refused member's does.
  EXPECT_TRUE(flow->kynIsPortConfigDirtyDel(String8(inTableOrder[2].c_str())));
  std::multiset<std::string> owed(inTableOrder.begin() + 3, inTableOrder.end());
  for (int at = 0; at < 100; ++at) {
    std::string const name = "q" + std::to_string(at);
    config->portConfigIs(port(name.c_str()));
    owed.insert(name);
  }

  std::multiset<std::string> written;
  bool done = false;
  for (int flush = 0; flush < 200 && !done; ++flush) {
    done = resendPortConfig(adapter, *flow);
    for (std::string const& name : namesOf(log.messages())) {
      written.insert(name);
    }
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(written, owed);
  EXPECT_FALSE(flow->hasDirtyAttributes());
}

TEST(Resend, OnASyncedFlowWritesTheDirtyKeysAsTheyAreNow) {
  Log log;
  auto const config = make<Config>(Kyn::Name("c"));
  config->portConfigIs(port("kept"));
  auto const adapter = log.adapter(config);
  Ptr<ConfigFlow> const flow = flowOf(log, adapter, 2147483647);
  config->portConfigIs(port("kept", 9));
  config->portConfigIs(port("brief"));
  config->portConfigDel("brief");

  EXPECT_TRUE(resendPortConfig(adapter, *flow));
  std::vector<ReplTest::Message> const written = log.messages();
  std::set<std::string> texts;
  for (ReplTest::Message const& message : written) {
    texts.insert(message.text);
  }
  EXPECT_EQ(texts, (std::set<std::string>{setText(port("kept", 9)), "-258 1,0,0,0: str 'brief'"}));
  EXPECT_FALSE(flow->hasDirtyAttributes());
}

}  // namespace
