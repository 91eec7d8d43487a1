// The adapter and its forwarding reactor: where the forwarder stands in the entity's list,
// the references the adapter holds, weak adapters, notification switching and marking,
// a forwarder that outlives its adapter, the transactions an adapter opens for itself, the
// runtime's one-attribute requests, the whole synchronisation and the remount.
#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/replication/Adapters.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tests/model/Tables.h>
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
using Forwarder = Config::KynNboAttrLogSa::KynNboAttrLogSaAdapter_;

// A reactor of the entity's own, registered at the tail of its list.
class Watcher : public Config::Notifiee {
 public:
  int streaming = 0;
  void onStreaming() override { ++streaming; }
};

Ptr<Watcher> watching(Ptr<Config> const& config) {
  auto watcher = make<Watcher>();
  watcher->isRegisteredNotifieeIs(true);
  watcher->notifierIs(config);
  return watcher;
}

Forwarder* head(Config const& config) {
  return dynamic_cast<Forwarder*>(config.notifieeList().head());
}

TEST(AdapterTest, ForwarderStandsAtTheHeadAndTheAdapterHoldsItsEntity) {
  Log log;
  auto config = make<Config>(Name("config"));
  auto const watcher = watching(config);
  std::uint32_t const references = config->references();
  auto const adapter = log.adapter(config);

  ASSERT_NE(head(*config), nullptr);
  EXPECT_EQ(head(*config)->kynRawReactor(), adapter.ptr());
  EXPECT_EQ(head(*config)->kynReactor(), adapter);
  EXPECT_EQ(config->notifieeList().count(), 2u);
  EXPECT_EQ(adapter->kynNotifierEntity(), config.ptr());
  EXPECT_EQ(adapter->notifier(), config);
  EXPECT_FALSE(adapter->isRegisteredNotifiee());
  // The adapter holds the entity; its forwarder holds it weakly.
  EXPECT_EQ(config->references(), references + 1);

  config->streamingIs(true);
  EXPECT_EQ(log.taken(), Texts{"262 0,1,0,0: bool 1"});
  EXPECT_EQ(watcher->streaming, 1);
}

TEST(AdapterTest, WeakAdapterTakesNoReferenceAndOutlivesItsEntitySafely) {
  Log log;
  auto config = make<Config>(Name("config"));
  std::uint32_t const references = config->references();
  Ptr<Config::KynNboAttrLogSa> adapter = log.adapter(config, Flag::weakReference);
  EXPECT_EQ(config->references(), references);

  // Rebinding moves no reference either way.
  auto other = make<Config>(Name("other"));
  std::uint32_t const otherReferences = other->references();
  adapter->notifierIs(other);
  EXPECT_EQ(config->references(), references);
  EXPECT_EQ(other->references(), otherReferences);
  EXPECT_EQ(head(*other)->kynRawReactor(), adapter.ptr());
  EXPECT_EQ(config->notifieeList().count(), 0u);

  // The entity ends under the adapter: the adapter touches nothing of it afterwards.
  other = nullptr;
  EXPECT_EQ(adapter->kynNotifierEntity(), nullptr);
  EXPECT_EQ(adapter->notifier(), nullptr);
  adapter->onEnabled();
  adapter->onServiceAclTypeVrfMap();
  // The entity's last reference turned the adapter's notification off.
  EXPECT_FALSE(adapter->hasNotificationActive());
  adapter->notifierIs(config);
  adapter->hasNotificationActiveIs(true);
  EXPECT_EQ(config->references(), references);
  EXPECT_EQ(adapter->kynNotifierEntity(), config.ptr());
  config->enabledIs(Vorn::enabledByCli);
  EXPECT_EQ(log.taken(), Texts{"261 1,0,0,0: int 1"});
  log.demuxer->reactorDel(adapter->entityId());
  adapter = nullptr;
  EXPECT_EQ(config->references(), references);
}

TEST(AdapterTest, AnObjectOfAnotherTypeBindsToNone) {
  Log log;
  auto config = make<Config>(Name("config"));
  std::uint32_t const references = config->references();
  auto const adapter = log.adapter(config);
  auto const status = make<Vorn::PlatformStatus>(Name("status"));

  adapter->notifierIs(status);
  EXPECT_EQ(adapter->kynNotifierEntity(), nullptr);
  EXPECT_EQ(config->references(), references);
  EXPECT_EQ(config->notifieeList().count(), 0u);
  EXPECT_EQ(status->notifieeList().count(), 0u);
  config->streamingIs(true);
  adapter->onStreaming();
  EXPECT_TRUE(log.taken().empty());
}

TEST(AdapterTest, NotificationOffUnlinksTheForwarderAndOnRelinksItAtTheHead) {
  Log log;
  auto config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  Forwarder* const forwarder = head(*config);

  adapter->hasNotificationActiveIs(false);
  EXPECT_FALSE(adapter->hasNotificationActive());
  EXPECT_FALSE(forwarder->hasNotificationActive());
  EXPECT_EQ(config->notifieeList().count(), 0u);
  config->streamingIs(true);
  EXPECT_TRUE(log.taken().empty());

  auto const watcher = watching(config);
  forwarder->hasNotificationActiveIs(true);  // either object switches both
  EXPECT_TRUE(adapter->hasNotificationActive());
  EXPECT_EQ(head(*config), forwarder);
  config->streamingIs(false);
  EXPECT_EQ(log.taken(), Texts{"262 0,1,0,0: bool 0"});

  // Off while unlinked, it stays unlinked when turned on.
  forwarder->isRegisteredNotifieeIs(false);
  adapter->hasNotificationActiveIs(false);
  adapter->hasNotificationActiveIs(true);
  EXPECT_EQ(config->notifieeList().count(), 1u);
  EXPECT_NE(head(*config), forwarder);
}

TEST(AdapterTest, MarkingForDeletionSilencesBothAndUnmarkingRelinks) {
  Log log;
  auto config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  Forwarder* const forwarder = head(*config);

  adapter->kynDoZombieReactors(true);
  EXPECT_TRUE(adapter->kynMarkedForDeletion());
  EXPECT_TRUE(forwarder->kynMarkedForDeletion());
  EXPECT_FALSE(adapter->hasNotificationActive());
  EXPECT_EQ(config->notifieeList().count(), 0u);
  config->streamingIs(true);
  EXPECT_TRUE(log.taken().empty());

  adapter->kynDoZombieReactors(false);
  EXPECT_FALSE(adapter->kynMarkedForDeletion());
  EXPECT_FALSE(forwarder->kynMarkedForDeletion());
  EXPECT_EQ(head(*config), forwarder);
  config->streamingIs(false);
  EXPECT_EQ(log.taken(), Texts{"262 0,1,0,0: bool 0"});
}

TEST(AdapterTest, ForwarderThatOutlivesItsAdapterDoesNothing) {
  Log log;
  auto config = make<Config>(Name("config"));
  std::uint32_t const references = config->references();
  auto adapter = log.adapter(config, 0, false);
  Ptr<Forwarder> const forwarder(head(*config));

  adapter = nullptr;
  EXPECT_EQ(config->references(), references);
  EXPECT_EQ(config->notifieeList().count(), 0u);
  EXPECT_EQ(forwarder->notifier(), nullptr);
  EXPECT_EQ(forwarder->kynReactor(), nullptr);
  EXPECT_EQ(forwarder->kynRawReactor(), nullptr);
  forwarder->onStreaming();
  forwarder->onPortConfig(String8("eth1"));
  forwarder->onServiceAclTypeVrfMap();
  forwarder->onNotificationException(262);
  forwarder->onZeroReferences();
  forwarder->hasNotificationActiveIs(true);
  forwarder->kynDoZombieReactors(true);
  config->streamingIs(true);
  EXPECT_TRUE(log.taken().empty());
}

// A member of each of Config's collections, marked for deletion as a transaction's
// beginning marks it; a transaction's end removes what is still marked.
void markMembers(Config& config) {
  config.portConfigIs(Vorn::PortConfig(String8("eth1")));
  config.mirrorDestIntfIs(String8("x"), true);
  config.portConfig()[String8("eth1")]->kynMarkedForDeletionIs(true);
  config.mirrorDestIntf()[String8("x")]->kynMarkedForDeletionIs(true);
}
bool membersLeft(Config const& config) {
  return config.portConfig().size() == 1 && config.mirrorDestIntf().size() == 1;
}

struct OwnTransactionCase {
  char const* name;
  std::uint32_t bits;
  std::uint32_t demuxerMode;
  bool withDemuxer;
  bool ended;  // the adapter ended its collections' transactions
};

class OwnTransactionsTest : public testing::TestWithParam<OwnTransactionCase> {};

TEST_P(OwnTransactionsTest, AtConstruction) {
  OwnTransactionCase const& c = GetParam();
  Log log;
  log.demuxer->modeIs(c.demuxerMode);
  auto config = make<Config>(Name("config"));
  markMembers(*config);
  auto const out = make<ReplTest::Out>();
  auto const made = config->kynNboAttrLogSaIs(Kyn::PtrInterface::NotifieeConst::Kyn_BitSet(c.bits),
                                              0, c.withDemuxer ? log.out : out, nullptr);
  EXPECT_EQ(membersLeft(*config), !c.ended);
  EXPECT_TRUE(log.taken().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnTransactionsTest,
    testing::Values(OwnTransactionCase{"busyMode0", Flag::busy, 0, true, true},
                    OwnTransactionCase{"busyMode1", Flag::busy, 1, true, true},
                    OwnTransactionCase{"busyMode2", Flag::busy, 2, true, false},
                    OwnTransactionCase{"notBusy", 0, 0, true, false},
                    OwnTransactionCase{"noDemuxer", Flag::busy, 0, false, false}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(AdapterTest, SyncModeOpensTransactionsOnlyWhileBusy) {
  using SyncMode = Kyn::StreamAdapter::SyncMode;
  Log log;
  auto config = make<Config>(Name("config"));
  config->portConfigIs(Vorn::PortConfig(String8("eth1")));
  auto const adapter = log.adapter(config);
  auto const portConfig = [&] { return config->portConfig()[String8("eth1")]; };

  adapter->syncModeIs(SyncMode::resynchronizing);
  EXPECT_EQ(adapter->syncMode(), SyncMode::resynchronizing);
  EXPECT_FALSE(portConfig()->kynMarkedForDeletion());

  // Resynchronizing, the adapter begins its transactions: every member is marked...
  adapter->flagsIs(Flag::busy, true);
  adapter->syncModeIs(SyncMode::resynchronizing);
  ASSERT_NE(portConfig(), nullptr);
  EXPECT_TRUE(portConfig()->kynMarkedForDeletion());
  // ...and in any other mode ends them, removing what is still marked, unsent.
  adapter->flagsIs(Flag::busy, true);
  adapter->syncModeIs(SyncMode::live);
  EXPECT_EQ(portConfig(), nullptr);
  EXPECT_TRUE(log.taken().empty());
}

TEST(AdapterTest, DoNotificationWritesTheAttributeOfTheId) {
  Log log;
  auto config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  String8 key("eth1");

  adapter->doNotification(261, nullptr);
  EXPECT_EQ(log.taken(), Texts{"261 1,0,0,0: int 0"});
  // The keyed writer tells a change from a removal, whatever the id's sign.
  adapter->doNotification(-258, &key);
  Texts const removal = log.taken();
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_EQ(removal[0].substr(0, 5), "-258 ");
  config->portConfigIs(Vorn::PortConfig(key));
  log.taken();
  adapter->doNotification(-258, &key);
  Texts const update = log.taken();
  adapter->doNotification(258, &key);
  EXPECT_EQ(log.taken(), update);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].substr(0, 4), "258 ");
  EXPECT_THROW(adapter->doNotification(258, nullptr), Kyn::InternalException);

  adapter->doNotification(300, nullptr);
  auto status = make<Vorn::Hardware::Status>(Name("status"));
  auto const statusAdapter = log.adapter(status);
  statusAdapter->doNotification(264, nullptr);  // a view: not replicated
  statusAdapter->doNotification(276, nullptr);  // a constant
  EXPECT_TRUE(log.taken().empty());
}

TEST(AdapterTest, WholeSynchronisationIntroducesTheEntityAndReferencesItsChild) {
  Log log;
  auto config = make<Config>(Name("config"));
  config->serviceAclTypeVrfMapIs(Name("acl"));
  auto const adapter = log.adapter(config);

  adapter->kynInstantiateSerialize();
  std::vector<ReplTest::Message> introduced = log.messages();
  ASSERT_EQ(introduced.size(), 1u);
  EXPECT_EQ(introduced[0].header.entityId, Kyn::EntityId(1, 0));
  EXPECT_EQ(introduced[0].text,
            "136 1,0,0,0: sec 1 type 'Vorn::Config' sec 3 str 'config' sec 4 eid 3.0");
  // The flow-out record that the synchronisation made owes the child reference too.
  log.demuxer->flush();
  Texts const sent = log.taken();
  std::string const reference = std::to_string(Tables::idOf<Config>("serviceAclTypeVrfMap")) +
                                " 1,0,151,0: str 'acl' eid 5.0";
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [&](std::string const& text) { return text.starts_with(reference); }),
            1)
      << testing::PrintToString(sent);
}

TEST(AdapterTest, RemountDetachesTheChildAdapterOnTheOutputLeft) {
  Log log;
  Log other;
  auto config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  config->serviceAclTypeVrfMapIs(Name("acl"));
  auto const child = config->serviceAclTypeVrfMap();
  Ptr<Kyn::Entity::KynNboAttrLogSa> const childAdapter =
      child->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out));
  ASSERT_TRUE(childAdapter);

  adapter->doRemountSelf(other.out);
  EXPECT_EQ(adapter->nboAttrLogOut(), other.out);
  EXPECT_EQ(childAdapter->nboAttrLogOut(), nullptr);
  EXPECT_EQ(log.demuxer->reactor(childAdapter->entityId()), nullptr);
}

}  // namespace
