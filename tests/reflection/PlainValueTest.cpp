// The platform's generic values of its plain types: the built-in ones, L3::VrfName and
// Interface::EthSpeed, each through its descriptor from a native value and from text.
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/PlainValueGenericIf.h>
#include <OstraVorn/platform/types/EthSpeed.h>
#include <OstraVorn/platform/types/VrfName.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;

// A literal is text for no descriptor of a value type, whose overrides would otherwise hide
// the refusal.
template <class D>
concept WrapsLiteral = requires(D const& type) { type.genericIf("True", true); };
// The tests below call genericIf with a void const* for a native value and a String8 for text. A
// literal converts to void const* by a standard conversion, which overload resolution prefers to
// building a String8, so a call that compiled could take the characters for a native value. Hence
// these checks need the call not to compile.
static_assert(!WrapsLiteral<Kyn::PlainValueType<bool>>);
static_assert(!WrapsLiteral<Kyn::ValueType> && !WrapsLiteral<Kyn::EntityType<Kyn::Entity>>);

// Takes one value through both ways into a wrapper, native and text, then through the refusals.
// textForm must be the exact strRep of value, quotes and escapes included.
template <class T>
void roundTrip(T const& value, std::string const& textForm, char const* shortName) {
  SCOPED_TRACE(textForm);
  Kyn::KynType const* const type = Kyn::typeOf<T>();
  Ptr<GenericIf> const wrapper = generic(value, true);
  EXPECT_TRUE(wrapper->isReadOnly());
  EXPECT_TRUE(wrapper->hasNotificationActive());
  EXPECT_EQ(wrapper->type(), type);
  EXPECT_EQ(native<T>(*wrapper), value);
  EXPECT_EQ(std::string(wrapper->strRep().view()), textForm);

  Ptr<GenericIf> const parsed = type->genericIf(String8(textForm), false);
  EXPECT_FALSE(parsed->isReadOnly());
  EXPECT_EQ(native<T>(*parsed), value);
  // Attribute 0 answers equals, with the other wrapper as argument. The two differ in being
  // read-only, which must not count.
  EXPECT_TRUE(native<bool>(*op(*parsed, 0, Op::equals, wrapper)));
  EXPECT_EQ(native<T>(*type->genericIf(static_cast<void const*>(nullptr), false)), T());
  EXPECT_TRUE(wrapper->clone()->isReadOnly());

  // The mismatch needs a type other than T: bool serves for every type but bool itself, which
  // takes double.
  Kyn::KynType const* const other = type == Kyn::Builtin<bool>::_fwkType()
                                        ? Kyn::Builtin<double>::_fwkType()
                                        : Kyn::Builtin<bool>::_fwkType();
  expectError<GenericIf::TypeException>([&] { wrapper->voidPtrIs(Ptr<Kyn::KynType const>(other)); },
                                        shortName);
  // No value is passed, and still the const refusal is the one that comes.
  expectError<GenericIf::ConstException>([&] { op(*wrapper, 1, Op::write); },
                                         "attempting to modify a const instance");
  expectError<GenericIf::UnknownAttrException>([&] { op(*parsed, 1, Op::read); }, "1");
  // The whole text has to be used up: "200 x" starts with a good number and is refused.
  EXPECT_THROW(type->genericIf(String8(textForm + " x"), false), Kyn::RangeException);
}

TEST(PlainValueTest, EveryPlainTypeRoundTrips) {
  roundTrip(true, "True", "bool");
  roundTrip(std::uint8_t{200}, "200", "U8");
  roundTrip(std::uint16_t{65535}, "65535", "U16");
  roundTrip(std::uint32_t{4000000000u}, "4000000000", "U32");
  // 2 to the power of 40 needs more than 32 bits, so a value cut short on the way would show.
  roundTrip(std::uint64_t{1} << 40, "1099511627776", "U64");
  roundTrip(std::int64_t{-5}, "-5", "I64");
  roundTrip(2.5, "2.5", "double");
  roundTrip(String8("it's"), "'it\\'s'", "String");
  roundTrip(Kyn::Name("port"), "'port'", "Name");
  roundTrip(L3::VrfName("blue"), "'blue'", "VrfName");
  roundTrip(Interface::ethSpeed10Gbps, "'ethSpeed10Gbps'", "EthSpeed");
}

TEST(PlainValueTest, TextOutsideTheTypeIsRefused) {
  // 256 is one past the largest 8-bit number, as 4294967296 below is one past the largest 32-bit
  // one; neither may wrap round to 0.
  EXPECT_THROW(Kyn::Builtin<std::uint8_t>::_fwkType()->genericIf(String8("256"), false),
               Kyn::RangeException);
  EXPECT_THROW(Kyn::Builtin<std::uint32_t>::_fwkType()->genericIf(String8("4294967296"), false),
               Kyn::RangeException);
  EXPECT_THROW(
      L3::VrfName::_fwkType()->genericIf(String8("'" + std::string(101, 'v') + "'"), false),
      Kyn::RangeException);
  EXPECT_THROW(Interface::_fwkType_EthSpeed()->genericIf(String8("'ethSpeed3Gbps'"), false),
               Kyn::RangeException);
}

TEST(PlainValueTest, ListsAndNullEntities) {
  // A list may hold a null element: it counts as a member and reads as None.
  Ptr<GenericIf> const arguments = list({generic(true), nullptr});
  auto const& held = native<GenericIf::List>(*arguments);
  EXPECT_EQ(held.count(), 2u);
  EXPECT_EQ(std::string(arguments->strRep().view()), "[True, None]");
  EXPECT_EQ(std::string(list({})->strRep().view()), "[]");
  expectError<GenericIf::TypeException>(
      [&] { arguments->voidPtrIs(Ptr<Kyn::KynType const>(Kyn::Builtin<bool>::_fwkType())); },
      "Kyn::GenericIf::List_");
  EXPECT_EQ(Kyn::Name::_fwkType(), Kyn::Builtin<Kyn::Name>::_fwkType());
  // The cast picks the overload for entities. Null gives no wrapper there, while a null void
  // const* in roundTrip gives one over T().
  EXPECT_EQ(Kyn::Entity::_fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(nullptr), false),
            nullptr);
}

}  // namespace
