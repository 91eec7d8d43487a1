// The wrapper of every entity of the model, each the one entity wrapper.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/reflection/EntityWrapper.h>
#include <OstraVorn/reflection/ValueWrappers.h>

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name classes
#define VORN_ENTITY_WRAPPER(Type)                                                                  \
  extern template class ::Vorn::reflection::EntityWrapper<Vorn::Type>;                             \
  class VORN_INTERNAL Vorn::Type::GenericIf_ final                                                 \
      : public ::Vorn::reflection::EntityWrapper<Vorn::Type> {                                     \
   public:                                                                                         \
    using EntityWrapper::EntityWrapper;                                                            \
  };
// NOLINTEND(bugprone-macro-parentheses)

VORN_ENTITY_WRAPPER(Config)
VORN_ENTITY_WRAPPER(PlatformStatus)
VORN_ENTITY_WRAPPER(StreamingStatus)
VORN_ENTITY_WRAPPER(Hardware::Platform)
VORN_ENTITY_WRAPPER(Hardware::Status)
