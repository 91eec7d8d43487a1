// The storage of the plain generic values, which every thread keeps a little of for its next
// values: values of every size made and dropped at a high rate on several threads, some of
// them dropped on another thread than their own, each reading back as made. Under the
// address checker a block kept too small or used after its value ended is reported, and the
// leak checker sees whether a thread that ends gives back what it kept.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/PlainValueGenericIf.h>
#include <OstraVorn/framework/String8.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Kyn::GenericIf;
using Kyn::Ptr;

constexpr int kThreads = 4;
constexpr int kRounds = 2000;

template <class T>
Ptr<GenericIf> generic(T const& value) {
  return Kyn::typeOf<T>()->genericIf(static_cast<void const*>(&value), false);
}

template <class T>
bool holds(GenericIf const& value, T const& expected) {
  return *static_cast<T const*>(value.voidPtrIs(Ptr<Kyn::KynType const>(Kyn::typeOf<T>()))) ==
         expected;
}

TEST(PlainValueBlocks, ValuesOfEverySizeComeAndGoOnSeveralThreads) {
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  std::atomic<int> wrong{0};
  // Every thread leaves its last values here, for the test's own thread to drop.
  std::vector<std::vector<Ptr<GenericIf>>> left(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&wrong, &kept = left[thread], thread] {
      for (int round = 0; round < kRounds; ++round) {
        auto const number = static_cast<std::uint32_t>(thread * kRounds + round);
        Kyn::String8 const text(std::to_string(number));
        std::vector<Ptr<GenericIf>> values = {generic(number % 2 == 0), generic(number),
                                              generic(std::uint64_t{number} << 20),
                                              generic(number / 4.0), generic(text)};
        if (!holds(*values[0], number % 2 == 0) || !holds(*values[1], number) ||
            !holds(*values[2], std::uint64_t{number} << 20) || !holds(*values[3], number / 4.0) ||
            !holds(*values[4], text)) {
          wrong.fetch_add(1);
        }
        if (round % 500 == 0) {
          kept.insert(kept.end(), values.begin(), values.end());
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  left.clear();
}

}  // namespace
