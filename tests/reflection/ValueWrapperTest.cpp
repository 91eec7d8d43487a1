// The wrappers of the model's values: every field of every type through read, text, parse
// and write by its id; the equality test; read-only refusals; every error with its text.
#include <OstraVorn/types/TextForm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tests/model/Tables.h>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;
using Vorn::PortConfig;
using Vorn::QueueLength;

using Const = GenericIf::ConstException;
using TypeError = GenericIf::TypeException;
using BadIndex = GenericIf::BadIndexAttrException;
using UnknownAttr = GenericIf::UnknownAttrException;
using OpNotSupported = GenericIf::OpNotSupportedException;

// Copies the characters before the statement ends, so the result does not depend on what strRep
// returned.
std::string text(GenericIf const& value) { return std::string(value.strRep().view()); }

// A value with every field away from its default, so that a field read or written at the
// wrong place shows.
template <class V>
V sample() {
  V value;
  V::forEachField([&value]<class F>(F) {
    // Only a stored field has F::field; a constant, which has F::value instead, is passed over.
    if constexpr (requires { F::field; }) {
      using T = typename F::Value;
      if constexpr (std::is_same_v<T, Kyn::String8>) {
        value.*F::field = String8(std::string(F::text) + "!");
      } else if constexpr (std::is_same_v<T, bool>) {
        // Flipping gives a non-default value whether the default is true or false.
        value.*F::field = !(value.*F::field);
      } else if constexpr (std::is_same_v<T, QueueLength>) {
        // The id makes each value distinct: field 3 gets 3000, field 4 gets 4000, so swapped
        // fields show.
        value.*F::field = QueueLength(F::id * 1000u);
      } else if constexpr (std::is_same_v<T, Vorn::Percentage>) {
        // Good for ids up to 10, as a percentage above 100 is refused.
        value.*F::field = Vorn::Percentage(F::id * 10u);
      } else {
        // Field 2 gets 82. The assignment goes straight to the member and calls no setter of V, so
        // the number has to suit each type here: at least 80 for QLenInterval, at most 100 for
        // Percentage.
        value.*F::field = static_cast<T>(80 + F::id);  // inside every range
      }
    }
  });
  return value;
}

template <class V>
class EveryValueTest : public ::testing::Test {};

using Values =
    ::testing::Types<Vorn::QueueLength, Vorn::Percentage, Vorn::QLenInterval, Vorn::PortConfig,
                     Vorn::GlobalThresholdsConfig, Vorn::DefaultThresholdsConfig,
                     Vorn::PercentageThresholdsConfig, Vorn::Warning>;
// Instantiates the test below once for each type in Values; a value type missing from that list is
// not covered by it.
TYPED_TEST_SUITE(EveryValueTest, Values);

// Compares the wrapper of a sample with the native value field by field, and hands each value read
// to a second, blank wrapper. Reading it back there shows that the write reached the same field.
TYPED_TEST(EveryValueTest, EveryFieldReadsWritesAndParsesByItsId) {
  using V = TypeParam;
  V const value = sample<V>();
  Ptr<GenericIf> const wrapper = generic(value);
  ASSERT_EQ(className(*wrapper), std::string(Vorn::qualifiedNameOf<V>) + "::GenericIf_");
  EXPECT_EQ(wrapper->type(), V::_fwkType());
  EXPECT_TRUE(wrapper->hasNotificationActive());
  EXPECT_EQ(text(*wrapper), std::string(Vorn::valueToStrep(value).view()));

  // Text is compared because it serves all the listed types, even QLenInterval, whose wrapper
  // answers no equals.
  Ptr<GenericIf> const parsed = V::_fwkType()->genericIf(wrapper->strRep(), true);
  EXPECT_TRUE(parsed->isReadOnly());
  EXPECT_EQ(text(*parsed), text(*wrapper));

  // Starts from the defaults, which the sample avoids, so a write that stored nothing would show.
  Ptr<GenericIf> const blank = V::_fwkType()->genericIf(static_cast<void const*>(nullptr), false);
  V::forEachField([&]<class F>(F) {
    using T = typename F::Value;
    SCOPED_TRACE(std::string(F::text));
    EXPECT_EQ(wrapper->attributeId(String8(F::text)), F::id);
    Ptr<GenericIf> const read = op(*wrapper, F::id, Op::read);
    // A fatal failure returns from the lambda only, so the walk goes on with the next field.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type(), Kyn::typeOf<T>());
    EXPECT_FALSE(read->isReadOnly());
    if constexpr (requires { F::field; }) {
      EXPECT_EQ(text(*read), text(*generic<T>(value.*F::field)));
    } else {
      EXPECT_EQ(native<T>(*read), F::value);
    }
    // A field says in one of two ways whether it can be written, and isWritable decides where it
    // exists. A field with neither, such as a plain constant, counts as not writable and must be
    // refused below.
    bool const writable = [] {
      if constexpr (requires { F::isWritable; }) {
        return F::isWritable;
      } else if constexpr (requires { F::kind; }) {
        return F::kind == Kyn::FieldKind::writable;
      }
      return false;
    }();
    if (writable) {
      EXPECT_EQ(op(*blank, F::id, Op::write, nullptr, read), nullptr);
      // Reads again through the wrapper, since the null result of the write does not tell what was
      // stored.
      EXPECT_EQ(text(*op(*blank, F::id, Op::read)), text(*read));
    } else {
      expectError<OpNotSupported>([&] { op(*blank, F::id, Op::write, nullptr, read); },
                                  std::string(F::text));
    }
  });
}

TEST(ValueWrapperTest, BoundedNumbersAreWrittenAsTheTypeMakesThem) {
  Ptr<GenericIf> const length = generic(QueueLength(7u));
  EXPECT_EQ(op(*length, 2, Op::write, nullptr, generic(std::uint32_t{7})), nullptr);
  // 2147483648 is the highest length accepted, and the write below tries one more. Both fit in 32
  // bits, so the bound is that of QueueLength and not of the number's type.
  EXPECT_EQ(op(*length, 2, Op::write, nullptr, generic(std::uint32_t{2147483648u})), nullptr);
  EXPECT_EQ(text(*length), "2147483648");
  try {
    op(*length, 2, Op::write, nullptr, generic(std::uint32_t{2147483649u}));
    ADD_FAILURE();
  } catch (Kyn::RangeException const& error) {
    EXPECT_STREQ(error.what(),
                 "QueueLength::value < QueueLength::empty or > QueueLength::max not allowed");
  }
  // The refused write has left the earlier value in place.
  EXPECT_EQ(text(*length), "2147483648");

  Ptr<GenericIf> const share = generic(Vorn::Percentage(1u));
  op(*share, 2, Op::write, nullptr, generic(std::uint8_t{100}));
  // An 8-bit number can hold 101, so here too the refusal comes from the bound of the type.
  EXPECT_THROW(op(*share, 2, Op::write, nullptr, generic(std::uint8_t{101})), Kyn::RangeException);
  EXPECT_EQ(text(*share), "100");

  EXPECT_EQ(native<std::uint32_t>(*op(*length, 5, Op::read)), 2147483648u);
  Ptr<GenericIf> const interval = generic(Vorn::QLenInterval());
  EXPECT_EQ(native<std::uint32_t>(*op(*interval, 3, Op::read)), 80u);
  EXPECT_EQ(native<std::uint32_t>(*op(*interval, 4, Op::read)), 10000000u);
  // Ids belong to their type: the same name is 4 here and 5 in QueueLength.
  EXPECT_EQ(interval->attributeId("max"), 4);
  EXPECT_EQ(length->attributeId("max"), 5);
}

TEST(ValueWrapperTest, EqualityComparesWithAWrapperOfTheSameType) {
  PortConfig port("eth1");
  Ptr<GenericIf> const wrapper = generic(port);
  EXPECT_TRUE(native<bool>(*op(*wrapper, 0, Op::equals, generic(port))));
  // The wrapper holds its own copy, so this change does not reach it and the second comparison
  // gives false.
  port.disabledIs(true);
  Ptr<GenericIf> const result = op(*wrapper, 0, Op::equals, generic(port));
  EXPECT_EQ(result->type(), Kyn::Builtin<bool>::_fwkType());
  EXPECT_FALSE(native<bool>(*result));

  Ptr<GenericIf> const length = generic(QueueLength(3u));
  // Both hold 3, but another type is an error and not merely unequal. The text names the type of
  // the argument.
  expectError<TypeError>([&] { op(*length, 0, Op::equals, generic(Vorn::Percentage(3u))); },
                         "Percentage");
  expectError<TypeError>([&] { op(*length, 0, Op::equals); }, "kynOpArg");
  // Attribute 0 answers nothing else, and nothing at all on a type without equality.
  expectError<UnknownAttr>([&] { op(*length, 0, Op::read); }, "0");
  expectError<UnknownAttr>(
      [&] { op(*generic(Vorn::QLenInterval()), 0, Op::equals, generic(Vorn::QLenInterval())); },
      "0");
}

TEST(ValueWrapperTest, AReadOnlyWrapperRefusesEveryChangeFirst) {
  PortConfig const port("eth1");
  Ptr<GenericIf> const wrapper = generic(port, true);
  // All nine pairs get the same refusal, so the read-only test comes before any look at the id,
  // the code or the arguments.
  for (int const code : {Op::write, Op::del, 200}) {
    for (int const id : {0, 3, 99}) {
      expectError<Const>([&] { op(*wrapper, id, code, generic(port)); },
                         "attempting to modify a const instance");
    }
  }
  // Reading stays allowed, and what is read from a read-only wrapper is read-only as well.
  Ptr<GenericIf> const high = op(*wrapper, 3, Op::read);
  EXPECT_EQ(className(*high), "Vorn::QueueLength::GenericIf_");
  EXPECT_TRUE(high->isReadOnly());
  EXPECT_TRUE(op(*wrapper, 0, Op::equals, generic(port))->isReadOnly());
  EXPECT_TRUE(wrapper->clone()->isReadOnly());
  EXPECT_EQ(text(*wrapper->clone()), text(*wrapper));
}

TEST(ValueWrapperTest, RefusalsNameWhatWasWrongAndChangeNothing) {
  PortConfig const port("eth1");
  Ptr<GenericIf> const wrapper = generic(port);
  // Compared again after the refusals below, to show that none of them changed a field.
  std::string const before = text(*wrapper);
  expectError<BadIndex>([&] { op(*wrapper, 3, Op::read, generic(port)); }, "highThreshold");
  // The value would fit the field; the index alone causes the refusal, because highThreshold is no
  // collection.
  expectError<BadIndex>([&] { op(*wrapper, 3, Op::write, generic(port), generic(QueueLength())); },
                        "highThreshold");
  expectError<TypeError>([&] { op(*wrapper, 5, Op::write); }, "validThreshold");
  // A bare number is not turned into a QueueLength here, though attribute 2 of a QueueLength takes
  // one. The text names the type that was given.
  expectError<TypeError>([&] { op(*wrapper, 3, Op::write, nullptr, generic(std::uint32_t{4})); },
                         "U32");
  expectError<OpNotSupported>([&] { op(*wrapper, 2, Op::write, nullptr, generic(String8("x"))); },
                              "name");
  // Worked out from the field table, so the id stays unknown when PortConfig gains a field.
  Kyn::AttributeId const pastLast = Tables::pastLastFieldId<PortConfig>();
  expectError<UnknownAttr>([&] { op(*wrapper, pastLast, Op::read); }, std::to_string(pastLast));
  expectError<UnknownAttr>([&] { wrapper->attributeId("nosuch"); }, "nosuch");
  EXPECT_EQ(text(*wrapper), before);

  // Caught by hand because the code and the flag of the error are checked along with its text.
  try {
    op(*wrapper, 6, Op::contains);
    ADD_FAILURE();
  } catch (OpNotSupported const& error) {
    EXPECT_EQ(error.code(), Op::contains);
    EXPECT_FALSE(error.flag());
    EXPECT_NE(std::string(error.what()).find("mirroringEnabled"), std::string::npos);
  }
  expectError<OpNotSupported>(
      [&] {
        // 90 lies between the interval's 80 and 10000000, so the refusal is not one of range: the
        // field cannot be written.
        op(*generic(Vorn::QLenInterval()), 2, Op::write, nullptr, generic(std::uint32_t{90}));
      },
      "value");
  // No value is passed, yet the answer is not the TypeException that validThreshold gave: whether
  // a field can be written is tested before the value.
  expectError<OpNotSupported>([&] { op(*generic(QueueLength()), 5, Op::write); }, "max");

  expectError<TypeError>(
      [&] {
        generic(Vorn::QLenInterval())->voidPtrIs(Ptr<Kyn::KynType const>(QueueLength::_fwkType()));
      },
      "QLenInterval");
}

// Of no value, the descriptor wraps the type's default.
TEST(ValueWrapperTest, NoValueWrapsTheDefault) {
  Ptr<GenericIf> const blank =
      PortConfig::_fwkType()->genericIf(static_cast<void const*>(nullptr), false);
  // The default is the one the type's constructor makes, not zeroed memory: mirroringEnabled is
  // true and the interval is 5000000.
  EXPECT_EQ(native<PortConfig>(*blank), PortConfig());
  EXPECT_TRUE(native<PortConfig>(*blank).mirroringEnabled());
  EXPECT_EQ(native<Vorn::QLenInterval>(
                *Vorn::QLenInterval::_fwkType()->genericIf(static_cast<void const*>(nullptr), true))
                .value(),
            5000000u);
}

TEST(ValueWrapperTest, TextThatIsNoValueMakesNoWrapper) {
  EXPECT_THROW(QueueLength::_fwkType()->genericIf(String8("12x"), false), Kyn::RangeException);
  // Begins like the text of a record but breaks off after the brace.
  EXPECT_THROW(PortConfig::_fwkType()->genericIf(String8("Value('Vorn::PortConfig', ** {"), false),
               Kyn::RangeException);
  // Differs from enabledByCli in one capital letter, so names are matched by case.
  EXPECT_THROW(Vorn::_fwkType_VornEnabled()->genericIf(String8("'EnabledByCli'"), false),
               Kyn::RangeException);
}

TEST(EnumerationWrapperTest, ReadsTheEnumeratorAndRefusesEveryOtherCode) {
  Ptr<GenericIf> const wrapper = generic(Vorn::enabledByCli, true);
  ASSERT_EQ(className(*wrapper), "Vorn::VornEnabled_GenericIf_");
  EXPECT_EQ(text(*wrapper), "'enabledByCli'");
  EXPECT_EQ(wrapper->attributeId("value"), 1);
  expectError<UnknownAttr>([&] { wrapper->attributeId("enabledByCli"); }, "enabledByCli");

  // The copy is writable although its source is not, so the refusals below come from the
  // enumeration and not from a const wrapper.
  Ptr<GenericIf> const copy = op(*wrapper, 1, Op::read);
  EXPECT_FALSE(copy->isReadOnly());
  EXPECT_EQ(native<Vorn::VornEnabled>(*copy), Vorn::enabledByCli);
  EXPECT_TRUE(wrapper->clone()->isReadOnly());

  // A write would store nothing, so it is refused, on a writable wrapper too.
  for (int const code : {Op::count, Op::write, Op::del}) {
    expectError<OpNotSupported>(
        [&] { op(*copy, 1, code, nullptr, generic(Vorn::platformDefault)); }, "value");
  }
  EXPECT_EQ(native<Vorn::VornEnabled>(*copy), Vorn::enabledByCli);
  // An unknown id is reported here with the name of the type, where the record wrappers above give
  // the id.
  expectError<UnknownAttr>([&] { op(*copy, 0, Op::read); }, "VornEnabled");
  expectError<UnknownAttr>([&] { op(*generic(Vorn::queueLenUnitBytes), 2, Op::read); },
                           "QueueLenUnit");
  expectError<TypeError>(
      [&] { copy->voidPtrIs(Ptr<Kyn::KynType const>(Vorn::_fwkType_QueueLenUnit())); },
      "VornEnabled");

  Ptr<GenericIf> const parsed =
      Vorn::_fwkType_QueueLenUnit()->genericIf(String8("'queueLenUnitBytes'"), false);
  EXPECT_EQ(native<Vorn::QueueLenUnit>(*parsed), Vorn::queueLenUnitBytes);
  EXPECT_EQ(native<Vorn::QueueLenUnit>(*Vorn::_fwkType_QueueLenUnit()->genericIf(
                static_cast<void const*>(nullptr), false)),
            Vorn::queueLenUnitSegments);
}

}  // namespace
