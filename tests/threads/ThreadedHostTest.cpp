// A host with several threads, each with entities and Peers of its own, under thread-safe
// pointers. One thread receives sync modes, each of which walks every log of the process,
// and resolves entity references from text, its own entities' and the other threads'; the
// others make and end Peers and entities, with children, and read by name through wrappers
// of their own, or end entities that their Peers hold weakly while those Peers live. Meant to
// run under ThreadSanitizer, which reports any access that the threads do not order; it
// checks the answers too.
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/platform/log/Peer.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <latch>
#include <tests/threads/Host.h>
#include <thread>
#include <vector>

namespace {

using Kyn::Peer;
using Kyn::Ptr;
using Kyn::String8;
using Vorn::Config;

constexpr int kChurners = 3;
constexpr int kWeakChurners = 1;
constexpr int kReceiverRounds = 400;
constexpr int kMaxRounds = 400'000;

// Reads maxConnections by name through a wrapper of the entity, as reflection does.
class ByName {
 public:
  explicit ByName(Ptr<Config> const& config)
      : wrapper_(
            Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(config.ptr()), false)) {}
  std::uint16_t read() const {
    Kyn::AttributeId const id = wrapper_->attributeId(name_);
    Ptr<Kyn::GenericIf> const value =
        wrapper_->attributeOp({id, Kyn::GenericIf::Op::read}, nullptr, nullptr);
    return *static_cast<std::uint16_t const*>(value->voidPtrIs(type_));
  }

 private:
  Ptr<Kyn::GenericIf> wrapper_;
  String8 name_{"maxConnections"};
  Ptr<Kyn::KynType const> type_{Kyn::typeOf<std::uint16_t>()};
};

// Lingers while its entity's child goes, as a host's reactor may, so that the entity's
// end stays in its window for a while.
class Lingering : public Config::Notifiee {
 public:
  void onServiceAclTypeVrfMap() override {
    for (int turn = 0; turn < 8; ++turn) {
      std::this_thread::yield();
    }
  }
};

struct Shared {
  std::latch start{1 + kChurners + kWeakChurners};
  std::atomic<bool> done{false};
  // The serial number of each churner's latest entity, for the receiver to name.
  std::array<std::atomic<std::uint64_t>, kChurners> serials{};
  std::atomic<int> wrong{0};
  std::atomic<int> foreignResolved{0};
  std::atomic<int> churns{0};
  std::atomic<int> weakChurns{0};
  // The reactors of each churner's entities, kept until every thread is done: the
  // receiver may hold the last reference to a churner's entity and end it, and the
  // entity's reactors hear of that end on the receiver's thread.
  std::array<std::vector<Ptr<Kyn::PtrInterface::NotifieeConst>>, kChurners> reactors;
};

void receive(Shared& shared) {
  Peer a("b");
  Peer b("a");
  Ptr<Config> const source = Kyn::make<Config>(Kyn::Name("watched"));
  a.publish(source);
  ThreadTest::settle(a, b);
  Ptr<Kyn::Entity> const copy = b.entity(Kyn::Name("watched"));
  auto const* const config = dynamic_cast<Config const*>(copy.ptr());
  ASSERT_NE(config, nullptr);
  std::vector<std::byte> const resend = ThreadTest::syncModes(ThreadTest::idOn(a, *source), {2, 1});
  // The publishing end hears a sync mode too, under the id that its first entity has on
  // every Peer.
  std::vector<std::byte> const live = ThreadTest::syncModes(ThreadTest::idOn(b, *copy), {1});
  String8 const copyText = Kyn::valueToStrepOfRawPtr(copy.ptr());

  shared.start.arrive_and_wait();
  // Its rounds, and then as many more as it takes the churners to have been met, however
  // the threads are scheduled; bounded, so that a thread that never runs fails the test.
  auto const metTheOthers = [&shared] {
    return shared.churns.load() > kChurners && shared.weakChurns.load() > kWeakChurners &&
           shared.foreignResolved.load() > 0;
  };
  for (int round = 0; round < kReceiverRounds || (!metTheOthers() && round < kMaxRounds); ++round) {
    // The member sent since the last resend goes when the next one ends.
    source->portConfigIs(Vorn::PortConfig(String8(Kyn::format("et%d", round))));
    ThreadTest::settle(a, b);
    b.received(resend);
    a.received(live);
    if (config->portConfig().size() != 0 || ThreadTest::resolve(copyText) != copy) {
      shared.wrong.fetch_add(1);
    }
    for (std::atomic<std::uint64_t> const& serial : shared.serials) {
      std::uint64_t const number = serial.load();
      if (number == 0) {
        continue;
      }
      String8 const text =
          Kyn::format("Entity('Vorn::Config', %llu)", static_cast<unsigned long long>(number));
      // Found, it lives until this reference goes, which may be its last.
      Ptr<Kyn::PtrInterface> const found = ThreadTest::resolve(text);
      if (!found) {
        continue;
      }
      auto const* const other = dynamic_cast<Config const*>(found.ptr());
      if (other == nullptr || other->name() != Kyn::Name("churn")) {
        shared.wrong.fetch_add(1);
      }
      shared.foreignResolved.fetch_add(1);
    }
  }
  shared.done = true;
}

void churn(Shared& shared, int index) {
  shared.start.arrive_and_wait();
  std::uint16_t connections = 1;
  while (!shared.done) {
    // Made first, so that its Peers have let go of it when it ends.
    Ptr<Config> config = Kyn::make<Config>(Kyn::Name("churn"));
    Ptr<Lingering> const lingering = Kyn::make<Lingering>();
    shared.reactors[index].emplace_back(lingering);
    lingering->isRegisteredNotifieeIs(true);
    lingering->notifierIs(config);
    lingering->isWeakReferenceIs(true);
    config->serviceAclTypeVrfMapIs("acl");
    config->maxConnectionsIs(++connections);
    {
      Peer p("q");
      Peer q("p");
      p.publish(config);
      ThreadTest::settle(p, q);
      Ptr<Kyn::Entity> const copy = q.entity(Kyn::Name("churn"));
      Ptr<Config> const copied(dynamic_cast<Config*>(copy.ptr()));
      shared.serials[index] = config->serial();
      if (!copied || ByName(config).read() != connections || ByName(copied).read() != connections) {
        shared.wrong.fetch_add(1);
      }
    }
    config = nullptr;
    shared.churns.fetch_add(1);
  }
}

// Publishes an entity that its Peer holds weakly and ends it while the Peer lives, again and
// again: a walk for the id that the entity has on that Peer meets its adapter as the entity
// goes.
void churnWeakly(Shared& shared) {
  shared.start.arrive_and_wait();
  while (!shared.done) {
    Peer p("q");
    Peer q("p");
    Ptr<Config> config = Kyn::make<Config>(Kyn::Name("weak"));
    p.publish(config, Peer::Bits(Kyn::AttrLogFlag::weakReference));
    ThreadTest::settle(p, q);
    config = nullptr;
    // The Peers stay a while after it, as a host's may.
    for (int turn = 0; turn < 8; ++turn) {
      std::this_thread::yield();
    }
    shared.weakChurns.fetch_add(1);
  }
}

TEST(ThreadedHost, SyncModesAndReferencesFromTextWhilePeersAndEntitiesComeAndGo) {
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  Shared shared;
  std::vector<std::thread> threads;
  threads.emplace_back([&] { receive(shared); });
  for (int index = 0; index < kChurners; ++index) {
    threads.emplace_back([&, index] { churn(shared, index); });
  }
  for (int index = 0; index < kWeakChurners; ++index) {
    threads.emplace_back([&] { churnWeakly(shared); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  shared.reactors = {};
  EXPECT_EQ(shared.wrong.load(), 0);
  // The walks and the references met the other threads' logs and entities.
  EXPECT_GT(shared.churns.load(), kChurners);
  EXPECT_GT(shared.weakChurns.load(), kWeakChurners);
  EXPECT_GT(shared.foreignResolved.load(), 0);
}

// Every thread reads the same type and attribute descriptors by name; none of their reads
// goes uncounted.
TEST(ThreadedHost, ReadsByNameOnSeveralThreadsAreAllCounted) {
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  constexpr int kReaders = 4;
  constexpr int kReads = 50000;
  Kyn::KynType const* const type = Config::_fwkType();
  Kyn::Entity const* const attributes = type->type_Attr();
  auto const counters = [&] {
    return std::array<std::uint32_t, 2>{type->readCounter(), attributes->readCounter()};
  };
  // What one read adds to each counter.
  Ptr<Config> const probe = Kyn::make<Config>(Kyn::Name("probe"));
  ByName const probing(probe);
  auto const before = counters();
  probing.read();
  auto const after = counters();
  std::array<std::uint32_t, 2> const perRead{after[0] - before[0], after[1] - before[1]};
  ASSERT_GT(perRead[0] + perRead[1], 0u);

  std::latch start(kReaders);
  auto const first = counters();
  std::vector<std::thread> threads;
  for (int reader = 0; reader < kReaders; ++reader) {
    threads.emplace_back([&] {
      Ptr<Config> const own = Kyn::make<Config>(Kyn::Name("reader"));
      ByName const reading(own);
      start.arrive_and_wait();
      for (int read = 0; read < kReads; ++read) {
        reading.read();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  auto const last = counters();
  for (std::size_t at = 0; at < perRead.size(); ++at) {
    EXPECT_EQ(last[at] - first[at], perRead[at] * kReaders * kReads) << at;
  }
}

}  // namespace
