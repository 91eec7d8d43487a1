// A received sync mode reaches the entity's adapters on every log of the process, through a
// walk over all the logs. A reactor that hears what the sync mode changes may end a Peer
// meanwhile, the receiving one or another: the walk passes over it, and nothing of that
// Peer is read again.
#include <OstraVorn/model/Config.h>
#include <OstraVorn/platform/log/Peer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <tests/threads/Host.h>
#include <thread>
#include <vector>

namespace {

using Kyn::Peer;
using Kyn::Ptr;
using Kyn::String8;
using ThreadTest::idOn;
using ThreadTest::settle;
using ThreadTest::syncModes;

// Ends a Peer when it hears that a member went.
class PeerEnder : public Vorn::Config::Notifiee {
 public:
  explicit PeerEnder(std::unique_ptr<Peer>* ending) noexcept : ending_(ending) {}
  // NOLINTNEXTLINE(performance-unnecessary-value-param): the reactor's signature
  void onPortConfig(String8) override {
    ++heard;
    ending_->reset();
  }
  int heard = 0;

 private:
  std::unique_ptr<Peer>* ending_;
};

TEST(SyncModeWalk, AReactorThatEndsAPeerDuringTheWalk) {
  enum class Ended { sender, receiver, later };
  for (Ended const ended : {Ended::sender, Ended::receiver, Ended::later}) {
    SCOPED_TRACE(static_cast<int>(ended));
    auto a = std::make_unique<Peer>("b");
    auto b = std::make_unique<Peer>("a");
    Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("walked"));
    source->portConfigIs(Vorn::PortConfig(String8("et1")));
    a->publish(source);
    settle(*a, *b);
    Ptr<Kyn::Entity> const copy = b->entity(Kyn::Name("walked"));
    auto* const config = dynamic_cast<Vorn::Config*>(copy.ptr());
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->portConfig().size(), 1u);
    // A Peer made after the receiving one, so that the walk reaches it after the change.
    auto later = std::make_unique<Peer>("c");
    later->publish(copy);

    std::unique_ptr<Peer>* const target = ended == Ended::sender     ? &a
                                          : ended == Ended::receiver ? &b
                                                                     : &later;
    Ptr<PeerEnder> const ender = Kyn::make<PeerEnder>(target);
    ender->isRegisteredNotifieeIs(true);
    ender->notifierIs(copy);

    // A resend that sends nothing again: when it ends, the member goes.
    std::vector<std::byte> const bytes = syncModes(idOn(*a, *source), {2, 1});
    b->received(bytes);
    EXPECT_EQ(ender->heard, 1);
    EXPECT_EQ(config->portConfig().size(), 0u);
    EXPECT_EQ(*target, nullptr);
    // The Peers left go on: the copy's log still takes the sender's changes.
    if (a && b) {
      source->portConfigIs(Vorn::PortConfig(String8("et2")));
      settle(*a, *b);
      EXPECT_EQ(config->portConfig().size(), 1u);
    }
    if (later) {
      EXPECT_NO_THROW(static_cast<void>(later->pending()));
    }
  }
}

// Receives a sync mode on Peers of its own.
void receiveOnOwnPeers() {
  Peer p("q");
  Peer q("p");
  Ptr<Vorn::Config> const own = Kyn::make<Vorn::Config>(Kyn::Name("own"));
  p.publish(own);
  settle(p, q);
  q.received(syncModes(idOn(p, *own), {1}));
}

// When it hears that a member went, starts a thread that receives a sync mode on Peers of
// its own, whose walk passes over every log, and waits for it, for a while.
class OtherWalkStarter : public Vorn::Config::Notifiee {
 public:
  // NOLINTNEXTLINE(performance-unnecessary-value-param): the reactor's signature
  void onPortConfig(String8) override {
    if (++heard != 1) {
      return;
    }
    std::packaged_task<void()> task(receiveOnOwnPeers);
    done = task.get_future();
    other = std::thread(std::move(task));
    walked = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
  int heard = 0;
  bool walked = false;
  std::thread other;
  std::future<void> done;
};

TEST(SyncModeWalk, AReactorThatItRunsHoldsNoLogFromOtherThreads) {
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  Peer a("b");
  Peer b("a");
  Ptr<Vorn::Config> const source = Kyn::make<Vorn::Config>(Kyn::Name("walked"));
  source->portConfigIs(Vorn::PortConfig(String8("et1")));
  a.publish(source);
  settle(a, b);
  Ptr<Kyn::Entity> const copy = b.entity(Kyn::Name("walked"));
  auto const* const config = dynamic_cast<Vorn::Config const*>(copy.ptr());
  ASSERT_NE(config, nullptr);
  Ptr<OtherWalkStarter> const starter = Kyn::make<OtherWalkStarter>();
  starter->isRegisteredNotifieeIs(true);
  starter->notifierIs(copy);

  // The resend ends with the member gone, which the reactor hears during the walk.
  b.received(syncModes(idOn(a, *source), {2, 1}));
  // Once this walk is over, the other one is let go by whatever held it.
  bool const started = starter->other.joinable();
  if (started) {
    starter->other.join();
  }
  ASSERT_EQ(starter->heard, 1);
  ASSERT_TRUE(started);
  EXPECT_TRUE(starter->walked) << "the other thread's walk waited for this one";
  EXPECT_NO_THROW(starter->done.get());
  EXPECT_EQ(config->portConfig().size(), 0u);
  starter->notifierIs(nullptr);
}

}  // namespace
