// The replication simulation over a short fixed range of seeds, and the checks that it
// rests on: that they see a difference, and a value that nobody set, when there is one.
// More seeds: replication_simulate FIRST LAST; one seed's story: replication_simulate
// --trace SEED.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tests/replication/Simulation.h>
#include <vector>

namespace {

using Kyn::String8;

constexpr std::uint64_t seedCount = 200;

TEST(SimulationTest, EverySeedOfTheRangeConverges) {
  Replication::SimulationReport totals;
  for (std::uint64_t seed = 0; seed < seedCount; ++seed) {
    Replication::SimulationReport const report = Replication::simulate(seed);
    ASSERT_TRUE(report.passed) << "seed " << seed << ": " << report.failure
                               << "\nreplay it with: replication_simulate --trace " << seed;
    totals.add(report);
  }
  // The range restarts a publishing end in the middle of a string and of a resend, and sees
  // kept Peers end, though not after every restart.
  EXPECT_NE(totals.restartsMidString, 0u);
  EXPECT_NE(totals.restartsMidResend, 0u);
  EXPECT_NE(totals.receiverEnds, 0u);
  EXPECT_LT(totals.receiverEnds, totals.restarts);
  // The range holds runs in which a busy writer saturates the link.
  EXPECT_GT(totals.loadPhases, seedCount / 10);
}

TEST(SimulationTest, TheSameSeedTellsTheSameStory) {
  auto const first = Replication::simulate(7, {.trace = true});
  auto const again = Replication::simulate(7, {.trace = true});
  EXPECT_FALSE(first.trace.empty());
  EXPECT_EQ(first.trace, again.trace);
}

// Two copies that agree except for what `change` does to the second.
struct Difference {
  char const* what;
  std::function<void(Vorn::Config&)> change;
};

TEST(SimulationTest, TheComparisonSeesEachKindOfDifference) {
  auto const common = [](Vorn::Config& config) {
    config.enabledIs(Vorn::enabledByCli);
    config.portConfigIs(Vorn::PortConfig(String8("Ethernet1")));
    config.mirrorDestIntfIs(String8("Ethernet2"), true);
    config.serviceAclTypeVrfMapIs(Kyn::Name("acl-1"));
  };
  std::vector<Difference> const cases = {
      {"enabled", [](Vorn::Config& c) { c.enabledIs(Vorn::disabledByCli); }},
      {"portConfig[9:Ethernet1]",
       [](Vorn::Config& c) {
         Vorn::PortConfig changed(String8("Ethernet1"));
         changed.disabledIs(true);
         c.portConfigIs(changed);
       }},
      {"portConfig[9:Ethernet1]", [](Vorn::Config& c) { c.portConfigDel(String8("Ethernet1")); }},
      {"mirrorDestIntf[1:x]", [](Vorn::Config& c) { c.mirrorDestIntfIs(String8("x"), false); }},
      {"serviceAclTypeVrfMap",
       [](Vorn::Config& c) { c.serviceAclTypeVrfMapIs(Kyn::Name("acl-2")); }},
      {"serviceAclTypeVrfMap", [](Vorn::Config& c) { c.serviceAclTypeVrfMapDel(); }},
  };
  for (Difference const& difference : cases) {
    auto const a = Kyn::make<Vorn::Config>(Kyn::Name("config"));
    auto const b = Kyn::make<Vorn::Config>(Kyn::Name("config"));
    common(*a);
    common(*b);
    EXPECT_EQ(Replication::differences(*a, *b), "");
    difference.change(*b);
    EXPECT_EQ(Replication::differences(*a, *b).rfind(difference.what, 0), 0u)
        << difference.what << ": " << Replication::differences(*a, *b);
    EXPECT_NE(Replication::differences(*b, *a), "") << difference.what;
  }
}

TEST(SimulationTest, AValueThatNobodySetIsSeenAsItArrives) {
  Replication::Registry registry;
  auto const status = Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streamingStatus"));
  registry.noteAll(0, *status);
  std::string failure;
  auto const watcher =
      Kyn::make<Replication::Watcher<Vorn::StreamingStatus>>(&registry, 0, "B", &failure);
  watcher->isRegisteredNotifieeIs(true);
  watcher->notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(status));
  watcher->isWeakReferenceIs(true);

  String8 const whole(std::string(40000, 'a') + std::string(40000, 'b'));
  registry.noteSet(0, 258, Replication::canon(std::uint16_t{7}), Replication::canon(whole));
  status->clientHostnamesIs(7, whole);
  EXPECT_EQ(failure, "");
  // Half of one value spliced to the start of another, as a lost piece would leave it.
  status->clientHostnamesIs(7, String8(std::string(40000, 'a') + std::string(100, 'c')));
  EXPECT_NE(failure.find("B.clientHostnames[7] took a value that nobody set"), std::string::npos)
      << failure;
  EXPECT_NE(registry.unsetValue(0, *status, "streamingStatus"), "");
  // A value that was set, under a key that it never had.
  status->clientHostnamesIs(7, whole);
  EXPECT_EQ(registry.unsetValue(0, *status, "streamingStatus"), "");
  status->clientHostnamesIs(8, whole);
  EXPECT_NE(registry.unsetValue(0, *status, "streamingStatus").find("clientHostnames[8]"),
            std::string::npos);
}

}  // namespace
