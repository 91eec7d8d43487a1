// The wrapper of every value type of the model, each the one wrapper of its kind.
#pragma once

#include <OstraVorn/model/DefaultThresholdsConfig.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/GlobalThresholdsConfig.h>
#include <OstraVorn/model/Percentage.h>
#include <OstraVorn/model/PercentageThresholdsConfig.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/model/QLenInterval.h>
#include <OstraVorn/model/QueueLenUnit.h>
#include <OstraVorn/model/QueueLength.h>
#include <OstraVorn/model/VornEnabled.h>
#include <OstraVorn/model/Warning.h>
#include <OstraVorn/reflection/EnumerationWrapper.h>
#include <OstraVorn/reflection/ValueWrapper.h>

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name classes
#define VORN_VALUE_WRAPPER(Type)                                                                   \
  extern template class ::Vorn::reflection::ValueWrapper<Vorn::Type>;                              \
  class VORN_INTERNAL Vorn::Type::GenericIf_ final                                                 \
      : public ::Vorn::reflection::ValueWrapper<Vorn::Type> {                                      \
   public:                                                                                         \
    using ValueWrapper::ValueWrapper;                                                              \
  };
// An enumeration cannot hold a nested class, so its wrapper stands beside it under a pasted name:
// QueueLenUnit gives Vorn::QueueLenUnit_GenericIf_. That class must already be declared in Vorn,
// because a qualified name can only define what its namespace has declared. It passes itself to
// its base as Self, since the base has no nested name to look up as ValueWrapper does, and
// GenericIf_Is then makes the final class through the inherited constructor. The extern line comes
// before the class because deriving from the base instantiates it. A new enumeration needs a line
// below and a matching instantiation in the source file.
#define VORN_ENUMERATION_WRAPPER(Type)                                                             \
  extern template class ::Vorn::reflection::EnumerationWrapper<Vorn::Type,                         \
                                                               Vorn::Type##_GenericIf_>;           \
  class VORN_INTERNAL Vorn::Type##_GenericIf_ final                                                \
      : public ::Vorn::reflection::EnumerationWrapper<Vorn::Type, Vorn::Type##_GenericIf_> {       \
   public:                                                                                         \
    using EnumerationWrapper::EnumerationWrapper;                                                  \
  };
// NOLINTEND(bugprone-macro-parentheses)

VORN_VALUE_WRAPPER(QueueLength)
VORN_VALUE_WRAPPER(Percentage)
VORN_VALUE_WRAPPER(QLenInterval)
VORN_VALUE_WRAPPER(PortConfig)
VORN_VALUE_WRAPPER(GlobalThresholdsConfig)
VORN_VALUE_WRAPPER(DefaultThresholdsConfig)
VORN_VALUE_WRAPPER(PercentageThresholdsConfig)
VORN_VALUE_WRAPPER(Warning)
VORN_ENUMERATION_WRAPPER(QueueLenUnit)
VORN_ENUMERATION_WRAPPER(VornEnabled)
