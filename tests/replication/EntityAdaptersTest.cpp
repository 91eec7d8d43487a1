// The entity's own adapters: one of its class per output, asked for again with new
// notification bits, one of another class replaced, and the lookups by output and by message
// channel through the entity's list of reactors, with the removal from a demultiplexer; and
// the whole entity sent again when the bits let its publishing adapter send again.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/replication/Adapters.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tests/replication/Fixture.h>
#include <vector>

namespace {

using Kyn::make;
using Kyn::Name;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::Log;
using ReplTest::Out;
using Vorn::Config;
using Adapter = Kyn::Entity::KynNboAttrLogSa;
using Bits = Kyn::PtrInterface::NotifieeConst::Kyn_BitSet;
namespace Flag = Kyn::AttrLogFlag;

Ptr<Adapter> on(Config& config, Ptr<Out> const& out) {
  return config.kynNboAttrLogSa(Ptr<Out const>(out));
}

TEST(EntityAdaptersTest, AskingAgainGivesTheSameAdapterWithTheNewBits) {
  Log log;
  auto const config = make<Config>(Name("config"));
  Ptr<Adapter> const adapter =
      config->kynNboAttrLogSaIs(Bits(Flag::bufferHold), 0, log.out, nullptr);
  ASSERT_NE(dynamic_cast<Config::KynNboAttrLogSa*>(adapter.ptr()), nullptr);
  EXPECT_EQ(adapter->flags(), Flag::bufferHold | Flag::attached | Flag::scheduledSending);

  // The notification bits are replaced; the runtime's own stay whatever is asked.
  Ptr<Adapter> const again =
      config->kynNboAttrLogSaIs(Bits(Flag::readOnly | Flag::flushInProgress), 0, log.out, nullptr);
  EXPECT_EQ(again, adapter);
  EXPECT_EQ(adapter->flags(), Flag::readOnly | Flag::attached | Flag::scheduledSending);
  EXPECT_EQ(config->notifieeList().count(), 1u);

  try {
    static_cast<void>(config->kynNboAttrLogSaIs({}, 0, nullptr, nullptr));
    ADD_FAILURE() << "an adapter without an output";
  } catch (Kyn::RangeException const& error) {
    EXPECT_STREQ(error.what(), "null ValidPtr");
  }
  EXPECT_EQ(config->notifieeList().count(), 1u);
}

// A reactor of the entity that answers for an adapter of another entity's class.
class Pointing : public Config::Notifiee {
 public:
  explicit Pointing(Adapter* adapter) : adapter_(adapter) {}
  PtrInterface::NotifieeConst* kynRawReactor() const override { return adapter_; }

 private:
  Adapter* adapter_;
};

TEST(EntityAdaptersTest, AnAdapterOfAnotherClassIsReplaced) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const foreign = log.adapter(make<Vorn::PlatformStatus>(Name("stranger")));
  auto const pointing = make<Pointing>(foreign.ptr());
  pointing->isRegisteredNotifieeIs(true);
  pointing->notifierIs(config);
  ASSERT_EQ(on(*config, log.out), foreign);

  Ptr<Adapter> const made = config->kynNboAttrLogSaIs({}, 0, log.out, nullptr);
  EXPECT_NE(dynamic_cast<Config::KynNboAttrLogSa*>(made.ptr()), nullptr);
  EXPECT_EQ(made->kynNotifierEntity(), config.ptr());
  EXPECT_EQ(log.demuxer->reactor(foreign->entityId()), nullptr);
  EXPECT_EQ(on(*config, log.out), made);
}

TEST(EntityAdaptersTest, LookupsByOutputAndByMessageChannel) {
  Log one;
  Log two;
  auto const bare = make<Out>();  // an output without a demultiplexer behind it
  auto const config = make<Config>(Name("config"));
  Ptr<Adapter> const onBare = config->kynNboAttrLogSaIs({}, 0, bare, nullptr);
  Ptr<Adapter> const onTwo = two.adapter(config);
  Ptr<Adapter> const onOne = one.adapter(config);  // the head of the list

  EXPECT_EQ(on(*config, one.out), onOne);
  EXPECT_EQ(on(*config, two.out), onTwo);
  // Without an output: the first adapter that has an id and a demultiplexer.
  EXPECT_EQ(on(*config, nullptr), onOne);
  // The walk ends at the first other adapter when the output has no demultiplexer, though a
  // later one is on it.
  EXPECT_EQ(on(*config, bare), nullptr);

  // Another adapter on a message channel, never the one asked about.
  EXPECT_EQ(config->kynNboAttrLogSaForMsgChannel(onOne), onTwo);
  EXPECT_EQ(config->kynNboAttrLogSaForMsgChannel(onTwo), onOne);
  EXPECT_EQ(config->kynNboAttrLogSaForMsgChannel(nullptr), nullptr);

  // Removal from the output's demultiplexer; the adapter stays the entity's reactor.
  EXPECT_EQ(config->kynNboAttrLogSaDel(Ptr<Out const>(bare)), nullptr);
  EXPECT_EQ(config->kynNboAttrLogSaDel(nullptr), nullptr);
  EXPECT_EQ(config->kynNboAttrLogSaDel(Ptr<Out const>(two.out)), onTwo);
  EXPECT_EQ(two.demuxer->reactor(onTwo->entityId()), nullptr);
  EXPECT_EQ(config->notifieeList().count(), 3u);
  EXPECT_NE(onBare, nullptr);
}

// Moves everything pending between two Peers until neither has anything to send.
void settle(Kyn::Peer& a, Kyn::Peer& b) {
  auto const move = [](Kyn::Peer& from, Kyn::Peer& to) {
    std::span<std::byte const> const bytes = from.pending();
    std::vector<std::byte> const moved(bytes.begin(), bytes.end());
    from.sent(moved.size());
    to.received(moved);
    return !moved.empty();
  };
  for (int round = 0; round < 100; ++round) {
    bool const fromA = move(a, b);
    if (!move(b, a) && !fromA) {
      return;
    }
  }
  ADD_FAILURE() << "the log does not fall quiet";
}

TEST(EntityAdaptersTest, ClearingTheNotSendingBitSendsTheEntityAgain) {
  Kyn::Peer a("b");
  Kyn::Peer b("a");
  auto const config = make<Config>(Name("config"));
  a.publish(config);
  settle(a, b);
  auto const copy = Ptr<Config>(dynamic_cast<Config*>(b.entity(Name("config")).ptr()));
  ASSERT_TRUE(copy);

  // Changes made while the adapter does not send are not even noted...
  a.publish(config, Bits(Flag::notSending));
  config->enabledIs(Vorn::enabledByCli);
  config->portConfigIs(Vorn::PortConfig(String8("eth1")));
  settle(a, b);
  EXPECT_EQ(copy->enabled(), Vorn::platformDefault);
  // ...so the end that publishes the entity sends all of it once it sends again.
  a.publish(config);
  settle(a, b);
  EXPECT_EQ(copy->enabled(), Vorn::enabledByCli);
  EXPECT_EQ(copy->portConfig().size(), 1u);

  // The end that only listens starts no resend of its own.
  Ptr<Adapter> const listening = copy->kynNboAttrLogSa(Ptr<Out const>(b.out()));
  ASSERT_TRUE(listening);
  listening->flagsIs(Flag::notSending, true);
  copy->kynNboAttrLogSaIs({}, 1, b.out(), nullptr);
  EXPECT_TRUE(b.pending().empty());
}

// The resend starts from the first attribute even when a whole sync is half through: what
// changed while the adapter did not send may lie behind where that sync's walk stands.
TEST(EntityAdaptersTest, ClearingTheNotSendingBitMidSyncSendsWhatTheSyncHadPassed) {
  Kyn::Peer a("b", Out::maxMessageBytes);
  Kyn::Peer b("a");
  auto const status = make<Vorn::StreamingStatus>(Name("status"));
  for (std::uint16_t key = 0; key < 30; ++key) {
    status->clientHostnamesIs(key, String8(std::string(3000, static_cast<char>('a' + key % 26))));
  }
  a.publish(status);
  // The first sync is half through.
  for (std::size_t taken = 0; taken < 20000;) {
    std::span<std::byte const> const bytes = a.pending();
    ASSERT_FALSE(bytes.empty());
    std::vector<std::byte> const part(bytes.begin(),
                                      bytes.begin() + std::min(bytes.size(), 20000 - taken));
    a.sent(part.size());
    b.received(part);
    taken += part.size();
  }

  a.publish(status, Bits(Flag::notSending));
  for (std::uint16_t key = 500; key < 530; ++key) {
    status->clientHostnamesIs(key, String8("set while not sending"));
  }
  a.publish(status);
  settle(a, b);
  auto const copy = Ptr<Vorn::StreamingStatus>(
      dynamic_cast<Vorn::StreamingStatus*>(b.entity(Name("status")).ptr()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->clientHostnames().size(), status->clientHostnames().size());
  for (std::uint16_t key = 500; key < 530; ++key) {
    EXPECT_EQ(copy->clientHostnames(key), String8("set while not sending")) << key;
  }
}

}  // namespace
