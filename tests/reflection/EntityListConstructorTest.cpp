// New entities built from a list holding their name: each under a writable wrapper with
// every attribute at its default, and every refusal in its order, before anything is made.
#include <OstraVorn/reflection/EntityWrappers.h>
#include <OstraVorn/types/ModelTypes.h>

#include <gtest/gtest.h>

#include <string>

#include "Generic.h"

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using TypeError = GenericIf::TypeException;
using UnknownArg = GenericIf::UnknownArgException;

// Through the descriptor, as a generic caller builds an entity; its flag is ignored.
Ptr<GenericIf> build(Kyn::KynType const* type, Ptr<GenericIf> const& arguments) {
  // The cast picks the genericIf overload that takes constructor arguments, since the descriptor
  // also builds from object pointers and text. A null Ptr turns into a typed null pointer, so the
  // case without a list takes the same path.
  return type->genericIf(static_cast<GenericIf const*>(arguments.ptr()), true);
}

Ptr<GenericIf> name(char const* text) { return generic(Kyn::Name(text)); }

// RefusalsComeInTheirOrder lists these same five types again, with their names, so a type added
// here is not covered there by itself.
Kyn::KynType const* const entityTypes[] = {
    Vorn::Config::_fwkType(),           Vorn::PlatformStatus::_fwkType(),
    Vorn::StreamingStatus::_fwkType(),  Vorn::Hardware::Platform::_fwkType(),
    Vorn::Hardware::Status::_fwkType(),
};

TEST(EntityListConstructorTest, ANameGivesANewWritableEntityAtItsDefaults) {
  for (Kyn::KynType const* type : entityTypes) {
    SCOPED_TRACE(std::string(type->name().view()));
    Ptr<GenericIf> const made = build(type, list({name("first")}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type(), type);
    // build passes true for read-only, so a false here shows that the flag was not taken over.
    EXPECT_FALSE(made->isReadOnly());
    auto const* const wrapper = dynamic_cast<Kyn::GenericIfEntity const*>(made.ptr());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(wrapper->obj(), nullptr);
    EXPECT_EQ(wrapper->obj()->name(), Kyn::Name("first"));
    // The wrapper holds the entity's only reference.
    EXPECT_EQ(wrapper->obj()->references(), 1u);
  }
  Ptr<GenericIf> const config = build(Vorn::Config::_fwkType(), list({name("config")}));
  // The reference cast throws if the wrapper is of another kind, while the step down to Config is
  // unchecked and relies on the descriptor used above. The raw pointer stays valid only as long as
  // config holds the wrapper.
  auto const* const entity =
      static_cast<Vorn::Config const*>(dynamic_cast<Kyn::GenericIfEntity const&>(*config).obj());
  EXPECT_EQ(entity->enabled(), Vorn::platformDefault);
  EXPECT_EQ(entity->portConfig().size(), 0u);
}

TEST(EntityListConstructorTest, EveryCallMakesADistinctEntity) {
  Ptr<GenericIf> const first = build(Vorn::Config::_fwkType(), list({name("same")}));
  Ptr<GenericIf> const second = build(Vorn::Config::_fwkType(), list({name("same")}));
  // Both wrappers are still alive here, so the second entity cannot have reused the address of the
  // first; equal names do not lead to a shared entity.
  EXPECT_NE(dynamic_cast<Kyn::GenericIfEntity const&>(*first).obj(),
            dynamic_cast<Kyn::GenericIfEntity const&>(*second).obj());
}

TEST(EntityListConstructorTest, RefusalsComeInTheirOrder) {
  // A generic value that is neither a list nor a name, so it serves as the wrong argument in both
  // places.
  Ptr<GenericIf> const length = generic(Vorn::QueueLength(3));
  Kyn::KynType const* const config = Vorn::Config::_fwkType();
  expectError<TypeError>([&] { build(config, nullptr); }, "Kyn::GenericIf::List_");
  expectError<TypeError>([&] { build(config, length); }, "Kyn::GenericIf::List_");
  // An empty list is a type error that names the absent parameter, not the list type as for a null
  // list.
  expectError<TypeError>([&] { build(config, list({})); }, "name");
  // The null in first place is reported although the list is also one element too long: the name
  // is checked before the count.
  expectError<TypeError>([&] { build(config, list({nullptr, name("late")})); }, "name");
  // The first argument's own type error comes before the surplus one.
  expectError<TypeError>([&] { build(config, list({length, name("late")})); }, "QueueLength");
  struct Case {
    Kyn::KynType const* type;
    // The error text is the type's unqualified name: Platform, not Hardware::Platform.
    std::string expected;
  };
  Case const cases[] = {
      {Vorn::Config::_fwkType(), "Config"},
      {Vorn::PlatformStatus::_fwkType(), "PlatformStatus"},
      {Vorn::StreamingStatus::_fwkType(), "StreamingStatus"},
      {Vorn::Hardware::Platform::_fwkType(), "Platform"},
      {Vorn::Hardware::Status::_fwkType(), "Status"},
  };
  for (Case const& c : cases) {
    expectError<UnknownArg>([&] { build(c.type, list({name("one"), name("two")})); }, c.expected);
    // A null in the surplus place still counts as an argument and is refused like a second name.
    expectError<UnknownArg>([&] { build(c.type, list({name("one"), nullptr})); }, c.expected);
  }
}

}  // namespace
