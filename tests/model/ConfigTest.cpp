// Vorn::Config: defaults, the scalar mutators with their equality rules and ids, reads,
// attribute names and the end of an entity with a child.
#include <OstraVorn/model/Config.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tests/model/Recorders.h>
#include <tests/model/Scalars.h>
#include <tests/model/Tables.h>
#include <vector>

namespace {

using Fixture::ConfigRecorder;
using Fixture::Log;
using Kyn::Ptr;
using Vorn::Config;
using Vorn::QueueLength;

// GoogleTest builds a new fixture for each test, so the change and read counters start from zero
// every time and the totals below can be exact.
class ConfigTest : public ::testing::Test {
 protected:
  // Attaches to the entity that config holds at the moment of the call, so call it before a test
  // sets config to null. The attachment does not keep the entity alive, which is what lets the
  // tests at the end drop the last reference while recorders remain.
  Ptr<ConfigRecorder> recorder(std::string tag) {
    return Fixture::recorder<ConfigRecorder>(&log, std::move(tag), *config);
  }

  // Declared before config so that it is destroyed after it: recorders write here through a
  // pointer, even while the entity is ending.
  Log log;
  Ptr<Config> config = Kyn::make<Config>("vorn");
};

// The three helpers build records that differ from a default one in a single field, so an equality
// test that skipped that field would show up.
Vorn::GlobalThresholdsConfig globalWithHigh(std::uint32_t high) {
  Vorn::GlobalThresholdsConfig g;
  g.highThresholdIs(high);
  return g;
}

Vorn::DefaultThresholdsConfig activeDefaults() {
  Vorn::DefaultThresholdsConfig d;
  d.isActiveIs(true);
  return d;
}

Vorn::PercentageThresholdsConfig percentWithHigh(int high) {
  Vorn::PercentageThresholdsConfig p;
  p.percentHighThresholdIs(high);
  return p;
}

TEST_F(ConfigTest, EveryScalarAttributeFollowsTheMutatorProtocol) {
  using Fixture::row;
  using V = Vorn::VornEnabled;
  // Each row holds the id, the name, the mutator, the reader, the default and a different value.
  // Ids 258, 269 and 273 are left out because portConfig, mirrorDestIntf and serviceAclTypeVrfMap
  // are not scalars.
  std::vector<Fixture::ScalarRow<Config>> const rows = {
      row(259, "qLenInterval", &Config::qLenIntervalIs, &Config::qLenInterval,
          Vorn::QLenInterval(5000000), Vorn::QLenInterval(80)),
      row(260, "logInterval", &Config::logIntervalIs, &Config::logInterval, 0.0, 1.5),
      row(261, "enabled", &Config::enabledIs, &Config::enabled, V::platformDefault,
          V::disabledByCli),
      row(262, "streaming", &Config::streamingIs, &Config::streaming, false, true),
      row(263, "streamingVrf", &Config::streamingVrfIs, &Config::streamingVrf,
          L3::VrfName("default"), L3::VrfName("mgmt")),
      row(264, "maxConnections", &Config::maxConnectionsIs, &Config::maxConnections,
          std::uint16_t{10}, std::uint16_t{65535}),
      row(265, "globalThresholdsConfig", &Config::globalThresholdsConfigIs,
          &Config::globalThresholdsConfig, Vorn::GlobalThresholdsConfig(), globalWithHigh(9)),
      row(266, "globalBufferEnabled", &Config::globalBufferEnabledIs, &Config::globalBufferEnabled,
          true, false),
      row(267, "globalLogInterval", &Config::globalLogIntervalIs, &Config::globalLogInterval, 0.0,
          -2.0),
      row(268, "mirroringEnabled", &Config::mirroringEnabledIs, &Config::mirroringEnabled, false,
          true),
      row(270, "forceNotifying", &Config::forceNotifyingIs, &Config::forceNotifying, false, true),
      row(271, "defaultThresholdsConfig", &Config::defaultThresholdsConfigIs,
          &Config::defaultThresholdsConfig, Vorn::DefaultThresholdsConfig(), activeDefaults()),
      row(272, "percentageThresholdsConfig", &Config::percentageThresholdsConfigIs,
          &Config::percentageThresholdsConfig, Vorn::PercentageThresholdsConfig(),
          percentWithHigh(100)),
  };
  for (auto const& r : rows) {
    // The fixture's own config is not passed in, so no row depends on what an earlier row stored.
    Fixture::checkScalar<Config, ConfigRecorder>(r);
  }
}

TEST_F(ConfigTest, NewEntityHasNoReactorChildOrMember) {
  EXPECT_EQ(config->name(), "vorn");
  EXPECT_EQ(config->changeCounter(), 0u);
  EXPECT_EQ(config->notifieeList().count(), 0u);
  EXPECT_EQ(config->serviceAclTypeVrfMap(), nullptr);
  EXPECT_EQ(config->portConfig().size(), 0u);
  EXPECT_EQ(config->mirrorDestIntf().size(), 0u);
  EXPECT_EQ(config->streamingVrf().name(), "default");
  // The four reads are the child, the two collections and streamingVrf; name, changeCounter and
  // notifieeList do not count. Another counted read placed above this line changes the number.
  EXPECT_EQ(config->readCounter(), 4u);
  EXPECT_TRUE(config->kynHasAttrLogInterface());
}

TEST_F(ConfigTest, NegativeZeroEqualsZeroAndNaNNeverEqualsItself) {
  auto const a = recorder("a");
  // IEEE comparison holds -0.0 equal to the default 0.0, so the mutator returns without storing
  // and the sign bit stays clear.
  config->logIntervalIs(-0.0);
  EXPECT_EQ(config->changeCounter(), 0u);
  EXPECT_FALSE(std::signbit(config->logInterval()));

  double const nan = std::numeric_limits<double>::quiet_NaN();
  config->logIntervalIs(nan);
  // NaN differs even from itself, so repeating the same assignment is a second change and a second
  // report; globalLogInterval then makes the third.
  config->logIntervalIs(nan);
  config->globalLogIntervalIs(nan);
  EXPECT_EQ(config->changeCounter(), 3u);
  EXPECT_TRUE(std::isnan(config->logInterval()));
  EXPECT_EQ(log, (Log{"a logInterval", "a logInterval", "a globalLogInterval"}));
}

TEST_F(ConfigTest, VrfNamesCompareByBytes) {
  auto const a = recorder("a");
  // Joined at run time so that the characters sit in a different buffer from the default name's;
  // equality must then come from the bytes, not from the address.
  std::string const bytes = "defaul" + std::string("t");
  config->streamingVrfIs(L3::VrfName(Kyn::String8(std::string_view(bytes))));
  EXPECT_EQ(config->changeCounter(), 0u);

  L3::VrfName const longest(Kyn::String8(std::string(100, 'v').c_str()));
  config->streamingVrfIs(longest);
  // Compares addresses, not text: the stored name points at the same characters as the one passed
  // in.
  EXPECT_EQ(config->streamingVrf().name().data(), longest.name().data());  // shared
  EXPECT_EQ(log, (Log{"a streamingVrf"}));
  // 100 bytes is the longest name accepted, and 101 throws while the name is being built.
  EXPECT_THROW(L3::VrfName(Kyn::String8(std::string(101, 'v').c_str())), Kyn::RangeException);
}

TEST_F(ConfigTest, RecordsCompareFieldByField) {
  auto const a = recorder("a");
  // Equal to the stored default, so not a change. The next call, with 30, is the first; a
  // separately built record with 30 is equal again; flipping only isActive makes the second.
  config->percentageThresholdsConfigIs(Vorn::PercentageThresholdsConfig());
  Vorn::PercentageThresholdsConfig p = percentWithHigh(30);
  config->percentageThresholdsConfigIs(p);
  config->percentageThresholdsConfigIs(percentWithHigh(30));
  p.isActiveIs(true);
  config->percentageThresholdsConfigIs(p);
  EXPECT_EQ(config->changeCounter(), 2u);
  EXPECT_TRUE(config->percentageThresholdsConfig().isActive());
  EXPECT_EQ(log, (Log{"a percentageThresholdsConfig", "a percentageThresholdsConfig"}));
}

TEST_F(ConfigTest, MutatorsStoreWhatTheyAreGiven) {
  config->enabledIs(static_cast<Vorn::VornEnabled>(9));  // no enumerator, stored anyway
  EXPECT_EQ(config->enabled(), 9u);
  Vorn::GlobalThresholdsConfig inverted;
  inverted.highThresholdIs(1);
  // Puts the low threshold above the high one, which is 1. Neither the record nor the mutator
  // checks the pair against each other.
  inverted.lowThresholdIs(QueueLength::max);
  config->globalThresholdsConfigIs(inverted);
  EXPECT_EQ(config->globalThresholdsConfig(), inverted);
  EXPECT_EQ(config->changeCounter(), 2u);
}

TEST_F(ConfigTest, NumberOutOfRangeIsRefusedBeforeTheMutatorRuns) {
  auto const a = recorder("a");
  // The throw comes from converting 79 to the argument type, whose range still admits 80, so the
  // entity's counter and reactors are untouched.
  EXPECT_THROW(config->qLenIntervalIs(79), Kyn::RangeException);
  Vorn::PortConfig port("Ethernet1");
  // The refused value leaves the record as it was, so it can still be stored below with its high
  // threshold at 0.
  EXPECT_THROW(port.highThresholdIs(2147483649u), Kyn::RangeException);
  config->portConfigIs(port);
  EXPECT_EQ(config->qLenInterval().value(), 5000000u);
  EXPECT_EQ(config->portConfig("Ethernet1").highThreshold(), QueueLength(0));
  EXPECT_EQ(config->changeCounter(), 1u);
  EXPECT_EQ(log, (Log{"a portConfig Ethernet1"}));
}

TEST_F(ConfigTest, EachReaderCountsOneRead) {
  Config const& c = *config;
  c.qLenInterval();
  c.logInterval();
  c.enabled();
  c.streaming();
  c.streamingVrf();
  c.maxConnections();
  c.globalThresholdsConfig();
  c.globalBufferEnabled();
  c.globalLogInterval();
  c.mirroringEnabled();
  c.forceNotifying();
  c.defaultThresholdsConfig();
  c.percentageThresholdsConfig();
  c.serviceAclTypeVrfMap();
  c.portConfig();
  // Looking up a key that is not there still counts as a read, and adds no member, as the change
  // counter confirms.
  c.portConfig("x");
  c.mirrorDestIntf();
  c.mirrorDestIntf("x");
  // Thirteen scalar reads, one of the child and two for each collection make 18.
  EXPECT_EQ(c.readCounter(), 18u);
  EXPECT_EQ(c.changeCounter(), 0u);
}

TEST_F(ConfigTest, NamesItsAttributesByIdAndLeavesTheRestToTheBase) {
  // The order matters: the loop gives the first name id 258 and adds one per entry, ending at 273.
  // A new attribute must be inserted at its id's position.
  char const* const names[] = {"portConfig",
                               "qLenInterval",
                               "logInterval",
                               "enabled",
                               "streaming",
                               "streamingVrf",
                               "maxConnections",
                               "globalThresholdsConfig",
                               "globalBufferEnabled",
                               "globalLogInterval",
                               "mirroringEnabled",
                               "mirrorDestIntf",
                               "forceNotifying",
                               "defaultThresholdsConfig",
                               "percentageThresholdsConfig",
                               "serviceAclTypeVrfMap"};
  Kyn::AttributeId id = 258;
  for (char const* name : names) {
    EXPECT_EQ(config->attributeString(id), name) << id;
    ++id;
  }
  EXPECT_EQ(config->attributeString(154), "kynHasAttrLogInterface");
  // 257 and the id past the last one probe both edges of the run.
  EXPECT_EQ(config->attributeString(257), "");
  EXPECT_EQ(config->attributeString(Tables::pastLastId<Config>()), "");
  EXPECT_EQ(config->attributeString(0), "");
}

TEST_F(ConfigTest, ZeroReferencesWithoutReactorsDoesNothing) {
  config->zeroReferencesIs(true);
  EXPECT_EQ(config->changeCounter(), 0u);
}

TEST_F(ConfigTest, EndTellsTheReactorsOfTheChildsRemovalOnly) {
  auto const a = recorder("a");
  auto const b = recorder("b");
  // Keeping this reference lets the child outlive its parent, so the test can see that its link to
  // the parent was cleared.
  Ptr<Acl::ServiceAclTypeVrfMap> const child = config->serviceAclTypeVrfMapIs("acl");
  std::vector<std::uint32_t> countsHeard;
  // Captures a by reference; a copy would make the recorder own itself through its hook and never
  // be freed.
  a->hook = [&](std::string const& event) {
    if (event == "serviceAclTypeVrfMap") {
      // One change for adding the child and one for its removal give 2. The removal is already
      // counted, and the child pointer already null, when reactors hear of it.
      countsHeard.push_back(a->notifier()->changeCounter());
      EXPECT_EQ(a->notifier()->serviceAclTypeVrfMap(), nullptr);
    }
  };
  // Drops the reports of the child being added, so that only the end is compared.
  log.clear();
  config = nullptr;
  // Both reactors hear of the last reference before either hears of the removal, each time in the
  // order they attached.
  EXPECT_EQ(log, (Log{"a zeroReferences", "b zeroReferences", "a serviceAclTypeVrfMap",
                      "b serviceAclTypeVrfMap"}));
  EXPECT_EQ(countsHeard, std::vector<std::uint32_t>{2});
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_EQ(a->notifier(), nullptr);
  EXPECT_EQ(b->notifier(), nullptr);
}

TEST_F(ConfigTest, ReactorThatLeavesOnTheLastReferenceHearsNothingOfTheEnd) {
  auto const a = recorder("a");
  auto const b = recorder("b");
  a->hook = [&a](std::string const& event) {
    if (event == "zeroReferences") {
      // Leaving in the middle of the first round takes effect before the second, so the child's
      // removal reaches only b.
      a->hasNotificationActiveIs(false);  // as the library's own forwarding reactors do
    }
  };
  config->serviceAclTypeVrfMapIs("acl");
  log.clear();
  config = nullptr;
  EXPECT_EQ(log, (Log{"a zeroReferences", "b zeroReferences", "b serviceAclTypeVrfMap"}));
  a->hasNotificationActiveIs(true);  // nothing to rejoin
  EXPECT_EQ(a->notifier(), nullptr);
}

TEST_F(ConfigTest, EndWithoutAChildTellsNothingButTheLastReference) {
  auto const a = recorder("a");
  config->portConfigIs(Vorn::PortConfig("Ethernet1"));
  // Unlike a child, members of the two collections go without a report when the entity ends.
  config->mirrorDestIntfIs("Ethernet2", true);
  log.clear();
  config = nullptr;
  EXPECT_EQ(log, (Log{"a zeroReferences"}));
}

}  // namespace
