// The fifteen types of the model, with their qualified names.
//
//   ROW(kind, namespace, type)     kind: Enumeration, Value or Entity
//
// Declaration order: the schema declares the types of Vorn, then those of Vorn::Hardware.
// The library loads them with Vorn::Hardware first.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

// Each row is only a call of ROW, with nothing between rows, so the macro passed in must supply
// its own comma or semicolon. The kind is pasted onto macro names in the descriptor and reader
// sources, so a row of another kind needs a matching macro in both. Reordering the rows changes
// the order of declaration.
#define VORN_MODEL_TYPES_OF_VORN(ROW)                                                              \
  ROW(Enumeration, Vorn, QueueLenUnit)                                                             \
  ROW(Value, Vorn, QueueLength)                                                                    \
  ROW(Value, Vorn, Percentage)                                                                     \
  ROW(Value, Vorn, PortConfig)                                                                     \
  ROW(Value, Vorn, GlobalThresholdsConfig)                                                         \
  ROW(Value, Vorn, DefaultThresholdsConfig)                                                        \
  ROW(Value, Vorn, PercentageThresholdsConfig)                                                     \
  ROW(Value, Vorn, Warning)                                                                        \
  ROW(Value, Vorn, QLenInterval)                                                                   \
  ROW(Enumeration, Vorn, VornEnabled)                                                              \
  ROW(Entity, Vorn, Config)                                                                        \
  ROW(Entity, Vorn, PlatformStatus)                                                                \
  ROW(Entity, Vorn, StreamingStatus)

// A list of its own, because the declaration opens a namespace between the two lists and the load
// order swaps them. The namespace is written in full, since rows are also expanded at global scope
// and turned into text.
#define VORN_MODEL_TYPES_OF_HARDWARE(ROW)                                                          \
  ROW(Entity, Vorn::Hardware, Platform)                                                            \
  ROW(Entity, Vorn::Hardware, Status)

#define VORN_MODEL_TYPES(ROW)                                                                      \
  VORN_MODEL_TYPES_OF_VORN(ROW)                                                                    \
  VORN_MODEL_TYPES_OF_HARDWARE(ROW)

// Platform comes first and StreamingStatus last. The manifest walks this order backwards, so there
// StreamingStatus leads and Platform ends the section.
#define VORN_MODEL_TYPES_IN_LOAD_ORDER(ROW)                                                        \
  VORN_MODEL_TYPES_OF_HARDWARE(ROW)                                                                \
  VORN_MODEL_TYPES_OF_VORN(ROW)

// Adjacent literals join: Vorn::Hardware and Status become the single text
// "Vorn::Hardware::Status". The closing comma turns each row into one element of an array
// initialiser.
#define VORN_QUALIFIED_NAME(kind, space, type) #space "::" #type,

#include <string_view>

namespace Vorn {

// The qualified name of a model type, "Vorn::Hardware::Status" and so on.
template <class T>
VORN_INTERNAL inline constexpr std::string_view qualifiedNameOf = {};

// Reading the name of a type without a row still compiles, since the primary template answers for
// it.
#define VORN_QUALIFIED_NAME_OF(kind, space, type)                                                  \
  template <>                                                                                      \
  VORN_INTERNAL inline constexpr std::string_view qualifiedNameOf<space::type> =                   \
      #space "::" #type;
VORN_MODEL_TYPES(VORN_QUALIFIED_NAME_OF)
#undef VORN_QUALIFIED_NAME_OF

}  // namespace Vorn
