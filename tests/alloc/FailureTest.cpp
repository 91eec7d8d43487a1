// Allocation failure: the first allocation of an operation fails, then the second, and so
// on until the operation needs no more. Each failure leaves with std::bad_alloc, leaks
// nothing (the leak checker of the sanitizer builds watches) and leaves the entity whole:
// either the operation happened, and every reactor heard it, or nothing changed.
#include <OstraVorn/OstraVorn.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

namespace {
// The allocation that fails, counting from 1 while a test arms it; 0 when none.
std::atomic<int> failAt{0};
std::atomic<int> seen{0};
}  // namespace

void* operator new(std::size_t size) {
  if (failAt.load(std::memory_order_relaxed) != 0 &&
      seen.fetch_add(1, std::memory_order_relaxed) + 1 == failAt.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  if (void* const block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using Kyn::Ptr;
using Kyn::String8;
using Vorn::Config;

// Fails allocation 1, 2, ... of `operation` in turn, calling `check` after each failure
// with whether the operation's effect is there; ends once the operation runs through.
// Answers how many allocations the operation made.
int failEachAllocation(std::function<void()> const& operation, std::function<void()> const& check) {
  for (int at = 1; at < 10000; ++at) {
    seen = 0;
    failAt = at;
    bool failed = false;
    try {
      operation();
    } catch (std::bad_alloc const&) {
      failed = true;
    }
    failAt = 0;
    check();
    if (!failed) {
      return at - 1;
    }
  }
  ADD_FAILURE() << "the operation never ran through";
  return -1;
}

// Counts what it hears, allocating nothing.
class Counter : public Config::Notifiee {
 public:
  void onPortConfig(String8) override { ++heard; }  // NOLINT(performance-unnecessary-value-param)
  void onServiceAclTypeVrfMap() override { ++heard; }
  int heard = 0;
};

class AllocationFailureTest : public ::testing::Test {
 protected:
  AllocationFailureTest() {
    // More reactors than a pass copies without allocating.
    for (Ptr<Counter>& counter : counters) {
      counter = Kyn::make<Counter>();
      counter->isRegisteredNotifieeIs(true);
      counter->notifierIs(config);
      counter->isWeakReferenceIs(true);
    }
  }

  // Every reactor heard the same number of changes, and that many.
  void everyoneHeard(int changes) const {
    for (Ptr<Counter> const& counter : counters) {
      EXPECT_EQ(counter->heard, changes);
    }
  }

  Ptr<Config> config = Kyn::make<Config>("vorn");
  std::array<Ptr<Counter>, 12> counters;
};

TEST_F(AllocationFailureTest, CollectionInsert) {
  config->portConfigIs(Vorn::PortConfig(String8("Ethernet1/1")));
  int const allocations = failEachAllocation(
      [&] { config->portConfigIs(Vorn::PortConfig(String8("Ethernet12/34"))); },
      [&] {
        bool const there = config->portConfig(String8("Ethernet12/34")).name() == "Ethernet12/34";
        std::uint32_t walked = 0;
        for (auto at = config->portConfig().begin(); at; at.advance()) {
          ++walked;
        }
        EXPECT_EQ(walked, config->portConfig().size());
        EXPECT_EQ(config->portConfig().size(), there ? 2u : 1u);
        everyoneHeard(there ? 2 : 1);
      });
  EXPECT_GT(allocations, 0);
}

TEST_F(AllocationFailureTest, ChildReplacement) {
  config->serviceAclTypeVrfMapIs(Kyn::Name("first"));
  int const allocations = failEachAllocation(
      [&] { config->serviceAclTypeVrfMapIs(Kyn::Name("second")); },
      [&] {
        Ptr<Acl::ServiceAclTypeVrfMap> const child = config->serviceAclTypeVrfMap();
        ASSERT_TRUE(child);
        bool const replaced = child->name() == Kyn::Name("second");
        EXPECT_TRUE(replaced || child->name() == Kyn::Name("first"));
        EXPECT_EQ(child->parent().ptr(), config.ptr());
        everyoneHeard(replaced ? 2 : 1);
      });
  EXPECT_GT(allocations, 0);
}

TEST_F(AllocationFailureTest, Parse) {
  String8 const text = Vorn::valueToStrep(Vorn::PortConfig(String8("Ethernet12/34")));
  Ptr<Kyn::GenericIf> parsed;
  int const allocations =
      failEachAllocation([&] { parsed = Vorn::PortConfig::_fwkType()->genericIf(text, false); },
                         [&] { EXPECT_TRUE(!parsed || parsed->strRep() == text); });
  EXPECT_GT(allocations, 0);
  EXPECT_TRUE(parsed);
}

TEST_F(AllocationFailureTest, MakingAnAdapter) {
  std::uint32_t const reactors = config->notifieeList().count();
  auto const out = Kyn::make<Kyn::NboAttrLog::Out>();
  Ptr<Kyn::Entity::KynNboAttrLogSa> adapter;
  int const allocations =
      failEachAllocation([&] { adapter = config->kynNboAttrLogSaIs({}, 1, out, nullptr); },
                         [&] {
                           // A failed adapter leaves no reactor behind; a made one stands at the
                           // head.
                           EXPECT_EQ(config->notifieeList().count(), reactors + (adapter ? 1 : 0));
                         });
  EXPECT_GT(allocations, 0);
  ASSERT_TRUE(adapter);
  adapter = nullptr;
  EXPECT_EQ(config->notifieeList().count(), reactors);
}

TEST_F(AllocationFailureTest, MakingAWrapper) {
  std::uint32_t const reactors = config->notifieeList().count();
  Ptr<Kyn::GenericIf> wrapper;
  int const allocations = failEachAllocation(
      [&] {
        wrapper =
            Config::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(config.ptr()), false);
      },
      [&] { EXPECT_EQ(config->notifieeList().count(), reactors + (wrapper ? 1 : 0)); });
  EXPECT_GT(allocations, 0);
  ASSERT_TRUE(wrapper);
  wrapper = nullptr;
  EXPECT_EQ(config->notifieeList().count(), reactors);
}

}  // namespace
