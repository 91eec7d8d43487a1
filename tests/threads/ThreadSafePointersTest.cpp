// With thread-safe pointers on, references and the flag bits of one count word change from
// several threads at once and none of the changes is lost. Meant to run under
// ThreadSanitizer, which also reports any change of a count word that is not atomic.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/framework/Reactor.h>
#include <OstraVorn/framework/String8.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int kCopiers = 4;
constexpr int kTogglers = 2;
constexpr int kThreads = kCopiers + kTogglers;
constexpr int kRounds = 20000;

class CountedReactor : public Kyn::PtrInterface::NotifieeConst {
 public:
  explicit CountedReactor(std::atomic<int>* destroyed) noexcept : destroyed_(destroyed) {}
  ~CountedReactor() override { destroyed_->fetch_add(1); }

 private:
  std::atomic<int>* destroyed_;
};

// What every thread shares. Each thread also holds one reference to the reactor, and each
// copier one to the string, until `released` opens, so the last of them ends both.
struct Shared {
  Kyn::Ptr<CountedReactor> reactor;
  Kyn::String8 text;
  std::latch start{kThreads + 1};
  std::latch churned{kThreads};
  std::latch released{1};
  std::atomic<int> lostFlags{0};
};

void copyAndDrop(Shared& shared, Kyn::Ptr<CountedReactor> own, Kyn::String8 ownText) {
  shared.start.arrive_and_wait();
  for (int round = 0; round < kRounds; ++round) {
    Kyn::Ptr<CountedReactor> copy = own;
    Kyn::Ptr<Kyn::PtrInterface const> base = copy;
    Kyn::Ptr<Kyn::PtrInterface const> moved = std::move(base);
    Kyn::String8 string = ownText;
    Kyn::String8 again = string;
  }
  shared.churned.count_down();
  shared.released.wait();
}

using SetFlag = void (*)(CountedReactor& reactor, bool on);
using GetFlag = bool (*)(CountedReactor const& reactor);

// Flips one flag bit over and over and checks after each flip that it reads back, so a
// flag change lost to a concurrent change of the word shows up here.
void toggle(Shared& shared, Kyn::Ptr<CountedReactor> own, SetFlag set, GetFlag get) {
  shared.start.arrive_and_wait();
  for (int round = 0; round < kRounds; ++round) {
    bool const on = round % 2 == 0;
    set(*own, on);
    if (get(*own) != on) {
      shared.lostFlags.fetch_add(1);
    }
  }
  set(*own, false);
  shared.churned.count_down();
  shared.released.wait();
}

TEST(ThreadSafePointers, FlagBitsAndReferencesOfOneCountWordChangeTogether) {
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  std::atomic<int> destroyed{0};
  Shared shared;
  shared.reactor = Kyn::make<CountedReactor>(&destroyed);
  shared.text = Kyn::String8("shared by every thread");
  CountedReactor const* const reactor = shared.reactor.ptr();
  Kyn::String8::Data const* const text = shared.text.data();
  std::uint32_t const textReferences = text->references();

  std::vector<std::jthread> threads;
  for (int i = 0; i < kCopiers; ++i) {
    threads.emplace_back(copyAndDrop, std::ref(shared), shared.reactor, shared.text);
  }
  threads.emplace_back(
      toggle, std::ref(shared), shared.reactor,
      [](CountedReactor& r, bool on) { r.hasNotificationActiveIs(on); },
      [](CountedReactor const& r) { return r.hasNotificationActive(); });
  threads.emplace_back(
      toggle, std::ref(shared), shared.reactor,
      [](CountedReactor& r, bool on) { r.kynMarkedForDeletionIs(on); },
      [](CountedReactor const& r) { return r.kynMarkedForDeletion(); });
  shared.start.arrive_and_wait();
  shared.churned.wait();

  // Every thread still holds its own reference and both flags are off again: the word is
  // the reference count alone.
  EXPECT_EQ(reactor->references(), 1u + kThreads);
  EXPECT_EQ(reactor->countWord(), reactor->references());
  EXPECT_EQ(text->references(), textReferences + kCopiers);
  EXPECT_EQ(shared.lostFlags.load(), 0);
  EXPECT_EQ(destroyed.load(), 0);

  // The threads now drop the last references at once; exactly one of them ends the
  // reactor.
  shared.reactor = nullptr;
  shared.text = Kyn::String8();
  shared.released.count_down();
  threads.clear();
  EXPECT_EQ(destroyed.load(), 1);
}

}  // namespace
