// The record of live entities while entities are made and end on several threads and
// other threads resolve references: every live entity is found, every ended one reads as
// null, and the record ends up holding exactly the entities it held before. Meant to run
// under ThreadSanitizer too, which reports any access to the record outside its lock.
#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/platform/runtime/EntityRecord.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <optional>
#include <tests/threads/Host.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kMakers = 4;
constexpr int kResolvers = 3;
constexpr int kRounds = 3000;
constexpr int kKept = 16;

using ThreadTest::resolve;

TEST(EntityRecordThreadsTest, EntitiesComeAndGoWhileOthersAreResolved) {
  Kyn::VFPtrInterface::enableThreadSafePointers = true;
  std::size_t const before = Kyn::EntityRecord::size();

  // Entities that live throughout, and texts of entities that ended before the start.
  std::vector<Kyn::Ptr<Kyn::Entity>> kept;
  std::vector<Kyn::String8> keptTexts;
  std::vector<Kyn::String8> endedTexts;
  for (int at = 0; at < kKept; ++at) {
    kept.push_back(Kyn::make<Kyn::Entity>(Kyn::Name("kept")));
    keptTexts.push_back(Kyn::valueToStrepOfRawPtr(kept.back().ptr()));
    endedTexts.push_back(Kyn::valueToStrepOfRawPtr(Kyn::make<Kyn::Entity>(Kyn::Name("x")).ptr()));
  }

  std::latch start(kMakers + kResolvers);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int maker = 0; maker < kMakers; ++maker) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      std::vector<Kyn::Ptr<Kyn::Entity>> batch;
      for (int round = 0; round < kRounds; ++round) {
        batch.push_back(Kyn::make<Kyn::Entity>(Kyn::Name("churn")));
        // Each made entity is found by its own text while it lives.
        if (resolve(Kyn::valueToStrepOfRawPtr(batch.back().ptr())) != batch.back()) {
          wrong.fetch_add(1);
        }
        if (batch.size() == 300) {
          batch.clear();
        }
      }
    });
  }
  for (int resolver = 0; resolver < kResolvers; ++resolver) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        int const at = round % kKept;
        if (resolve(keptTexts[at]) != kept[at] || resolve(endedTexts[at]) != nullptr) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  kept.clear();
  EXPECT_EQ(Kyn::EntityRecord::size(), before);
  for (Kyn::String8 const& text : keptTexts) {
    EXPECT_EQ(resolve(text), nullptr);
  }
}

// Resolves the entity's own text when it hears that its child went.
class ChildGoneResolver : public Vorn::Config::Notifiee {
 public:
  explicit ChildGoneResolver(Kyn::String8 text) : text_(std::move(text)) {}
  void onServiceAclTypeVrfMap() override { resolved.push_back(resolve(text_)); }
  std::vector<Kyn::Ptr<Kyn::PtrInterface>> resolved;

 private:
  Kyn::String8 text_;
};

// An ending entity's destructor holds it again while its reactors hear the child go; a
// text that names it then reads as null, as it will a moment later. The same holds from
// another thread, which the host test below exercises.
TEST(EntityRecordThreadsTest, AnEntityWhoseLastReferenceWentIsNotHandedOut) {
  std::optional<Kyn::Ptr<Vorn::Config>> config(Kyn::make<Vorn::Config>(Kyn::Name("ending")));
  (*config)->serviceAclTypeVrfMapIs("acl");
  Kyn::String8 const text = Kyn::valueToStrepOfRawPtr(config->ptr());
  auto const reactor = Kyn::make<ChildGoneResolver>(text);
  reactor->isRegisteredNotifieeIs(true);
  reactor->notifierIs(*config);
  reactor->isWeakReferenceIs(true);

  // While it lives, a change of the child is heard with the entity resolvable.
  (*config)->serviceAclTypeVrfMapIs("other");
  ASSERT_EQ(reactor->resolved.size(), 1u);
  EXPECT_EQ(reactor->resolved.front(), *config);
  reactor->resolved.clear();

  config.reset();
  ASSERT_EQ(reactor->resolved.size(), 1u);
  EXPECT_EQ(reactor->resolved.front(), nullptr);
  EXPECT_EQ(resolve(text), nullptr);
}

}  // namespace
