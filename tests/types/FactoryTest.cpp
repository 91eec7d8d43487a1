// The entity factories and the entity descriptors' newEntity by name: a new entity of
// the type's class with that name, untouched, held by the returned pointer alone.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/KynType.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "OstraVorn/types/Factories.h"

namespace {

using Kyn::KynType;
using Kyn::Name;
using Kyn::Ptr;

// One entity type as the tests see it: the name its descriptor is looked up by, the two ways to
// reach its type node, and the class a new entity must have. Holding a type_info by reference is
// sound because typeid objects live until the program ends.
struct Row {
  char const* type;
  // The std::function converts each factory's result to the base pointer, so factories for
  // different classes fit in one table.
  std::function<Ptr<Kyn::Entity>(Name)> factory;
  KynType* (*accessor)();
  std::type_info const& entityClass;
};

Row const rows[] = {
    {"Vorn::Config", &Vorn::configFactory, &Vorn::Config::_fwkType, typeid(Vorn::Config)},
    {"Vorn::PlatformStatus", &Vorn::platformStatusFactory, &Vorn::PlatformStatus::_fwkType,
     typeid(Vorn::PlatformStatus)},
    {"Vorn::StreamingStatus", &Vorn::streamingStatusFactory, &Vorn::StreamingStatus::_fwkType,
     typeid(Vorn::StreamingStatus)},
    {"Vorn::Hardware::Platform", &Vorn::Hardware::platformFactory,
     &Vorn::Hardware::Platform::_fwkType, typeid(Vorn::Hardware::Platform)},
    {"Vorn::Hardware::Status", &Vorn::Hardware::statusFactory, &Vorn::Hardware::Status::_fwkType,
     typeid(Vorn::Hardware::Status)},
};

// Names are passed on unchanged, whatever they hold.
Name const names[] = {Name("port-1"), Name(""), Name(std::string(300, 'x')),
                      Name(std::string_view("a\0b", 3))};

void expectNew(Row const& row, Ptr<Kyn::Entity> const& entity, Name const& name) {
  // A failed ASSERT leaves only this helper, before the dereference below; the caller's loop goes
  // on with the next name.
  ASSERT_TRUE(entity);
  // typeid on this reference gives the dynamic class, so an entity made as a bare base object
  // would not match the row.
  Kyn::Entity const& made = *entity;
  EXPECT_EQ(typeid(made), row.entityClass);
  EXPECT_EQ(entity->name(), name);
  // The count of one depends on the pointer being passed by reference: a copy taken as a parameter
  // would itself raise it to two.
  EXPECT_EQ(entity->references(), 1u);
  EXPECT_EQ(entity->fwkType(), row.accessor());
  EXPECT_EQ(entity->parent(), nullptr);
}

TEST(FactoryTest, FactoryMakesANewEntityHeldByItsPointerAlone) {
  for (Row const& row : rows) {
    SCOPED_TRACE(row.type);
    for (Name const& name : names) {
      // The returned temporary lives until this call ends and is then dropped, so nothing here
      // keeps an entity alive for the next name.
      expectNew(row, row.factory(name), name);
    }
    // Both entities are held at once, so the second cannot match the first merely by reusing freed
    // storage. Asking twice for one name must give two entities, not a shared one.
    Ptr<Kyn::Entity> const first = row.factory(Name("twin"));
    Ptr<Kyn::Entity> const second = row.factory(Name("twin"));
    EXPECT_NE(first, second);
  }
}

TEST(FactoryTest, DescriptorMakesAnEntityOfItsClassByName) {
  for (Row const& row : rows) {
    SCOPED_TRACE(row.type);
    KynType const* const descriptor = KynType::typeNode(Name(row.type));
    // This assertion stands in the test body, so a wrong descriptor ends the whole test, later
    // rows included, before it is used.
    ASSERT_EQ(descriptor, row.accessor());
    for (Name const& name : names) {
      expectNew(row, descriptor->newEntity(name), name);
    }
    EXPECT_NE(descriptor->newEntity(Name("twin")), descriptor->newEntity(Name("twin")));
  }
}

TEST(FactoryTest, NewConfigHasEveryAttributeAtItsDefault) {
  Ptr<Vorn::Config> const config = Vorn::configFactory(Name("c"));
  EXPECT_EQ(config->portConfig().size(), 0u);
  // The default lies inside the 80 to 10000000 that the QLenInterval reader accepts.
  EXPECT_EQ(config->qLenInterval().value(), 5000000u);
  EXPECT_EQ(config->logInterval(), 0.0);
  EXPECT_EQ(config->enabled(), Vorn::platformDefault);
  EXPECT_FALSE(config->streaming());
  EXPECT_EQ(config->streamingVrf(), L3::VrfName("default"));
  EXPECT_EQ(config->maxConnections(), 10);
  EXPECT_EQ(config->globalThresholdsConfig(), Vorn::GlobalThresholdsConfig());
  EXPECT_TRUE(config->globalBufferEnabled());
  EXPECT_EQ(config->globalLogInterval(), 0.0);
  EXPECT_FALSE(config->mirroringEnabled());
  EXPECT_EQ(config->mirrorDestIntf().size(), 0u);
  EXPECT_FALSE(config->forceNotifying());
  EXPECT_EQ(config->defaultThresholdsConfig(), Vorn::DefaultThresholdsConfig());
  EXPECT_EQ(config->percentageThresholdsConfig(), Vorn::PercentageThresholdsConfig());
  EXPECT_EQ(config->serviceAclTypeVrfMap(), nullptr);
}

// These ten types and the five in the rows table are the fifteen of the library. A value type has
// a descriptor under its name too, but that descriptor refuses newEntity with a range error.
TEST(FactoryTest, ValueTypesMakeNoEntities) {
  for (char const* type : {"Vorn::QueueLenUnit", "Vorn::QueueLength", "Vorn::Percentage",
                           "Vorn::PortConfig", "Vorn::GlobalThresholdsConfig",
                           "Vorn::DefaultThresholdsConfig", "Vorn::PercentageThresholdsConfig",
                           "Vorn::Warning", "Vorn::QLenInterval", "Vorn::VornEnabled"}) {
    KynType const* const descriptor = KynType::typeNode(Name(type));
    ASSERT_NE(descriptor, nullptr) << type;
    EXPECT_THROW(descriptor->newEntity(Name("v")), Kyn::RangeException) << type;
  }
}

}  // namespace
