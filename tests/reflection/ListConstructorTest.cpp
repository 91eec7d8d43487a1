// Values built from lists of constructor arguments: defaults from an empty list, each
// argument by its type and range, and every refusal in its order.
#include <OstraVorn/reflection/ValueWrappers.h>
#include <OstraVorn/types/TextForm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;
using TypeError = GenericIf::TypeException;
using UnknownArg = GenericIf::UnknownArgException;

// Through the descriptor, as a generic caller builds a value; its flag is ignored.
Ptr<GenericIf> build(Kyn::KynType const* type, Ptr<GenericIf> const& arguments) {
  // The cast selects the overload for constructor arguments, also when the Ptr is null. The flag
  // is true, the opposite of the writable result that the first test expects.
  return type->genericIf(static_cast<GenericIf const*>(arguments.ptr()), true);
}

// Fixes the width of the number: the queue length and interval cases pass 32 bits, while
// Percentage is given a std::uint8_t.
Ptr<GenericIf> u32(std::uint32_t number) { return generic(number); }
Ptr<GenericIf> text(char const* value) { return generic(String8(value)); }

TEST(ListConstructorTest, AnEmptyListGivesTheWritableDefault) {
  struct Case {
    Kyn::KynType const* type;
    // The default in its text form, which lets one loop compare unrelated types. Records take it
    // from a natively default-constructed value. The interval's is 5000000, as 0 would lie below
    // its lowest accepted value, 80.
    std::string expected;
  };
  // clang-format off
  Case const cases[] = {
      {Vorn::QueueLength::_fwkType(), "0"},
      {Vorn::Percentage::_fwkType(), "0"},
      {Vorn::QLenInterval::_fwkType(), "5000000"},
      {Vorn::PortConfig::_fwkType(), std::string(Vorn::valueToStrep(Vorn::PortConfig()).view())},
      {Vorn::Warning::_fwkType(), std::string(Vorn::valueToStrep(Vorn::Warning()).view())},
      {Vorn::GlobalThresholdsConfig::_fwkType(),
       std::string(Vorn::valueToStrep(Vorn::GlobalThresholdsConfig()).view())},
      {Vorn::DefaultThresholdsConfig::_fwkType(),
       std::string(Vorn::valueToStrep(Vorn::DefaultThresholdsConfig()).view())},
      {Vorn::PercentageThresholdsConfig::_fwkType(),
       std::string(Vorn::valueToStrep(Vorn::PercentageThresholdsConfig()).view())},
  };
  // clang-format on
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.type->name().view()));
    Ptr<GenericIf> const made = build(c.type, list({}));
    EXPECT_EQ(made->type(), c.type);
    EXPECT_FALSE(made->isReadOnly());
    EXPECT_TRUE(made->hasNotificationActive());
    // Comparing the text covers each field that the text form shows, without a native comparison
    // per type.
    EXPECT_EQ(std::string(made->strRep().view()), c.expected);
  }
}

TEST(ListConstructorTest, BoundedNumbersAreTakenInTheirRange) {
  struct Case {
    Kyn::KynType const* type;
    Ptr<GenericIf> argument;
    bool accepted;
  };
  // The cases sit on both sides of each bound: 2147483648 is the last queue length taken and
  // 2147483649 the first refused, an interval runs from 80 to 10000000 with both ends included,
  // and a percentage ends at 100.
  Case const cases[] = {
      {Vorn::QueueLength::_fwkType(), u32(2147483648u), true},
      {Vorn::QueueLength::_fwkType(), u32(2147483649u), false},
      {Vorn::QLenInterval::_fwkType(), u32(79), false},
      {Vorn::QLenInterval::_fwkType(), u32(80), true},
      {Vorn::QLenInterval::_fwkType(), u32(10000000), true},
      {Vorn::QLenInterval::_fwkType(), u32(10000001), false},
      {Vorn::Percentage::_fwkType(), generic(std::uint8_t{100}), true},
      {Vorn::Percentage::_fwkType(), generic(std::uint8_t{101}), false},
  };
  for (Case const& c : cases) {
    // Several cases share a type, so the trace adds the argument to tell them apart.
    SCOPED_TRACE(std::string(c.type->name().view()) + " " +
                 std::string(c.argument->strRep().view()));
    if (c.accepted) {
      // The bounded type prints as its bare number, so its text can be compared with that of the
      // argument.
      EXPECT_EQ(build(c.type, list({c.argument}))->strRep(), c.argument->strRep());
    } else {
      // The argument has the right type and only its value is refused, hence a range error and not
      // a type error.
      EXPECT_THROW(build(c.type, list({c.argument})), Kyn::RangeException);
    }
  }
}

TEST(ListConstructorTest, RecordsTakeTheirReadOnlyFieldsInOrder) {
  Ptr<GenericIf> const port = build(Vorn::PortConfig::_fwkType(), list({text("eth3")}));
  EXPECT_EQ(native<Vorn::PortConfig>(*port), Vorn::PortConfig(String8("eth3")));
  // The list gives only the name; a field that is not an argument keeps its default, which is true
  // here.
  EXPECT_TRUE(native<Vorn::PortConfig>(*port).mirroringEnabled());

  // Three different texts, so two fields filled in the wrong order would make the comparison below
  // fail.
  Ptr<GenericIf> const warning =
      build(Vorn::Warning::_fwkType(), list({text("W"), text("short"), text("long")}));
  EXPECT_EQ(native<Vorn::Warning>(*warning),
            Vorn::Warning(String8("W"), String8("short"), String8("long")));
}

TEST(ListConstructorTest, RefusalsComeInTheirOrder) {
  Kyn::KynType const* const length = Vorn::QueueLength::_fwkType();
  expectError<TypeError>([&] { build(length, nullptr); }, "Kyn::GenericIf::List_");
  expectError<TypeError>([&] { build(length, u32(3)); }, "Kyn::GenericIf::List_");
  // A null element is reported by the name of the parameter it stands for, whereas an element of
  // the wrong type is reported by the type it has.
  expectError<TypeError>([&] { build(length, list({nullptr})); }, "value");
  // The element must be a built-in number, not a wrapper of the type itself.
  expectError<TypeError>([&] { build(length, list({generic(Vorn::QueueLength(3u))})); },
                         "QueueLength");
  // A surplus argument is refused before the range is tested.
  expectError<UnknownArg>([&] { build(length, list({u32(2147483649u), u32(1)})); }, "QueueLength");

  Kyn::KynType const* const warning = Vorn::Warning::_fwkType();
  // Two of three arguments: the error names the first parameter left without one.
  expectError<TypeError>([&] { build(warning, list({text("W"), text("s")})); }, "message");
  // The count is right here, and the null in the middle is reported by its own parameter, summary,
  // although a good message follows.
  expectError<TypeError>([&] { build(warning, list({text("W"), nullptr, text("m")})); }, "summary");
  expectError<UnknownArg>(
      [&] {
        // All three fields are valid, so the fourth element is what is refused, and the error
        // names the record type instead of a parameter.
        build(warning, list({text("W"), text("s"), text("m"), text("x")}));
      },
      "Warning");
  expectError<TypeError>([&] { build(Vorn::PortConfig::_fwkType(), list({nullptr})); }, "name");
  // A record without constructor arguments refuses any element unseen, null included.
  expectError<UnknownArg>([&] { build(Vorn::GlobalThresholdsConfig::_fwkType(), list({nullptr})); },
                          "GlobalThresholdsConfig");
}

TEST(ListConstructorTest, AnEnumerationHasNone) {
  // Even the empty list, which gives a default for the types of the first test, is refused for an
  // enumeration, and with a range error instead of a type or argument error.
  EXPECT_THROW(build(Vorn::_fwkType_VornEnabled(), list({})), Kyn::RangeException);
}

}  // namespace
