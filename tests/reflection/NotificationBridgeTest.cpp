// The generic notifications of an entity wrapper: told at once, or deferred to the host's
// queue and replayed from it, with no change lost on the way; the keys of keyed changes;
// and the queue's end.
#include <OstraVorn/framework/NotificationQueue.h>
#include <OstraVorn/types/ModelTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <tests/model/Tables.h>
#include <utility>
#include <vector>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::AttributeId;
using Kyn::NotificationQueue;
using Vorn::Config;

constexpr AttributeId portConfigId = Tables::idOf<Config>("portConfig");
constexpr AttributeId streamingId = Tables::idOf<Config>("streaming");
constexpr AttributeId mirrorDestIntfId = Tables::idOf<Config>("mirrorDestIntf");
constexpr AttributeId forceNotifyingId = Tables::idOf<Config>("forceNotifying");
// Logged where the replay hands the activity back.
constexpr AttributeId redispatched = -100;

// Logs the ids it hears and the text of each key (empty for none); an optional reaction
// runs on each.
class Hearing final : public GenericIf::Reactor {
 public:
  void onAttribute(GenericIf&, AttributeId id, Ptr<GenericIf const> const& key) override {
    heard.push_back(id);
    keys.push_back(key ? std::string(key->strRep().view()) : std::string());
    lastKey = key;
    if (react) {
      react(id);
    }
  }
  std::vector<AttributeId> heard;
  std::vector<std::string> keys;
  Ptr<GenericIf const> lastKey;
  std::function<void(AttributeId)> react;
};

template <class E>
Ptr<GenericIf> wrap(Ptr<E> const& entity, bool readOnly = false) {
  return E::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(entity.ptr()), readOnly);
}

struct Bridge : ::testing::Test {
  Ptr<Config> entity = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<GenericIf> wrapper = wrap(entity);
  Ptr<Hearing> hearing = Kyn::make<Hearing>();
  Ptr<NotificationQueue> queue = Kyn::make<NotificationQueue>();

  Bridge() {
    wrapper->genericReactorIs(hearing);
    wrapper->notificationQueueIs(queue);
    queue->activity().redispatchHookIs([this] { hearing->heard.push_back(redispatched); });
  }
  // The wrapper's reactor, reached as any reactor of the entity is: the wrapper was the
  // first to register one, and every later reactor stands behind it.
  Config::NotifieeConst& reactor() const {
    return dynamic_cast<Config::NotifieeConst&>(*entity->notifieeList().head());
  }
};

TEST_F(Bridge, DeliversAtOnceUnlessTheQueueDefers) {
  entity->streamingIs(true);
  EXPECT_EQ(hearing->heard, std::vector<AttributeId>{streamingId});
  EXPECT_EQ(queue->size(), 0u);

  queue->deferringIs(true);
  entity->streamingIs(false);
  entity->streamingIs(true);
  EXPECT_EQ(hearing->heard.size(), 1u);
  EXPECT_EQ(wrapper->notificationPendingId(), streamingId);
  EXPECT_EQ(queue->size(), 1u) << "a waiting wrapper joins the queue once";

  // Still deferring: the replay delivers and leaves nothing behind.
  queue->run();
  EXPECT_EQ(hearing->heard, (std::vector<AttributeId>{streamingId, streamingId}));
  EXPECT_EQ(wrapper->notificationPendingId(), 0);
  EXPECT_EQ(queue->size(), 0u);
  queue->run();
  EXPECT_EQ(hearing->heard.size(), 2u);
}

// A member's change comes with its key, a generic value of the key's type as read-only as
// the wrapper; deferred once, the replay tells it again with the key, deferred for two
// members, once for the whole collection. A single collection is replayed in one step.
TEST_F(Bridge, AMemberChangeCarriesItsKeyUnlessSeveralWaited) {
  entity->portConfigIs(Vorn::PortConfig(Kyn::String8("eth1")));
  ASSERT_NE(hearing->lastKey, nullptr);
  EXPECT_EQ(hearing->lastKey->type(), Kyn::typeOf<Kyn::String8>());
  EXPECT_FALSE(hearing->lastKey->isReadOnly());
  EXPECT_EQ(native<Kyn::String8>(*hearing->lastKey), Kyn::String8("eth1"));

  queue->deferringIs(true);
  entity->portConfigDel(Kyn::String8("eth1"));
  EXPECT_EQ(hearing->heard.size(), 1u);
  queue->run();
  EXPECT_EQ(hearing->heard, (std::vector<AttributeId>{portConfigId, portConfigId}));
  EXPECT_EQ(hearing->keys.back(), "'eth1'");

  entity->portConfigIs(Vorn::PortConfig(Kyn::String8("eth2")));
  entity->portConfigIs(Vorn::PortConfig(Kyn::String8("eth3")));
  EXPECT_EQ(reactor().portConfigDeferral.count, 2);
  EXPECT_EQ(reactor().portConfigDeferral.lastKey, Kyn::String8("eth3"));
  queue->run();
  EXPECT_EQ(hearing->heard.size(), 3u);
  EXPECT_EQ(hearing->keys.back(), "") << "several members are told as the whole collection";
  EXPECT_EQ(reactor().portConfigDeferral.count, 0);
  EXPECT_EQ(reactor().portConfigDeferral.lastKey, Kyn::String8("eth3"));

  // Through a read-only wrapper the key is read-only.
  Ptr<GenericIf> const readOnly = wrap(entity, true);
  auto const other = Kyn::make<Hearing>();
  readOnly->genericReactorIs(other);
  entity->mirrorDestIntfIs(Kyn::String8("et1"), true);
  ASSERT_NE(other->lastKey, nullptr);
  EXPECT_TRUE(other->lastKey->isReadOnly());
}

// The keys of the other key types, each as a generic value of its own type.
// A reactor that detaches itself, or one that follows it, while it hears a change takes
// no other reactor's turn.
TEST(BridgeReactors, DetachingWhileHearingPassesNobodyOver) {
  auto const entity = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<GenericIf> const wrapper = wrap(entity);
  auto const once = Kyn::make<Hearing>();
  auto const stays = Kyn::make<Hearing>();
  auto const detached = Kyn::make<Hearing>();
  once->react = [&](AttributeId) {
    wrapper->genericReactorDel(once.ptr());
    wrapper->genericReactorDel(detached.ptr());
  };
  for (Ptr<Hearing> const& reactor : {once, stays, detached}) {
    wrapper->genericReactorIs(reactor);
  }
  entity->streamingIs(true);
  entity->forceNotifyingIs(true);
  EXPECT_EQ(once->heard, std::vector<AttributeId>{streamingId});
  EXPECT_EQ(stays->heard, (std::vector<AttributeId>{streamingId, forceNotifyingId}));
  EXPECT_TRUE(detached->heard.empty());
}

TEST(BridgeKeys, EachKeyComesAsItsOwnType) {
  auto const status = Kyn::make<Vorn::Hardware::Status>(Kyn::Name("status"));
  auto const streaming = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streaming"));
  struct Case {
    char const* what;
    Ptr<GenericIf> wrapper;
    std::function<void()> change;
    AttributeId id;
    Kyn::KynType const* keyType;
    std::string key;
  };
  std::vector<Case> const cases = {
      {"vcnMacToSwNameMap", wrap(status),
       [&] { status->vcnMacToSwNameMapIs(0, Kyn::String8("sw")); }, 281,
       Kyn::typeOf<std::uint8_t>(), "0"},
      {"maxQueueLenPerSpeed", wrap(status),
       [&] { status->maxQueueLenPerSpeedIs(Interface::ethSpeed10Gbps, Vorn::QueueLength(7)); }, 263,
       Interface::_fwkType_EthSpeed(), "'ethSpeed10Gbps'"},
      {"clientHostnames", wrap(streaming),
       [&] { streaming->clientHostnamesIs(9, Kyn::String8("host")); }, 258,
       Kyn::typeOf<std::uint16_t>(), "9"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    auto const hearing = Kyn::make<Hearing>();
    c.wrapper->genericReactorIs(hearing);
    c.change();
    ASSERT_EQ(hearing->heard, std::vector<AttributeId>{c.id});
    ASSERT_NE(hearing->lastKey, nullptr);
    EXPECT_EQ(hearing->lastKey->type(), c.keyType);
    EXPECT_EQ(hearing->keys.front(), c.key);
  }
}

TEST_F(Bridge, AKeyedBurstIsToldOnceAndItsCountSaturates) {
  queue->deferringIs(true);
  entity->mirrorDestIntfIs(Kyn::String8("et1"), true);
  EXPECT_EQ(reactor().mirrorDestIntfDeferral.count, 1);
  EXPECT_EQ(reactor().mirrorDestIntfDeferral.lastKey, Kyn::String8("et1"));
  for (int change = 1; change < 256; ++change) {
    entity->mirrorDestIntfIs(Kyn::String8("et1"), change % 2 == 0);
  }
  EXPECT_EQ(reactor().mirrorDestIntfDeferral.count, 255) << "256 changes must not wrap to none";

  queue->run();
  EXPECT_EQ(hearing->heard, std::vector<AttributeId>{mirrorDestIntfId});
  EXPECT_EQ(hearing->keys.front(), "");
  EXPECT_EQ(reactor().mirrorDestIntfDeferral.count, 0);
}

// The walk hands the activity back before each step: after the base has seen the mark and
// between every two steps, never after the last.
TEST_F(Bridge, TwoIdsReplayEveryAttributeAndOnlyTheChangedCollections) {
  queue->deferringIs(true);
  entity->streamingIs(true);
  entity->mirrorDestIntfIs(Kyn::String8("et1"), true);
  EXPECT_EQ(wrapper->notificationPendingId(), GenericIf::pendingSeveral);

  queue->run();
  // Every plain attribute and child after portConfig, the unchanged portConfig not told.
  std::vector<AttributeId> expected = {redispatched};
  for (AttributeId id = portConfigId + 1; id <= Tables::lastId<Config>(); ++id) {
    expected.push_back(redispatched);
    expected.push_back(id);
  }
  EXPECT_EQ(hearing->heard, expected);
  EXPECT_EQ(hearing->keys[mirrorDestIntfId - portConfigId - 1], "'et1'")
      << "one change of a collection is told with its key";
}

TEST_F(Bridge, PendingEverythingTellsEveryCollectionAndOtherIdsGoToTheBase) {
  wrapper->notificationPendingIdIs(GenericIf::pendingEverything);
  wrapper->handleNotification(nullptr);
  ASSERT_EQ(hearing->heard.size(), Tables::attributeCount<Config>());
  EXPECT_EQ(hearing->heard.front(), portConfigId);
  EXPECT_EQ(hearing->keys.front(), "");
  EXPECT_EQ(wrapper->notificationPendingId(), 0);

  for (AttributeId const id : {0, 154, Tables::pastLastId<Config>()}) {
    hearing->heard.clear();
    wrapper->notificationPendingIdIs(id);
    wrapper->handleNotification(&queue->activity());
    EXPECT_TRUE(hearing->heard.empty()) << id;
    EXPECT_EQ(wrapper->notificationPendingId(), 0) << id;
  }
}

// A map with no waiting change is told as a whole for -2 and not at all for -1.
TEST(BridgeMarks, AnUnchangedMapIsToldOnlyWhenEverythingIsAsked) {
  for (AttributeId const mark : {GenericIf::pendingEverything, GenericIf::pendingSeveral}) {
    auto const entity = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streaming"));
    Ptr<GenericIf> const wrapper = wrap(entity);
    auto const hearing = Kyn::make<Hearing>();
    wrapper->genericReactorIs(hearing);
    Kyn::ActivityConfig activity;
    activity.redispatchHookIs([&] { hearing->heard.push_back(redispatched); });
    wrapper->notificationPendingIdIs(mark);
    wrapper->handleNotification(&activity);
    std::vector<AttributeId> expected;
    Vorn::StreamingStatus::forEachAttribute([&]<class A>(A) {
      expected.push_back(redispatched);
      if (A::kind != Kyn::AttrKind::map || mark == GenericIf::pendingEverything) {
        expected.push_back(A::id);
      }
    });
    ASSERT_GE(Tables::countOfKind<Vorn::StreamingStatus>(Kyn::AttrKind::map), 1u)
        << "the test needs a map";
    EXPECT_EQ(hearing->heard, expected) << mark;
  }
}

// The reactions that announce a collection as a whole are never deferred.
TEST_F(Bridge, AWholeCollectionIsToldAtOnce) {
  queue->deferringIs(true);
  reactor().onPortConfig();
  EXPECT_EQ(hearing->heard, std::vector<AttributeId>{portConfigId});
  EXPECT_EQ(hearing->keys.front(), "");
  EXPECT_EQ(wrapper->notificationPendingId(), 0);
  EXPECT_EQ(queue->size(), 0u);
  EXPECT_EQ(reactor().portConfigDeferral.count, 0);
}

TEST_F(Bridge, AChangeMadeDuringAReplayIsHeard) {
  queue->deferringIs(true);
  hearing->react = [this](AttributeId id) {
    if (id == streamingId) {
      entity->forceNotifyingIs(true);
    }
  };
  entity->streamingIs(true);
  queue->run();
  EXPECT_EQ(hearing->heard, (std::vector<AttributeId>{streamingId, forceNotifyingId}));
  EXPECT_EQ(queue->size(), 0u);
  EXPECT_EQ(wrapper->notificationPendingId(), 0);

  // After the replay the queue defers again.
  entity->streamingIs(false);
  EXPECT_EQ(queue->size(), 1u);
}

TEST_F(Bridge, AReactorMayDropTheLastReferenceDuringAReplay) {
  queue->deferringIs(true);
  entity->streamingIs(true);
  entity->forceNotifyingIs(true);
  // The queue's and the wrapper's last references go: both are held while they run.
  hearing->react = [this](AttributeId) {
    wrapper = nullptr;
    queue = nullptr;
  };
  queue->run();
  EXPECT_FALSE(hearing->heard.empty());
  EXPECT_EQ(wrapper, nullptr);
  EXPECT_EQ(entity->notifieeList().head(), nullptr) << "the reactor left with its wrapper";
}

// The queue holds its waiting wrappers, which do not hold it: dropping it releases them,
// and a wrapper bound to it delivers at once from then on.
TEST_F(Bridge, DroppingTheQueueReleasesItsWaitingWrappers) {
  Ptr<GenericIf> const stays = wrap(entity);
  stays->notificationQueueIs(queue);
  auto const staying = Kyn::make<Hearing>();
  stays->genericReactorIs(staying);
  queue->deferringIs(true);
  entity->streamingIs(true);
  EXPECT_EQ(queue->size(), 2u);
  EXPECT_EQ(entity->notifieeList().count(), 2u);

  wrapper = nullptr;
  EXPECT_EQ(entity->notifieeList().count(), 2u) << "held by the queue";
  queue = nullptr;
  EXPECT_EQ(entity->notifieeList().count(), 1u) << "released with the queue";
  EXPECT_EQ(stays->notificationQueue(), nullptr);

  entity->streamingIs(false);
  EXPECT_EQ(staying->heard, std::vector<AttributeId>{streamingId});
}

// A member's change told at once while another member of its collection waits (a reactor
// changes it during the replay, or the queue has stopped deferring) is told with its own key,
// and the waiting change is still replayed with its key, not the later one's.
TEST_F(Bridge, AChangeToldAtOnceLeavesTheKeyThatWaits) {
  struct Case {
    char const* what;
    std::function<void(Bridge&)> changeOther;
  };
  auto const changeM2 = [](Bridge& bridge) {
    bridge.entity->mirrorDestIntfIs(Kyn::String8("m2"), true);
  };
  std::vector<Case> const cases = {
      {"a reactor changes it during the replay",
       [changeM2](Bridge& bridge) {
         bridge.hearing->react = [&bridge, changeM2](AttributeId id) {
           if (id == portConfigId) {
             changeM2(bridge);
           }
         };
       }},
      {"the queue no longer defers",
       [changeM2](Bridge& bridge) {
         bridge.queue->deferringIs(false);
         changeM2(bridge);
       }},
  };
  // Each id heard beside its key.
  queue->activity().redispatchHookIs(nullptr);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    hearing->react = nullptr;
    entity = Kyn::make<Config>(Kyn::Name("config"));
    wrapper = wrap(entity);
    wrapper->genericReactorIs(hearing);
    wrapper->notificationQueueIs(queue);
    queue->deferringIs(true);
    entity->portConfigIs(Vorn::PortConfig(Kyn::String8("eth1")));
    entity->mirrorDestIntfIs(Kyn::String8("m1"), true);
    hearing->heard.clear();
    hearing->keys.clear();
    c.changeOther(*this);
    queue->run();
    std::vector<std::string> told;
    for (std::size_t at = 0; at < hearing->heard.size(); ++at) {
      if (hearing->heard[at] == mirrorDestIntfId) {
        told.push_back(hearing->keys[at]);
      }
    }
    EXPECT_EQ(told, (std::vector<std::string>{"'m2'", "'m1'"}));
  }
}

// However a queue lets a waiting wrapper go without replaying all that waited, nothing of
// it stays deferred: the next change of one member, deferred on a new queue, is replayed
// alone and with its key, not merged with what waited before.
TEST_F(Bridge, AWrapperLetGoByItsQueueKeepsNothingDeferred) {
  struct Case {
    char const* what;
    std::function<void(Bridge&)> letGo;
  };
  std::vector<Case> const cases = {
      {"the queue ends", [](Bridge& bridge) { bridge.queue = nullptr; }},
      {"its replay throws",
       [](Bridge& bridge) {
         bridge.hearing->react = [](AttributeId id) {
           if (id == streamingId) {
             throw std::runtime_error("the reactor fails");
           }
         };
         EXPECT_THROW(bridge.queue->run(), std::runtime_error);
         bridge.hearing->react = nullptr;
         EXPECT_EQ(bridge.queue->size(), 0u);
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    queue = Kyn::make<NotificationQueue>();
    wrapper->notificationQueueIs(queue);
    queue->deferringIs(true);
    entity->streamingIs(!entity->streaming());
    entity->mirrorDestIntfIs(Kyn::String8("et1"), !entity->mirrorDestIntf(Kyn::String8("et1")));
    ASSERT_EQ(wrapper->notificationPendingId(), GenericIf::pendingSeveral);
    c.letGo(*this);

    queue = Kyn::make<NotificationQueue>();
    wrapper->notificationQueueIs(queue);
    queue->deferringIs(true);
    hearing->heard.clear();
    hearing->keys.clear();
    entity->mirrorDestIntfIs(Kyn::String8("et2"), !entity->mirrorDestIntf(Kyn::String8("et2")));
    queue->run();
    EXPECT_EQ(hearing->heard, std::vector<AttributeId>{mirrorDestIntfId});
    EXPECT_EQ(hearing->keys, std::vector<std::string>{"'et2'"});
  }
}

// A wrapper bound to another queue while it waits waits there, with the change that the
// other queue took over, also once its first queue is gone.
TEST_F(Bridge, AWaitingWrapperFollowsItsQueue) {
  queue->deferringIs(true);
  entity->streamingIs(true);
  auto const next = Kyn::make<NotificationQueue>();
  next->deferringIs(true);
  wrapper->notificationQueueIs(next);
  EXPECT_EQ(queue->size(), 0u);
  EXPECT_EQ(next->size(), 1u);
  entity->forceNotifyingIs(true);
  EXPECT_EQ(next->size(), 1u);
  queue = nullptr;

  next->run();
  EXPECT_NE(std::find(hearing->heard.begin(), hearing->heard.end(), streamingId),
            hearing->heard.end());
  EXPECT_NE(std::find(hearing->heard.begin(), hearing->heard.end(), forceNotifyingId),
            hearing->heard.end());
  EXPECT_EQ(next->size(), 0u);
  EXPECT_EQ(wrapper->notificationPendingId(), 0);
}

TEST_F(Bridge, UnmarkingLeavesTheWrappersOwnFlagOff) {
  wrapper->kynDoZombieReactors(true);
  EXPECT_FALSE(wrapper->hasNotificationActive());
  entity->streamingIs(true);
  EXPECT_TRUE(hearing->heard.empty());

  wrapper->kynDoZombieReactors(false);
  EXPECT_TRUE(reactor().hasNotificationActive());
  EXPECT_FALSE(wrapper->hasNotificationActive());
  entity->streamingIs(false);
  EXPECT_EQ(hearing->heard, std::vector<AttributeId>{streamingId});
}

}  // namespace
