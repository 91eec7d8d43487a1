// Messages from the other end: the handler's two modes, its busy flag, the read-only proxy,
// the checks on receipt, the collection members, and the sync-mode message.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/runtime/Dir.h>
#include <OstraVorn/replication/Adapters.h>
#include <OstraVorn/replication/ValueEncoding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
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
using ReplTest::Items;
using ReplTest::Log;
using ReplTest::message;
using ReplTest::raised;
using ReplTest::Texts;
namespace Flag = Kyn::AttrLogFlag;
using SyncMode = Kyn::StreamAdapter::SyncMode;

// Holds one Config with its adapter on one log, and a recorder that writes to heard what the
// entity tells its reactors. Members are built in this order: the adapter needs log and config,
// and the recorder takes the address of heard, so heard must be declared before reactor and
// outlive it.
class IncomingTest : public ::testing::Test {
 protected:
  Log log;
  Ptr<Vorn::Config> config = make<Vorn::Config>("config");
  Ptr<Vorn::Config::KynNboAttrLogSa> adapter = log.adapter(config);
  Fixture::Log heard;
  Ptr<Fixture::ConfigRecorder> reactor =
      Fixture::recorder<Fixture::ConfigRecorder>(&heard, "r", *config);
};

// Captures the value by copy, since the payload is written later, when message runs the returned
// function.
Items boolean(bool value) {
  return [value](Ptr<ReplTest::Out> const& out) { *out << value; };
}

// A change that came from the other end must reach local reactors without being echoed to that
// end. The test reads the log after the change to see that no message was queued.
TEST_F(IncomingTest, ApplyModeChangesTheEntityAndSendsNothingBack) {
  apply(log, *adapter, message(262, boolean(true)));
  EXPECT_TRUE(config->streaming());
  EXPECT_EQ(heard, (Fixture::Log{"r streaming"}));
  EXPECT_TRUE(log.taken().empty());
  EXPECT_FALSE(adapter->flag(Flag::busy));

  // Unchanged: nobody is told, so nobody consumes the busy flag; the exit clears it.
  apply(log, *adapter, message(262, boolean(true)));
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(log.taken().empty());
}

// The received true is not stored. The answer carries what this end holds, false, so the other end
// learns the value that stands here.
TEST_F(IncomingTest, AnswerModeRunsTheWriterInstead) {
  Ptr<ReplTest::In> const in = answer(*adapter, message(262, boolean(true)));
  EXPECT_FALSE(config->streaming());
  EXPECT_TRUE(heard.empty());
  // The payload has been read to its end although its value was not used.
  EXPECT_EQ(in->remaining(), 0u);
  EXPECT_EQ(log.taken(), (Texts{"262 0,1,0,0: bool 0"}));
}

TEST_F(IncomingTest, ApplyingWhileBusyIsRefusedAndLeavesTheFlagSet) {
  // Stands in for an application that is still under way when the message arrives.
  adapter->flagsIs(Flag::busy, true);
  EXPECT_EQ(
      raised<Kyn::InternalException>([&] { apply(log, *adapter, message(262, boolean(true))); }),
      "entity reactor is already active");
  // The refused call did not set the flag, so it must not clear it either: that would end the busy
  // state of the application that did.
  EXPECT_TRUE(adapter->flag(Flag::busy));
  EXPECT_FALSE(config->streaming());
}

TEST_F(IncomingTest, WithoutReverseInputNothingHappens) {
  // In apply mode the handler takes its input from the out log's reverse input; here there is none
  // to find.
  log.out->reverseLogIs(nullptr);
  // A handler that went on would refuse on the busy flag.
  adapter->flagsIs(Flag::busy, true);
  // Calls the handler directly, because apply would first make a message current on the input. The
  // null last argument selects apply mode.
  adapter->handleAttrDeserialization(262, {}, 2, nullptr);
  EXPECT_TRUE(adapter->flag(Flag::busy));
  EXPECT_FALSE(config->streaming());
}

// A read-only proxy may not be written from the other end, but it can still say what it holds. The
// same message is therefore refused by apply and answered by answer.
TEST_F(IncomingTest, ReadOnlyProxyRefusesWritesButAnswers) {
  adapter->flagsIs(Flag::readOnlyProxy, true);
  Items const enabledByCli = [](Ptr<ReplTest::Out> const& out) { *out << std::int32_t{1}; };
  EXPECT_EQ(
      raised<Kyn::InternalException>([&] { apply(log, *adapter, message(261, enabledByCli)); }),
      "write-update from readonly proxy: /config peerName: peer");
  EXPECT_FALSE(adapter->flag(Flag::busy));
  // The value held before the message is still there, so the refusal came before the entity was
  // touched.
  EXPECT_EQ(config->enabled(), Vorn::platformDefault);
  EXPECT_TRUE(heard.empty());

  answer(*adapter, message(261, enabledByCli));
  // The 0 is the platformDefault that the entity kept, not the 1 that the message carried.
  EXPECT_EQ(log.taken(), (Texts{"261 1,0,0,0: int 0"}));
}

TEST_F(IncomingTest, PayloadOfTheWrongShapeIsRefused) {
  // Two payloads that do not fit the boolean of attribute 262: none at all, and an unsigned 32-bit
  // number.
  for (Items const& items :
       {Items(), Items([](Ptr<ReplTest::Out> const& out) { *out << std::uint32_t{1}; })}) {
    EXPECT_NE(raised<Kyn::InternalException>([&] { apply(log, *adapter, message(262, items)); }),
              "(none)");
  }
  EXPECT_FALSE(config->streaming());
  EXPECT_FALSE(adapter->flag(Flag::busy));
  EXPECT_TRUE(heard.empty());
}

// Values a peer sends: taken up to the limits, refused past them with the type's message,
// changing nothing.
TEST(IncomingChecks, ValuesAtAndPastTheLimits) {
  // The texts are compared in full, so a refusal by another check than the intended one fails the
  // test.
  char const* const queueLength =
      "QueueLength::value < QueueLength::empty or > QueueLength::max not allowed";
  char const* const qLenInterval =
      "QLenInterval::value < QLenInterval::min or > QLenInterval::max not allowed";
  // Gives a payload writer for one number; the value is copied into it, so the table can keep the
  // writer.
  auto const u32 = [](std::uint32_t value) {
    return [value](Ptr<ReplTest::Out> const& out) { *out << value; };
  };
  auto const str = [](std::size_t bytes) {
    return [bytes](Ptr<ReplTest::Out> const& out) { *out << String8(std::string(bytes, 'v')); };
  };
  struct Case {
    char const* what;
    bool status;  // of Hardware::Status, else of Config
    Kyn::AttributeId id;
    Items items;
    // The exact text of the expected exception.
    char const* refusal;  // null: taken
  };
  // Limits are tested in pairs, the last value taken beside the first one refused: 79 is too small
  // for qLenInterval and 80 is taken, 10000000 is taken and 10000001 is too large. In records the
  // value under test sits among valid fields, so that it alone can cause the refusal. The last row
  // shows that an unknown enumerator is refused as a key, although one is stored when it comes as
  // a value.
  std::vector<Case> const cases = {
      {"qLenInterval 79", false, 259, u32(79), qLenInterval},
      {"qLenInterval 80", false, 259, u32(80), nullptr},
      {"qLenInterval 10000000", false, 259, u32(10000000), nullptr},
      {"qLenInterval 10000001", false, 259, u32(10000001), qLenInterval},
      {"maxThreshold 2147483648", true, 258, u32(2147483648u), nullptr},
      {"maxThreshold 2147483649", true, 258, u32(2147483649u), queueLength},
      {"streamingVrf of 100 bytes", false, 263, str(100), nullptr},
      {"streamingVrf of 101 bytes", false, 263, str(101), "VrfName::bytes > 100 not allowed"},
      {"globalThresholdsConfig 2147483648", false, 265,
       [](Ptr<ReplTest::Out> const& out) {
         *out << std::uint32_t{2147483648u} << std::uint32_t{0} << false;
         // Completes the record behind the fields written by hand; a record that is to be taken
         // must be whole.
         ReplTest::writeFieldsAfter<Vorn::GlobalThresholdsConfig>(out, "valid");
       },
       nullptr},
      {"globalThresholdsConfig 2147483649", false, 265,
       [](Ptr<ReplTest::Out> const& out) {
         *out << std::uint32_t{0} << std::uint32_t{2147483649u} << false;
         ReplTest::writeFieldsAfter<Vorn::GlobalThresholdsConfig>(out, "valid");
       },
       queueLength},
      {"percentageThresholdsConfig 101", false, 272,
       [](Ptr<ReplTest::Out> const& out) {
         *out << std::uint8_t{100} << std::uint8_t{101} << true;
         // The first percentage is 100, at the limit and allowed, so the refusal comes from the
         // 101 behind it.
         ReplTest::writeFieldsAfter<Vorn::PercentageThresholdsConfig>(out, "isActive");
       },
       "Percentage::value < 0 or > 100 not allowed"},
      {"portConfig member 2147483649", false, 258,
       [](Ptr<ReplTest::Out> const& out) {
         *out << String8("et1") << std::uint32_t{2147483649u} << std::uint32_t{0} << true << true
              << false;
         ReplTest::writeFieldsAfter<Vorn::PortConfig>(out, "disabled");
       },
       queueLength},
      {"maxQueueLenPerSpeedPrivate key 99", true, 263,
       [](Ptr<ReplTest::Out> const& out) { *out << std::int32_t{99} << std::uint32_t{5}; },
       "EthSpeed"},
  };
  // A new log and entity for each row keep a refusal in one row from affecting the next.
  for (Case const& c : cases) {
    Log log;
    Ptr<Kyn::Entity> entity;
    Ptr<Kyn::StreamAdapter> adapter;
    if (c.status) {
      auto const status = make<Vorn::Hardware::Status>("status");
      entity = status;
      adapter = log.adapter(status);
    } else {
      auto const config = make<Vorn::Config>("config");
      entity = config;
      adapter = log.adapter(config);
    }
    // Read after the adapter is made, so that the difference below counts what the message did and
    // nothing earlier.
    std::uint32_t const changes = entity->changeCounter();
    std::string const error = raised([&] { apply(log, *adapter, message(c.id, c.items)); });
    EXPECT_EQ(error, c.refusal != nullptr ? c.refusal : "(none)") << c.what;
    // A message that is taken counts as exactly one change, even when it carries a whole record. A
    // refused one counts as none, which also rules out a record stored in part.
    EXPECT_EQ(entity->changeCounter(), changes + (c.refusal != nullptr ? 0 : 1)) << c.what;
    EXPECT_FALSE(adapter->flag(Flag::busy)) << c.what;
    EXPECT_TRUE(log.taken().empty()) << c.what;
  }
}

// An enumerator that this end does not know is no reason to refuse a value. It is stored with its
// number, and the demuxer's counter records that it happened.
TEST(IncomingChecks, UnknownEnumeratorIsCountedAndStoredAsItCame) {
  Log log;
  auto const config = make<Vorn::Config>("config");
  auto const status = make<Vorn::Hardware::Status>("status");
  auto const configAdapter = log.adapter(config);
  auto const statusAdapter = log.adapter(status);
  auto const number = [](std::uint32_t value) {
    return [value](Ptr<ReplTest::Out> const& out) { *out << value; };
  };

  // 1 is enabledByCli, a known enumerator, so the counter stays at 0.
  apply(log, *configAdapter, message(261, number(1)));
  EXPECT_EQ(config->enabled(), Vorn::enabledByCli);
  EXPECT_EQ(log.demuxer->unknownEnums(), 0u);

  apply(log, *configAdapter, message(261, number(7)));
  EXPECT_EQ(static_cast<std::uint32_t>(config->enabled()), 7u);
  EXPECT_EQ(log.demuxer->unknownEnums(), 1u);

  // The second adapter shares the log's demuxer, so its unknown value raises the same counter from
  // 1 to 2.
  apply(log, *statusAdapter, message(277, number(2)));
  EXPECT_EQ(static_cast<std::uint32_t>(status->queueLenUnit()), 2u);
  EXPECT_EQ(log.demuxer->unknownEnums(), 2u);
  EXPECT_TRUE(log.taken().empty());
}

// A record with the given key and high threshold; its other fields keep their defaults, so two
// records of one name differ in the threshold alone.
Vorn::PortConfig port(char const* name, std::uint32_t high) {
  Vorn::PortConfig record{String8(name)};
  record.highThresholdIs(Vorn::QueueLength(high));
  return record;
}

// The name is kept as a pointer and read when the payload is written, so it must live until then;
// the callers pass literals.
Items portConfig(char const* name, std::uint32_t high) {
  return [name, high](Ptr<ReplTest::Out> const& out) { out << port(name, high); };
}

TEST_F(IncomingTest, ReceivedMemberLosesItsDeletionMark) {
  config->portConfigIs(port("et1", 10));
  // Drops what the local change sent and told, so that the checks below see the effects of
  // received messages alone.
  log.taken();
  heard.clear();
  // Looks the member up anew on each call, so the answer is about the member now in the
  // collection, not one held from before.
  auto const marked = [&](char const* key) {
    return config->portConfig()[String8(key)]->kynMarkedForDeletion();
  };

  // Equal to the member held: nobody is told, the mark goes all the same.
  config->portConfig()[String8("et1")]->kynMarkedForDeletionIs(true);
  apply(log, *adapter, message(258, portConfig("et1", 10)));
  EXPECT_FALSE(marked("et1"));
  EXPECT_TRUE(heard.empty());

  // The first message took the mark off, so it is set again for the case in which the record
  // differs: a threshold of 20 against the 10 held.
  config->portConfig()[String8("et1")]->kynMarkedForDeletionIs(true);
  apply(log, *adapter, message(258, portConfig("et1", 20)));
  EXPECT_FALSE(marked("et1"));
  EXPECT_EQ(config->portConfig(String8("et1")).highThreshold().value(), 20u);
  EXPECT_EQ(heard, (Fixture::Log{"r portConfig et1"}));
  EXPECT_TRUE(log.taken().empty());
}

// The key is looked up by the bytes received: a member present keeps its own key, and a new
// one is filed under the hash that its key has, so lookups find both.
TEST_F(IncomingTest, AReceivedRecordKeepsTheKeyOfItsMember) {
  config->portConfigIs(port("et1", 10));
  // Remembers the address of the key's bytes. Comparing addresses, not text, shows below whether
  // the member kept its key or took the equal one from the message.
  Kyn::String8::Data const* const held = config->portConfig()[String8("et1")]->key().data();
  apply(log, *adapter, message(258, portConfig("et1", 20)));
  apply(log, *adapter, message(258, portConfig("et2", 30)));
  // An empty name is a key like any other and gets a member of its own.
  apply(log, *adapter, message(258, portConfig("", 40)));
  EXPECT_EQ(config->portConfig()[String8("et1")]->key().data(), held);
  EXPECT_EQ(config->portConfig(String8("et1")).highThreshold().value(), 20u);
  EXPECT_EQ(config->portConfig(String8("et2")).highThreshold().value(), 30u);
  EXPECT_EQ(config->portConfig(String8("")).highThreshold().value(), 40u);
  // The members are et1, et2 and the empty name; the second et1 record changed a member and added
  // none.
  EXPECT_EQ(config->portConfig().size(), 3u);
}

// The positive attribute id sets a member and the negated id removes it, with the key alone as
// payload.
TEST_F(IncomingTest, MapMembersAreSetAndRemoved) {
  auto const key = [](char const* name) {
    return [name](Ptr<ReplTest::Out> const& out) { *out << String8(name); };
  };
  apply(log, *adapter,
        message(269, [](Ptr<ReplTest::Out> const& out) { *out << String8("eth1") << true; }));
  EXPECT_TRUE(config->mirrorDestIntf(String8("eth1")));
  EXPECT_FALSE(config->mirrorDestIntf()[String8("eth1")]->kynMarkedForDeletion());

  // Removing a key that is not there is no error and no change: the counter stands still, and eth9
  // does not show up in heard below.
  std::uint32_t const changes = config->changeCounter();
  apply(log, *adapter, message(-269, key("eth9")));
  EXPECT_EQ(config->changeCounter(), changes);

  apply(log, *adapter, message(-269, key("eth1")));
  EXPECT_EQ(config->mirrorDestIntf().size(), 0u);
  // The same text twice: first for the member that was set, then for its removal.
  EXPECT_EQ(heard, (Fixture::Log{"r mirrorDestIntf eth1", "r mirrorDestIntf eth1"}));
  EXPECT_TRUE(log.taken().empty());

  // In answer mode the member's writer answers with what this end holds.
  config->portConfigIs(Vorn::PortConfig(String8("et1")));
  log.taken();
  answer(*adapter, message(-258, key("et1")));
  EXPECT_EQ(config->portConfig().size(), 1u);
  std::vector<ReplTest::Message> const sent = log.messages();
  ASSERT_EQ(sent.size(), 1u);
  // The other end asked for a removal, but this end still has et1, so the answer carries the
  // positive id, which sets the member.
  EXPECT_EQ(sent[0].header.attributeId, 258);
}

// An enumeration key travels as a signed 32-bit number, both when a member is set and when it is
// removed.
TEST(IncomingChecks, KeyedByAnEnumeration) {
  Log log;
  auto const status = make<Vorn::Hardware::Status>("status");
  auto const adapter = log.adapter(status);
  apply(log, *adapter, message(263, [](Ptr<ReplTest::Out> const& out) {
          *out << std::int32_t{Interface::ethSpeed10Gbps} << std::uint32_t{5};
        }));
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate(Interface::ethSpeed10Gbps).value(), 5u);
  apply(log, *adapter, message(-263, [](Ptr<ReplTest::Out> const& out) {
          *out << std::int32_t{Interface::ethSpeed10Gbps};
        }));
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate().size(), 0u);
}

// Ids that name nothing of the entity go to the runtime base, which skips them.
TEST(IncomingChecks, OtherIdsChangeNothing) {
  Log log;
  auto const status = make<Vorn::Hardware::Status>("status");
  auto const platform = make<Vorn::PlatformStatus>("platform");
  auto const config = make<Vorn::Config>("config");
  struct Case {
    Ptr<Kyn::Entity> entity;
    Ptr<Kyn::StreamAdapter> adapter;
    Kyn::AttributeId id;
  };
  // The ids include negative 262, the removal form of an attribute that holds a single value, and
  // 144, under which a StreamingStatus takes an envelope but a Status nothing.
  std::vector<Case> const cases = {
      {status, log.adapter(status), 264},  {status, log.adapter(status), 276},
      {status, log.adapter(status), 144},  {platform, log.adapter(platform), 259},
      {config, log.adapter(config), -262}, {config, log.adapter(config), 999},
  };
  for (Case const& c : cases) {
    std::uint32_t const changes = c.entity->changeCounter();
    // The payload is the same number throughout; that no exception is raised shows that it is
    // passed over, not checked against some type.
    EXPECT_EQ(raised([&] {
                apply(log, *c.adapter, message(c.id, [](Ptr<ReplTest::Out> const& out) {
                        *out << std::uint32_t{7};
                      }));
              }),
              "(none)")
        << c.id;
    EXPECT_EQ(c.entity->changeCounter(), changes) << c.id;
  }
  EXPECT_TRUE(log.taken().empty());
}

// The sync-mode message.

Items syncMode(std::uint32_t mode) {
  return [mode](Ptr<ReplTest::Out> const& out) { *out << mode; };
}

// A sync mode concerns the entity, so it is carried from the adapter that received it to the
// entity's adapters on other logs.
TEST_F(IncomingTest, SyncModeReachesTheEntitysAdaptersOnEveryLog) {
  Log second;
  Log third;
  auto const twin = second.adapter(config);
  // This adapter has the same id but serves another Config of the same name, so a match by id
  // alone would wrongly reach it.
  auto const stranger = third.adapter(make<Vorn::Config>("config"));
  ASSERT_EQ(twin->entityId(), adapter->entityId());
  ASSERT_EQ(stranger->entityId(), adapter->entityId());
  auto const entry = make<Kyn::MsgChannel::Constrainer::KynEntry>();
  adapter->msgChannelEntryIs(entry);

  apply(log, *adapter, message(135, syncMode(1)));
  EXPECT_EQ(adapter->syncMode(), SyncMode::live);
  EXPECT_EQ(twin->syncMode(), SyncMode::live);
  EXPECT_EQ(stranger->syncMode(), SyncMode::none);
  // The flag is up during the change at most; left set, it would outlast the message that it
  // belongs to.
  EXPECT_FALSE(adapter->flag(Flag::syncModeApplied));
  EXPECT_FALSE(twin->flag(Flag::syncModeApplied));
  EXPECT_EQ(entry->mode(), Kyn::MsgChannel::Mode::synced);
  EXPECT_TRUE(log.taken().empty());

  // 7 is no sync mode. Unlike an unknown enumerator in an ordinary attribute it is refused, and
  // the mode set before stays.
  EXPECT_EQ(raised([&] { apply(log, *adapter, message(135, syncMode(7))); }), "SyncMode");
  EXPECT_EQ(adapter->syncMode(), SyncMode::live);
}

// A whole resend framed by the other end's sync modes: what it did not send again goes.
TEST_F(IncomingTest, SyncModesFrameAResend) {
  config->portConfigIs(Vorn::PortConfig(String8("et1")));
  config->portConfigIs(Vorn::PortConfig(String8("et2")));
  log.taken();
  // Mode 2 opens the resend and mode 1 closes it. Of the two members held, et1 comes in between
  // and stays with its new threshold; et2 does not come, so it is gone at the close.
  apply(log, *adapter, message(135, syncMode(2)));
  apply(log, *adapter, message(258, portConfig("et1", 10)));
  apply(log, *adapter, message(135, syncMode(1)));
  EXPECT_EQ(config->portConfig().size(), 1u);
  EXPECT_EQ(config->portConfig(String8("et1")).highThreshold().value(), 10u);
  EXPECT_TRUE(log.taken().empty());
}

// With the id (2, 0) the message sets no adapter's mode, yet it still reaches the channel entry
// and the directory entry.
TEST_F(IncomingTest, SyncModeOfAnIdWithoutItsLowBitSetsNoAdapter) {
  // Binds the adapter again under an id whose low bit is clear, in place of the one that the
  // fixture gave it.
  adapter->doEntityIdIs(Kyn::EntityId(2, 0), log.demuxer.ptr(), true);
  auto const entry = make<Kyn::MsgChannel::Constrainer::KynEntry>();
  adapter->msgChannelEntryIs(entry);
  auto const dir = make<Kyn::Dir>("dir");
  Ptr<Kyn::Dir::Entry> const listed = dir->entryIs(config);

  apply(log, *adapter, message(135, syncMode(1)));
  EXPECT_EQ(adapter->syncMode(), SyncMode::none);
  EXPECT_EQ(entry->mode(), Kyn::MsgChannel::Mode::synced);
  EXPECT_EQ(listed->state(), 3u);
}

TEST_F(IncomingTest, LiveSyncModeMarksTheEntitysDirectoryEntry) {
  auto const dir = make<Kyn::Dir>("dir");
  Ptr<Kyn::Dir::Entry> const listed = dir->entryIs(config);
  // The path shows that being listed made dir the parent of config, which is how the entry can be
  // found from the entity.
  EXPECT_EQ(config->fullName(), String8("/dir/config"));

  // Mode 2 leaves the entry's state as it is; the change to 3 comes with the live mode.
  apply(log, *adapter, message(135, syncMode(2)));
  EXPECT_EQ(listed->state(), 0u);
  apply(log, *adapter, message(135, syncMode(1)));
  EXPECT_EQ(listed->state(), 3u);

  // An entry of that name that holds another entity is left alone.
  auto const twin = make<Vorn::Config>("config");
  Ptr<Kyn::Dir::Entry> const other = dir->entryIs(twin);
  // Makes dir the parent of config while the entry under that name holds twin. Going by parent and
  // name alone would now mark the wrong entity's entry.
  config->parentIs(dir);
  apply(log, *adapter, message(135, syncMode(1)));
  EXPECT_EQ(other->state(), 0u);
}

// An adapter of the same entity and id on another log whose sync-mode change fails.
class RefusingAdapter final : public Kyn::Entity::KynNboAttrLogSa {
 public:
  // Keeps a plain pointer and does not own the entity, which must outlive the adapter; here the
  // fixture holds it.
  RefusingAdapter(Ptr<ReplTest::Out> const& out, Kyn::Entity* entity)
      : KynNboAttrLogSa(Kyn_BitSet(), 0, out, nullptr), entity_(entity) {}
  // Names the entity that this adapter serves, so that it counts as one of that entity's adapters.
  Kyn::Entity* kynNotifierEntity() const override { return entity_; }
  Ptr<Kyn::NboAttrLog::FlowOut> flowOutIs(Ptr<ReplTest::Out> const&, Kyn::ConnectDesc const&, bool,
                                          Kyn::AttributeId) override {
    return nullptr;
  }
  void doSerializeOrphan() override {}
  void doNotification(Kyn::AttributeId, void*) override {}
  // Throws a standard exception, not a Kyn::Exception, so raised reports it with the "(other) "
  // prefix.
  void syncModeIs(SyncMode) override { throw std::runtime_error("refused"); }

 private:
  Kyn::Entity* entity_;
};

TEST_F(IncomingTest, SyncModeFlagIsClearedWhenTheChangeFails) {
  Log second;
  auto const refusing = make<RefusingAdapter>(second.out, config.ptr());
  // The adapter must carry the same id as the fixture's, for a sync mode to reach it from there.
  refusing->doEntityIdIs(adapter->entityId(), second.demuxer.ptr(), false);
  // The exception passes through the handler to the caller with its type and text unchanged.
  EXPECT_EQ(raised([&] { apply(log, *adapter, message(135, syncMode(1))); }), "(other) refused");
  // The flags must come down on the way out of a failure too. A busy flag left set would have the
  // next message refused as if the adapter were still active.
  EXPECT_FALSE(refusing->flag(Flag::syncModeApplied));
  EXPECT_FALSE(adapter->flag(Flag::syncModeApplied));
  EXPECT_FALSE(adapter->flag(Flag::busy));
}

}  // namespace
