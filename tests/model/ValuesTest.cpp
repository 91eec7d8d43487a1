// The bounded integers and the enumerations: ranges with their messages, defaults,
// constants, equality, and the enumerators' numbers and names.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/model/Percentage.h>
#include <OstraVorn/model/QLenInterval.h>
#include <OstraVorn/model/QueueLenUnit.h>
#include <OstraVorn/model/QueueLength.h>
#include <OstraVorn/model/VornEnabled.h>

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

namespace {

// The tests compare these texts whole, so a reworded range message in the model fails here even
// when the bounds are right.
constexpr char const* queueLengthMessage =
    "QueueLength::value < QueueLength::empty or > QueueLength::max not allowed";
constexpr char const* percentageMessage = "Percentage::value < 0 or > 100 not allowed";
constexpr char const* intervalMessage =
    "QLenInterval::value < QLenInterval::min or > QLenInterval::max not allowed";

// The message of the range error that making the value raises, or "" when it is made.
template <class V, class N>
std::string refusal(N number) {
  // N is deduced from the argument, so the number reaches the constructor of V in its own type. A
  // parameter of one fixed type could narrow it before the range check sees it. Exceptions other
  // than RangeException are not caught here and fail the test that called.
  try {
    V const made(number);
    static_cast<void>(made);
    return "";
  } catch (Kyn::RangeException const& e) {
    // ASSERT_ macros work only in functions returning void, so this is an EXPECT_, and the message
    // is still returned when the id is absent.
    EXPECT_TRUE(e.ids().has(Kyn::RangeException::id));
    return std::string(e.message().view());
  }
}

TEST(QueueLengthTest, AcceptsZeroTo2Pow31AndRefusesTheRest) {
  EXPECT_EQ(refusal<Vorn::QueueLength>(0), "");
  EXPECT_EQ(refusal<Vorn::QueueLength>(1), "");
  EXPECT_EQ(refusal<Vorn::QueueLength>(2147483648u), "");
  // The upper edge is tested as a pair: 2147483648 is 2 to the 31st and is the last number taken,
  // and this one is the first refused.
  EXPECT_EQ(refusal<Vorn::QueueLength>(2147483649u), queueLengthMessage);
  EXPECT_EQ(refusal<Vorn::QueueLength>(4294967295u), queueLengthMessage);
  EXPECT_EQ(refusal<Vorn::QueueLength>(-1), queueLengthMessage);
  EXPECT_EQ(refusal<Vorn::QueueLength>(4294967296LL), queueLengthMessage);  // not narrowed to 0
  EXPECT_EQ(Vorn::QueueLength(2147483648u).value(), 2147483648u);
}

TEST(QueueLengthTest, DefaultConstantsAndEquality) {
  EXPECT_EQ(Vorn::QueueLength().value(), 0u);
  EXPECT_EQ(Vorn::QueueLength::empty, 0u);
  // min is 1 although 0 is accepted above: the lower bound of the range check is empty, not min.
  EXPECT_EQ(Vorn::QueueLength::min, 1u);
  EXPECT_EQ(Vorn::QueueLength::max, 2147483648u);
  static_assert(sizeof(Vorn::QueueLength) == sizeof(std::uint32_t));
  EXPECT_TRUE(Vorn::QueueLength(7) == Vorn::QueueLength(7));
  // Both operators are asked about an equal pair, so a != that disagrees with == is noticed.
  EXPECT_FALSE(Vorn::QueueLength(7) != Vorn::QueueLength(7));
  EXPECT_TRUE(Vorn::QueueLength(7) != Vorn::QueueLength(8));
}

TEST(QueueLengthTest, RefusedNumberLeavesTheValueAsItWas) {
  Vorn::QueueLength length(5);
  // The check has to come before the store: had 2147483649 been written first, the next line would
  // not read 5.
  EXPECT_THROW(length.valueIs(2147483649u), Kyn::RangeException);
  EXPECT_EQ(length.value(), 5u);
  length.valueIs(2147483648u);
  EXPECT_EQ(length.value(), 2147483648u);
}

TEST(PercentageTest, AcceptsZeroToHundredInTheNumbersOwnType) {
  EXPECT_EQ(refusal<Vorn::Percentage>(0), "");
  EXPECT_EQ(refusal<Vorn::Percentage>(100), "");
  EXPECT_EQ(refusal<Vorn::Percentage>(101), percentageMessage);
  EXPECT_EQ(refusal<Vorn::Percentage>(300), percentageMessage);  // would narrow to 44
  EXPECT_EQ(refusal<Vorn::Percentage>(256), percentageMessage);  // would narrow to 0
  EXPECT_EQ(refusal<Vorn::Percentage>(-1), percentageMessage);
  // 255 fits the eight bits of storage, so it is the limit of 100 that refuses it and not the
  // width of the type.
  EXPECT_EQ(refusal<Vorn::Percentage>(static_cast<std::uint8_t>(255)), percentageMessage);
  EXPECT_EQ(Vorn::Percentage(100).value(), 100);
  EXPECT_EQ(Vorn::Percentage().value(), 0);
  static_assert(sizeof(Vorn::Percentage) == sizeof(std::uint8_t));

  Vorn::Percentage p(40);
  // Narrowed to eight bits, 300 would be stored as 300 - 256 = 44, so reading back 40 shows that
  // nothing was written.
  EXPECT_THROW(p.valueIs(300), Kyn::RangeException);
  EXPECT_EQ(p.value(), 40);
  EXPECT_TRUE(Vorn::Percentage(0) != Vorn::Percentage(1));
  EXPECT_TRUE(Vorn::Percentage(1) == Vorn::Percentage(1));
}

TEST(QLenIntervalTest, AcceptsEightyToTenMillion) {
  EXPECT_EQ(refusal<Vorn::QLenInterval>(79), intervalMessage);
  // Zero has no special standing here, unlike in QueueLength, where it means empty.
  EXPECT_EQ(refusal<Vorn::QLenInterval>(0), intervalMessage);
  EXPECT_EQ(refusal<Vorn::QLenInterval>(80), "");
  EXPECT_EQ(refusal<Vorn::QLenInterval>(10000000), "");
  EXPECT_EQ(refusal<Vorn::QLenInterval>(10000001), intervalMessage);
  EXPECT_EQ(refusal<Vorn::QLenInterval>(-1), intervalMessage);
  // The default is 5000000 and not zero, because zero lies below min and would break the type's
  // own range.
  EXPECT_EQ(Vorn::QLenInterval().value(), 5000000u);
  EXPECT_EQ(Vorn::QLenInterval(80).value(), 80u);
  EXPECT_EQ(Vorn::QLenInterval::min, 80u);
  EXPECT_EQ(Vorn::QLenInterval::max, 10000000u);
  // Intervals have no ==, which is why the checks above compare value(). Adding the operator to
  // the type stops this file from compiling.
  static_assert(!std::equality_comparable<Vorn::QLenInterval>);
}

TEST(EnumerationTest, EnumeratorsAreNumberedByPositionIn32Bits) {
  // With a fixed underlying type an enumeration can hold every 32-bit number, so the casts of 7
  // and 4294967295 in the stringValue test are well defined.
  static_assert(std::is_same_v<std::underlying_type_t<Vorn::QueueLenUnit>, std::uint32_t>);
  static_assert(std::is_same_v<std::underlying_type_t<Vorn::VornEnabled>, std::uint32_t>);
  EXPECT_EQ(Vorn::queueLenUnitSegments, 0u);
  EXPECT_EQ(Vorn::queueLenUnitBytes, 1u);
  EXPECT_EQ(Vorn::platformDefault, 0u);
  EXPECT_EQ(Vorn::enabledByCli, 1u);
  EXPECT_EQ(Vorn::disabledByCli, 2u);
}

TEST(EnumerationTest, NumberGivesItsEnumeratorOrTheBareTypeName) {
  EXPECT_EQ(Vorn::VornEnabledInstance(2u), Vorn::disabledByCli);
  EXPECT_EQ(Vorn::QueueLenUnitInstance(1u), Vorn::queueLenUnitBytes);
  // The flag picks the lookup to call, so one table and one loop serve both enumerations.
  struct Case {
    std::uint32_t number;
    bool vornEnabled;
    char const* message;
  };
  // 3 and 2 are the first numbers past the last enumerators, disabledByCli = 2 and
  // queueLenUnitBytes = 1. So 2 is good for one type and refused by the other.
  Case const cases[] = {
      {3, true, "VornEnabled"},
      {4294967295u, true, "VornEnabled"},
      {2, false, "QueueLenUnit"},
      {100, false, "QueueLenUnit"},
  };
  for (Case const& c : cases) {
    try {
      if (c.vornEnabled) {
        Vorn::VornEnabledInstance(c.number);
      } else {
        Vorn::QueueLenUnitInstance(c.number);
      }
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << c.number << " was taken";
    } catch (Kyn::RangeException const& e) {
      // The message is the type name without the number, so the number is streamed to tell which
      // case failed.
      EXPECT_EQ(e.message(), c.message) << c.number;
    }
  }
}

TEST(EnumerationTest, NameGivesItsEnumeratorByExactBytes) {
  // The String8 argument selects the lookup by name, where a number selects the one above.
  EXPECT_EQ(Vorn::QueueLenUnitInstance(Kyn::String8("queueLenUnitBytes")), Vorn::queueLenUnitBytes);
  EXPECT_EQ(Vorn::QueueLenUnitInstance(Kyn::String8("queueLenUnitSegments")),
            Vorn::queueLenUnitSegments);
  EXPECT_EQ(Vorn::VornEnabledInstance(Kyn::String8("enabledByCli")), Vorn::enabledByCli);
  // In turn: a capital first letter, no text, a trailing space, a mere prefix, and a name that
  // belongs to the other enumeration. The match must ignore none of these differences.
  for (char const* text :
       {"QueueLenUnitBytes", "", "queueLenUnitBytes ", "queueLenUnit", "platformDefault"}) {
    try {
      Vorn::QueueLenUnitInstance(Kyn::String8(text));
      // The quotes make the empty text and the trailing space visible in the failure output.
      ADD_FAILURE() << '"' << text << "\" was taken";
    } catch (Kyn::RangeException const& e) {
      EXPECT_EQ(e.message(), "QueueLenUnit") << text;
    }
  }
  EXPECT_THROW(Vorn::VornEnabledInstance(Kyn::String8("EnabledByCli")), Kyn::RangeException);
}

TEST(EnumerationTest, StringValueNamesEveryNumber) {
  EXPECT_EQ(Vorn::stringValue(Vorn::queueLenUnitSegments), "queueLenUnitSegments");
  EXPECT_EQ(Vorn::stringValue(Vorn::queueLenUnitBytes), "queueLenUnitBytes");
  EXPECT_EQ(Vorn::stringValue(Vorn::platformDefault), "platformDefault");
  EXPECT_EQ(Vorn::stringValue(Vorn::enabledByCli), "enabledByCli");
  EXPECT_EQ(Vorn::stringValue(Vorn::disabledByCli), "disabledByCli");
  // A number without an enumerator is no error in this direction: the text is the type name with
  // the number in parentheses, where the Instance functions throw.
  EXPECT_EQ(Vorn::stringValue(static_cast<Vorn::QueueLenUnit>(7)), "QueueLenUnit(7)");
  // The number is printed as signed: 4294967295 has all 32 bits set, which reads as -1.
  EXPECT_EQ(Vorn::stringValue(static_cast<Vorn::VornEnabled>(4294967295u)), "VornEnabled(-1)");
  EXPECT_EQ(Vorn::stringValue(static_cast<Vorn::VornEnabled>(3)), "VornEnabled(3)");
}

TEST(EnumerationTest, NamesLeadBackToTheirEnumerators) {
  for (Vorn::VornEnabled e : {Vorn::platformDefault, Vorn::enabledByCli, Vorn::disabledByCli}) {
    // The round trip ties the two directions together: a name changed in only one of them makes
    // the lookup throw and fails the test.
    EXPECT_EQ(Vorn::VornEnabledInstance(Vorn::stringValue(e)), e);
  }
  for (Vorn::QueueLenUnit u : {Vorn::queueLenUnitSegments, Vorn::queueLenUnitBytes}) {
    EXPECT_EQ(Vorn::QueueLenUnitInstance(Vorn::stringValue(u)), u);
  }
}

}  // namespace
