// What changes cost in allocations: a change heard by up to eight reactors allocates
// nothing, and a new member of a collection is exactly one allocation. Every scalar
// allocation of the program is counted while a test opens a window.
#include <OstraVorn/model/Config.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<bool> failing{false};
std::atomic<int> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (failing.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  if (void* const block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
// The other forms go through the one above, also where the address checker brings its own.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return operator new(size);
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, std::nothrow_t const& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

using Kyn::Ptr;
using Kyn::String8;
using Vorn::Config;

// Counts what it hears without allocating, unlike the logging recorders.
class Counter : public Config::Notifiee {
 public:
  void onEnabled() override { ++heard; }
  void onStreamingVrf() override { ++heard; }
  void onPortConfig(String8) override { ++heard; }  // NOLINT(performance-unnecessary-value-param)
  void onMirrorDestIntf(String8) override {
    ++heard;
  }  // NOLINT(performance-unnecessary-value-param)
  void onServiceAclTypeVrfMap() override { ++heard; }
  int heard = 0;
};

// The allocations made by the calls inside one window.
template <class Body>
int allocationsOf(Body const& body) {
  allocations = 0;
  counting = true;
  body();
  counting = false;
  return allocations.load();
}

class AllocationTest : public ::testing::Test {
 protected:
  // Makes the counter a weak reactor of the fixture's entity.
  void attach(Counter& counter) {
    counter.isRegisteredNotifieeIs(true);
    counter.notifierIs(config);
    counter.isWeakReferenceIs(true);
  }

  void SetUp() override {
    for (Ptr<Counter>& counter : counters) {
      counter = Kyn::make<Counter>();
      attach(*counter);
    }
    // A table makes its bucket array with its first member; these tests add to tables
    // that already have one, and that still have room.
    config->portConfigIs(Vorn::PortConfig(String8("Ethernet1")));
    config->mirrorDestIntfIs(String8("Ethernet1"), true);
    config->serviceAclTypeVrfMapIs("acl");
  }

  int heardByEach() const {
    int const first = counters.front()->heard;
    for (Ptr<Counter> const& counter : counters) {
      if (counter->heard != first) {
        return -1;
      }
    }
    return first;
  }

  Ptr<Config> config = Kyn::make<Config>("vorn");
  std::array<Ptr<Counter>, 8> counters;
};

TEST_F(AllocationTest, ChangesHeardByEightReactorsAllocateNothing) {
  Vorn::PortConfig update(String8("Ethernet1"));
  update.highThresholdIs(7);
  L3::VrfName const vrf("management");
  String8 const key("Ethernet1");
  Kyn::Name const child("acl");
  int const before = heardByEach();

  EXPECT_EQ(allocationsOf([&] {
              config->enabledIs(Vorn::enabledByCli);
              config->streamingVrfIs(vrf);
              config->portConfigIs(update);  // in place
              config->mirrorDestIntfIs(key, false);
              config->portConfigNotify(key);
              config->serviceAclTypeVrfMapIs(child);  // the same child, counted only
            }),
            0);
  EXPECT_EQ(heardByEach(), before + 5);

  EXPECT_EQ(allocationsOf([&] {
              config->portConfigDel(key);
              config->serviceAclTypeVrfMapDel();
            }),
            0);
  EXPECT_EQ(heardByEach(), before + 7);
}

TEST_F(AllocationTest, NewMemberOfACollectionIsOneAllocation) {
  Vorn::PortConfig const port(String8("Ethernet2"));
  String8 const name("Ethernet2");
  int const before = heardByEach();

  EXPECT_EQ(allocationsOf([&] { config->portConfigIs(port); }), 1);
  EXPECT_EQ(allocationsOf([&] { config->mirrorDestIntfIs(name, true); }), 1);
  EXPECT_EQ(heardByEach(), before + 2);
  EXPECT_EQ(config->portConfig().size(), 2u);
  EXPECT_EQ(config->mirrorDestIntf().size(), 2u);
}

// A change is made before it is announced: with no memory for a copy of a long list of
// reactors, the pass still tells every one of them.
TEST_F(AllocationTest, AChangeIsHeardByManyReactorsWithoutMemoryForTheirCopy) {
  std::array<Ptr<Counter>, 4> more;
  for (Ptr<Counter>& counter : more) {
    counter = Kyn::make<Counter>();
    counter->isRegisteredNotifieeIs(true);
    counter->notifierIs(config);
    counter->isWeakReferenceIs(true);
  }
  int const before = heardByEach();
  failing = true;
  config->enabledIs(Vorn::enabledByCli);
  failing = false;
  EXPECT_EQ(config->enabled(), Vorn::enabledByCli);
  EXPECT_EQ(heardByEach(), before + 1);
  for (Ptr<Counter> const& counter : more) {
    EXPECT_EQ(counter->heard, 1);
  }
}

// Walking the list itself, the pass goes on past a reactor that leaves the list and ends the
// reactor after it, which is not called, as from a copy.
TEST_F(AllocationTest, AWalkOfTheListGoesOnPastReactorsThatLeaveAndEnd) {
  class Leaver : public Counter {
   public:
    void onEnabled() override {
      Counter::onEnabled();
      isRegisteredNotifieeIs(false);
      next = nullptr;
    }
    Ptr<Counter> next;
  };
  Ptr<Leaver> const leaver = Kyn::make<Leaver>();
  attach(*leaver);
  leaver->next = Kyn::make<Counter>();
  attach(*leaver->next);
  Ptr<Counter> const last = Kyn::make<Counter>();
  attach(*last);

  int const before = heardByEach();
  failing = true;
  config->enabledIs(Vorn::enabledByCli);
  failing = false;
  EXPECT_EQ(heardByEach(), before + 1);
  EXPECT_EQ(leaver->heard, 1);
  EXPECT_EQ(last->heard, 1);
  EXPECT_EQ(config->notifieeList().count(), counters.size() + 1);
}

// A reactor that the walk skips ends there, and its end may take the next one out of the list
// and end the one after that, which the one taken out still links to: the walk never follows
// the link of a reactor that has left.
TEST_F(AllocationTest, AWalkOfTheListNeverFollowsTheLinkOfAReactorThatLeft) {
  class Taker : public Counter {
   public:
    Taker() = default;
    Taker(Taker const&) = delete;
    Taker& operator=(Taker const&) = delete;
    ~Taker() override {
      leaving->isRegisteredNotifieeIs(false);
      ending = nullptr;
    }
    Ptr<Counter> leaving;
    Ptr<Counter> ending;
  };
  class Dropper : public Counter {
   public:
    void onEnabled() override {
      Counter::onEnabled();
      taker = nullptr;
    }
    Ptr<Taker> taker;
  };
  Ptr<Dropper> const dropper = Kyn::make<Dropper>();
  attach(*dropper);
  dropper->taker = Kyn::make<Taker>();
  attach(*dropper->taker);
  Ptr<Counter> const leaving = Kyn::make<Counter>();
  attach(*leaving);
  dropper->taker->leaving = leaving;
  dropper->taker->ending = Kyn::make<Counter>();
  attach(*dropper->taker->ending);

  int const before = heardByEach();
  failing = true;
  config->enabledIs(Vorn::enabledByCli);
  failing = false;
  EXPECT_EQ(heardByEach(), before + 1);
  EXPECT_EQ(dropper->heard, 1);
  EXPECT_EQ(config->notifieeList().count(), counters.size() + 1);
}

}  // namespace
