// Type descriptors and their accessors: one immortal descriptor per type, of its own
// class, with its short name and base, recorded under its qualified name, handed out
// unchanged by every request and answered by the type's values and entities.
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/DefaultThresholdsConfig.h>
#include <OstraVorn/model/GlobalThresholdsConfig.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/Percentage.h>
#include <OstraVorn/model/PercentageThresholdsConfig.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/model/QLenInterval.h>
#include <OstraVorn/model/QueueLenUnit.h>
#include <OstraVorn/model/QueueLength.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/model/VornEnabled.h>
#include <OstraVorn/model/Warning.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

using Kyn::KynType;

// The answers one type's descriptor must give. The names are literals rather than values asked of
// the descriptor, so a wrong answer cannot agree with itself.
struct Row {
  // A plain function pointer, which takes both the static member accessor of a class and the free
  // accessor of an enumeration, since an enumeration can have no members.
  KynType* (*accessor)();
  char const* qualifiedName;
  char const* shortName;
  // Compared with the demangled dynamic type. A class nests its descriptor class as
  // "Vorn::Config::_Type", while an enumeration has it beside itself as
  // "Vorn::QueueLenUnit__Type".
  char const* descriptorClass;
  // Taken with sizeof in each row, so it follows the build's own layout and needs no edit when a
  // field is added to the type.
  std::size_t size;
  // Decides the expected base: the descriptor of Kyn::Entity when true, null when false.
  bool entity;
};

// The test below sees just the types listed here, so a new type goes unchecked until it has a row.
Row const rows[] = {
    {&Vorn::Hardware::Platform::_fwkType, "Vorn::Hardware::Platform", "Platform",
     "Vorn::Hardware::Platform::_Type", sizeof(Vorn::Hardware::Platform), true},
    {&Vorn::Hardware::Status::_fwkType, "Vorn::Hardware::Status", "Status",
     "Vorn::Hardware::Status::_Type", sizeof(Vorn::Hardware::Status), true},
    {&Vorn::Config::_fwkType, "Vorn::Config", "Config", "Vorn::Config::_Type", sizeof(Vorn::Config),
     true},
    {&Vorn::PlatformStatus::_fwkType, "Vorn::PlatformStatus", "PlatformStatus",
     "Vorn::PlatformStatus::_Type", sizeof(Vorn::PlatformStatus), true},
    {&Vorn::StreamingStatus::_fwkType, "Vorn::StreamingStatus", "StreamingStatus",
     "Vorn::StreamingStatus::_Type", sizeof(Vorn::StreamingStatus), true},
    {&Vorn::_fwkType_QueueLenUnit, "Vorn::QueueLenUnit", "QueueLenUnit", "Vorn::QueueLenUnit__Type",
     sizeof(Vorn::QueueLenUnit), false},
    {&Vorn::_fwkType_VornEnabled, "Vorn::VornEnabled", "VornEnabled", "Vorn::VornEnabled__Type",
     sizeof(Vorn::VornEnabled), false},
    {&Vorn::QueueLength::_fwkType, "Vorn::QueueLength", "QueueLength", "Vorn::QueueLength::_Type",
     sizeof(Vorn::QueueLength), false},
    {&Vorn::Percentage::_fwkType, "Vorn::Percentage", "Percentage", "Vorn::Percentage::_Type",
     sizeof(Vorn::Percentage), false},
    {&Vorn::QLenInterval::_fwkType, "Vorn::QLenInterval", "QLenInterval",
     "Vorn::QLenInterval::_Type", sizeof(Vorn::QLenInterval), false},
    {&Vorn::PortConfig::_fwkType, "Vorn::PortConfig", "PortConfig", "Vorn::PortConfig::_Type",
     sizeof(Vorn::PortConfig), false},
    {&Vorn::GlobalThresholdsConfig::_fwkType, "Vorn::GlobalThresholdsConfig",
     "GlobalThresholdsConfig", "Vorn::GlobalThresholdsConfig::_Type",
     sizeof(Vorn::GlobalThresholdsConfig), false},
    {&Vorn::DefaultThresholdsConfig::_fwkType, "Vorn::DefaultThresholdsConfig",
     "DefaultThresholdsConfig", "Vorn::DefaultThresholdsConfig::_Type",
     sizeof(Vorn::DefaultThresholdsConfig), false},
    {&Vorn::PercentageThresholdsConfig::_fwkType, "Vorn::PercentageThresholdsConfig",
     "PercentageThresholdsConfig", "Vorn::PercentageThresholdsConfig::_Type",
     sizeof(Vorn::PercentageThresholdsConfig), false},
    {&Vorn::Warning::_fwkType, "Vorn::Warning", "Warning", "Vorn::Warning::_Type",
     sizeof(Vorn::Warning), false},
};

// Gives the readable class name, which is what the rows hold, since type_info names are mangled
// under this ABI.
std::string demangled(std::type_info const& type) {
  int status = 0;
  // The demangler allocates its result with malloc, so it has to be released with free and not
  // with delete.
  std::unique_ptr<char, decltype(&std::free)> const name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // On failure the demangler returns null, and a string built from null is undefined behaviour.
  // The mangled name is used instead, which makes the comparison fail with something to read. The
  // string copies the characters before the buffer is freed.
  return status == 0 ? name.get() : type.name();
}

TEST(DescriptorTest, EveryRequestHandsOutTheOneDescriptorOfItsType) {
  for (Row const& row : rows) {
    SCOPED_TRACE(row.qualifiedName);
    KynType* const descriptor = row.accessor();
    // Fatal, unlike the checks below, because the following lines dereference the pointer. It ends
    // the whole test, so the rows after this one are not visited.
    ASSERT_NE(descriptor, nullptr);
    // Read after the first request, so the later comparisons measure what a further request and a
    // dropped smart pointer change, not the cost of creating the descriptor.
    std::uint32_t const references = descriptor->references();
    EXPECT_GE(references, 1u);
    EXPECT_EQ(row.accessor(), descriptor);
    EXPECT_EQ(descriptor->references(), references);  // a request takes no reference
    { Kyn::Ptr<KynType> const held(descriptor); }
    // The smart pointer in the block above took a reference and gave it back at the closing brace.
    // A count that differs here means the pair was unbalanced.
    EXPECT_EQ(descriptor->references(), references);

    // The dereference makes typeid look at the object's dynamic type; typeid of the pointer itself
    // would name KynType* for every row.
    EXPECT_EQ(demangled(typeid(*descriptor)), row.descriptorClass);
    EXPECT_EQ(descriptor->name().view(), row.shortName);
    EXPECT_EQ(descriptor->baseType(), row.entity ? Kyn::Entity::_fwkType() : nullptr);
    EXPECT_EQ(descriptor->scope(), nullptr);
    EXPECT_EQ(descriptor->size(), row.size);
    // The registry finds a type by its full name and not by its short one: "Vorn::Config" yields
    // the descriptor, "Config" yields null.
    EXPECT_EQ(KynType::typeNode(Kyn::Name(row.qualifiedName)), descriptor);
    EXPECT_EQ(KynType::typeNode(Kyn::Name(row.shortName)), nullptr);
    EXPECT_EQ(descriptor->qualifiedName().view(), row.qualifiedName);
  }
}

TEST(DescriptorTest, ValuesAndEntitiesAnswerTheirTypesDescriptor) {
  EXPECT_EQ(Vorn::QueueLength().fwkType(), Vorn::QueueLength::_fwkType());
  EXPECT_EQ(Vorn::QLenInterval().fwkType(), Vorn::QLenInterval::_fwkType());
  EXPECT_EQ(Vorn::PortConfig().fwkType(), Vorn::PortConfig::_fwkType());
  EXPECT_EQ(Vorn::Warning().fwkType(), Vorn::Warning::_fwkType());
  // An enumeration value has no member to ask, so a free function is chosen by the pointer's type.
  // The null pointer carries that type and no value.
  EXPECT_EQ(kynTypeOf(static_cast<Vorn::VornEnabled const*>(nullptr)),
            Vorn::_fwkType_VornEnabled());
  EXPECT_EQ(kynTypeOf(static_cast<Vorn::QueueLenUnit const*>(nullptr)),
            Vorn::_fwkType_QueueLenUnit());

  // Held through the base type, so the right answer has to come from the object itself and not
  // from the static type of the pointer.
  Kyn::Ptr<Kyn::Entity> const entities[] = {
      Kyn::make<Vorn::Config>("c"), Kyn::make<Vorn::PlatformStatus>("p"),
      Kyn::make<Vorn::StreamingStatus>("s"), Kyn::make<Vorn::Hardware::Platform>("hp"),
      Kyn::make<Vorn::Hardware::Status>("hs")};
  // Paired with the entities by position, so both arrays must keep the same order and length:
  // index 3 is "hp" and Vorn::Hardware::Platform in both.
  KynType* (*const accessors[])() = {
      &Vorn::Config::_fwkType, &Vorn::PlatformStatus::_fwkType, &Vorn::StreamingStatus::_fwkType,
      &Vorn::Hardware::Platform::_fwkType, &Vorn::Hardware::Status::_fwkType};
  for (std::size_t at = 0; at < std::size(entities); ++at) {
    EXPECT_EQ(entities[at]->fwkType(), accessors[at]()) << entities[at]->name().view();
  }
}

}  // namespace
