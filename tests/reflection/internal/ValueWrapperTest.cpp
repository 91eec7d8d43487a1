// What only the value wrappers' own classes show: the typed value that a wrapper holds, and
// the overloads that a value descriptor keeps.
#include <OstraVorn/reflection/ValueWrappers.h>
#include <OstraVorn/types/ValueDescriptor.h>

#include <gtest/gtest.h>

#include <tests/reflection/Generic.h>

namespace {

using namespace reflect;  // NOLINT(google-build-using-namespace)
using Kyn::String8;
using Vorn::PortConfig;
using Vorn::QueueLength;

// A literal is text for no descriptor, though each overrides some of its overloads.
template <class D>
concept WrapsLiteral = requires(D const& type) { type.genericIf("0", true); };
static_assert(!WrapsLiteral<Vorn::ValueDescriptor<QueueLength>>);

TEST(ValueWrapperTest, AWrapperIsADetachedCopy) {
  PortConfig port("eth1");
  Ptr<GenericIf> const wrapper = generic(port);
  port.disabledIs(true);
  EXPECT_FALSE(native<bool>(*op(*wrapper, 7, Op::read)));

  op(*wrapper, 7, Op::write, nullptr, generic(true));
  auto& typed = static_cast<PortConfig::GenericIf_&>(*wrapper);
  EXPECT_TRUE(typed.val().disabled());
  typed.valIs(PortConfig("eth2"));
  EXPECT_EQ(native<PortConfig>(*wrapper).name(), String8("eth2"));
}

}  // namespace
