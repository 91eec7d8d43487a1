// The value records: defaults, constructor arguments, field setters with their range
// checks, equality over every field, and shared strings.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/model/DefaultThresholdsConfig.h>
#include <OstraVorn/model/GlobalThresholdsConfig.h>
#include <OstraVorn/model/PercentageThresholdsConfig.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/model/Warning.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace {

using Kyn::String8;
using Vorn::PortConfig;
using Vorn::QueueLength;

TEST(PortConfigTest, DefaultsAndConstructionFromTheName) {
  PortConfig const empty;
  EXPECT_EQ(empty.name(), "");
  // Compares addresses, not text: a record without a name points at the one shared null string and
  // has no buffer of its own.
  EXPECT_EQ(empty.name().data(), &String8::nullStringData());
  EXPECT_EQ(empty.highThreshold(), QueueLength(0));
  EXPECT_EQ(empty.lowThreshold(), QueueLength(0));
  EXPECT_FALSE(empty.validThreshold());
  // The only flag of this record that starts as true.
  EXPECT_TRUE(empty.mirroringEnabled());
  EXPECT_FALSE(empty.disabled());

  PortConfig const named("Ethernet1");
  EXPECT_EQ(named.name(), "Ethernet1");
  EXPECT_TRUE(named.mirroringEnabled());
  EXPECT_EQ(named.kynKey(), "Ethernet1");
}

// One change for each of the six fields, so a field left out of the comparison fails under its own
// index. The name is changed by assigning a whole new record, and the comparison is case
// sensitive.
TEST(PortConfigTest, EveryFieldTakesPartInEquality) {
  std::function<void(PortConfig&)> const changes[] = {
      [](PortConfig& p) { p = PortConfig("ethernet1"); },  // the name differs in case only
      [](PortConfig& p) { p.highThresholdIs(1); },
      [](PortConfig& p) { p.lowThresholdIs(QueueLength::max); },
      [](PortConfig& p) { p.validThresholdIs(true); },
      [](PortConfig& p) { p.mirroringEnabledIs(false); },
      [](PortConfig& p) { p.disabledIs(true); },
  };
  PortConfig const base("Ethernet1");
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    // A new copy each round, so exactly one field differs from `base`.
    PortConfig changed = base;
    changes[i](changed);
    EXPECT_FALSE(changed == base) << i;
    EXPECT_TRUE(changed != base) << i;
  }
  // Two records built separately are equal, so the comparison goes by content.
  EXPECT_EQ(PortConfig("Ethernet1"), base);
}

// The range check comes before the store. The high threshold is set to 10 first, so that a refused
// value can be told apart from a reset to 0: after the exception it must still be 10.
TEST(PortConfigTest, RefusedThresholdLeavesTheRecordAsItWas) {
  PortConfig port("Ethernet2");
  port.highThresholdIs(10);
  EXPECT_THROW(port.highThresholdIs(2147483649u), Kyn::RangeException);
  EXPECT_THROW(port.lowThresholdIs(-1), Kyn::RangeException);
  EXPECT_EQ(port.highThreshold().value(), 10u);
  EXPECT_EQ(port.lowThreshold().value(), 0u);
}

// The records are const and have no initialiser, which C++ accepts only for a class that provides
// its own default constructor or default member values. Losing those would break the build before
// any expectation ran.
TEST(ThresholdRecordsTest, DefaultsAreZeroAndInactive) {
  Vorn::GlobalThresholdsConfig const global;
  EXPECT_EQ(global.highThreshold(), QueueLength());
  EXPECT_EQ(global.lowThreshold(), QueueLength());
  EXPECT_FALSE(global.valid());

  Vorn::DefaultThresholdsConfig const defaults;
  EXPECT_EQ(defaults.defHighThreshold(), QueueLength());
  EXPECT_EQ(defaults.defLowThreshold(), QueueLength());
  EXPECT_FALSE(defaults.isActive());

  Vorn::PercentageThresholdsConfig const percent;
  EXPECT_EQ(percent.percentHighThreshold(), Vorn::Percentage());
  EXPECT_EQ(percent.percentLowThreshold(), Vorn::Percentage());
  EXPECT_FALSE(percent.isActive());
}

// All of these are checked at build time. The threshold records are filled through their setters
// only, a port takes its name and nothing more, and a warning cannot be made from two strings.
TEST(ThresholdRecordsTest, TakeNoConstructorArguments) {
  static_assert(!std::is_constructible_v<Vorn::GlobalThresholdsConfig, QueueLength>);
  static_assert(!std::is_constructible_v<Vorn::DefaultThresholdsConfig, int>);
  static_assert(!std::is_constructible_v<Vorn::PercentageThresholdsConfig, int>);
  static_assert(std::is_constructible_v<PortConfig, String8>);
  static_assert(!std::is_constructible_v<PortConfig, String8, QueueLength>);
  static_assert(std::is_constructible_v<Vorn::Warning, String8, String8, String8>);
  static_assert(!std::is_constructible_v<Vorn::Warning, String8, String8>);
}

TEST(ThresholdRecordsTest, EachFieldTakesPartInEquality) {
  Vorn::PercentageThresholdsConfig percent;
  Vorn::PercentageThresholdsConfig active = percent;
  active.isActiveIs(true);
  EXPECT_TRUE(active != percent);
  EXPECT_FALSE(active == percent);
  Vorn::PercentageThresholdsConfig low = percent;
  low.percentLowThresholdIs(1);
  EXPECT_TRUE(low != percent);
  // A refused percentage of 300 leaves the field at 0, as with the queue lengths.
  EXPECT_THROW(low.percentHighThresholdIs(300), Kyn::RangeException);
  EXPECT_EQ(low.percentHighThreshold().value(), 0);

  Vorn::GlobalThresholdsConfig global;
  Vorn::GlobalThresholdsConfig high = global;
  high.highThresholdIs(1);
  Vorn::GlobalThresholdsConfig valid = global;
  valid.validIs(true);
  EXPECT_TRUE(high != global);
  EXPECT_TRUE(valid != global);

  Vorn::DefaultThresholdsConfig defaults;
  Vorn::DefaultThresholdsConfig lowDefault = defaults;
  lowDefault.defLowThresholdIs(3);
  EXPECT_TRUE(lowDefault != defaults);
  // Setting the field back to 0 makes the records equal again: equality depends on the current
  // values and not on whether a setter was called.
  lowDefault.defLowThresholdIs(0);
  EXPECT_TRUE(lowDefault == defaults);
}

// The three arguments have the same type, so swapping two of them would still compile. Each is
// therefore read back by its own name. The letter code is also the key.
TEST(WarningTest, MadeFromItsThreeStringsInOrder) {
  Vorn::Warning const empty;
  EXPECT_EQ(empty.letterCode(), "");
  EXPECT_EQ(empty.summary(), "");
  EXPECT_EQ(empty.message(), "");

  Vorn::Warning const w(String8("Q"), String8("queue"), String8("queue is long"));
  EXPECT_EQ(w.letterCode(), "Q");
  EXPECT_EQ(w.summary(), "queue");
  EXPECT_EQ(w.message(), "queue is long");
  EXPECT_EQ(w.kynKey(), "Q");
  // The first comparison differs in the message alone, the second only in the case of the letter.
  EXPECT_NE(w, Vorn::Warning(String8("Q"), String8("queue"), String8("other")));
  EXPECT_NE(w, Vorn::Warning(String8("q"), String8("queue"), String8("queue is long")));
}

TEST(WarningTest, CopiesShareTheStringsAndOutliveEachOther) {
  // The optional lets the test destroy the first record at a chosen moment while its copy lives
  // on.
  std::optional<Vorn::Warning> first(std::in_place, String8("A"), String8("s"), String8("m"));
  Vorn::Warning const second = *first;
  // Equal addresses mean that copying did not duplicate the characters.
  EXPECT_EQ(second.message().data(), first->message().data());
  EXPECT_EQ(second, *first);
  // Must follow the comparisons above, which still read `first`. The copy's strings stay readable
  // afterwards, so it keeps its own hold on the shared data.
  first.reset();
  EXPECT_EQ(second.letterCode(), "A");
  EXPECT_EQ(second.summary(), "s");
  EXPECT_EQ(second.message(), "m");
}

}  // namespace
