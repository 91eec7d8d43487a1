// The generic notifications of an entity wrapper: told at once, or deferred to the host's
// queue and replayed from it, with no change lost on the way.
#include <OstraVorn/framework/NotificationQueue.h>
#include <OstraVorn/reflection/EntityWrappers.h>
#include <OstraVorn/types/ModelTypes.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::AttributeId;
using Kyn::NotificationQueue;
using Vorn::Config;

constexpr AttributeId portConfigId = 258;
constexpr AttributeId streamingId = 262;
constexpr AttributeId mirrorDestIntfId = 269;
constexpr AttributeId forceNotifyingId = 270;

// Logs the ids it hears; an optional reaction runs on each.
class Hearing final : public GenericIf::Reactor {
 public:
  void onAttribute(GenericIf&, AttributeId id) override {
    heard.push_back(id);
    if (react) {
      react(id);
    }
  }
  std::vector<AttributeId> heard;
  std::function<void(AttributeId)> react;
};

struct Bridge : ::testing::Test {
  Ptr<Config> entity = Kyn::make<Config>(Kyn::Name("config"));
  Ptr<GenericIf> wrapper =
      Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(entity.ptr()), false);
  Ptr<Hearing> hearing = Kyn::make<Hearing>();
  Ptr<NotificationQueue> queue = Kyn::make<NotificationQueue>();

  Bridge() {
    wrapper->genericReactorIs(hearing);
    wrapper->notificationQueueIs(queue);
  }
  Config::GenericIf_::GenericIf_Adapter_& adapter() const {
    return *static_cast<Config::GenericIf_&>(*wrapper).adapter();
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

TEST_F(Bridge, AKeyedBurstIsToldOnceAndItsCountSaturates) {
  queue->deferringIs(true);
  entity->mirrorDestIntfIs(Kyn::String8("et1"), true);
  EXPECT_EQ(adapter().mirrorDestIntfDeferral.count, 1);
  EXPECT_EQ(adapter().mirrorDestIntfDeferral.lastKey, Kyn::String8("et1"));
  for (int change = 1; change < 256; ++change) {
    entity->mirrorDestIntfIs(Kyn::String8("et1"), change % 2 == 0);
  }
  EXPECT_EQ(adapter().mirrorDestIntfDeferral.count, 255) << "256 changes must not wrap to none";

  queue->run();
  EXPECT_EQ(hearing->heard, std::vector<AttributeId>{mirrorDestIntfId});
  EXPECT_EQ(adapter().mirrorDestIntfDeferral.count, 0);
}

TEST_F(Bridge, TwoIdsReplayEveryAttributeAndOnlyTheChangedCollections) {
  queue->deferringIs(true);
  entity->streamingIs(true);
  entity->mirrorDestIntfIs(Kyn::String8("et1"), true);
  EXPECT_EQ(wrapper->notificationPendingId(), GenericIf::pendingSeveral);

  queue->run();
  // Every plain attribute and child from 259 to 273, the unchanged portConfig left out.
  std::vector<AttributeId> expected;
  for (AttributeId id = portConfigId + 1; id <= 273; ++id) {
    expected.push_back(id);
  }
  EXPECT_EQ(hearing->heard, expected);
}

TEST_F(Bridge, PendingEverythingTellsEveryCollectionAndOtherIdsGoToTheBase) {
  wrapper->notificationPendingIdIs(GenericIf::pendingEverything);
  wrapper->handleNotification();
  ASSERT_EQ(hearing->heard.size(), 16u);
  EXPECT_EQ(hearing->heard.front(), portConfigId);
  EXPECT_EQ(wrapper->notificationPendingId(), 0);

  for (AttributeId const id : {0, 154, 274}) {
    hearing->heard.clear();
    wrapper->notificationPendingIdIs(id);
    wrapper->handleNotification();
    EXPECT_TRUE(hearing->heard.empty()) << id;
    EXPECT_EQ(wrapper->notificationPendingId(), 0) << id;
  }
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
  hearing->react = [this](AttributeId) { wrapper = nullptr; };
  queue->run();
  EXPECT_FALSE(hearing->heard.empty());
  EXPECT_EQ(wrapper, nullptr);
  EXPECT_EQ(entity->notifieeList().head(), nullptr) << "the adapter left with its wrapper";
}

TEST_F(Bridge, UnmarkingLeavesTheWrappersOwnFlagOff) {
  wrapper->kynDoZombieReactors(true);
  EXPECT_FALSE(wrapper->hasNotificationActive());
  entity->streamingIs(true);
  EXPECT_TRUE(hearing->heard.empty());

  wrapper->kynDoZombieReactors(false);
  EXPECT_TRUE(adapter().hasNotificationActive());
  EXPECT_FALSE(wrapper->hasNotificationActive());
  entity->streamingIs(false);
  EXPECT_EQ(hearing->heard, std::vector<AttributeId>{streamingId});
}

}  // namespace
