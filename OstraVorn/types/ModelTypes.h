// The fifteen types of the model, with their qualified names.
//
//   ROW(namespace, type)
//
// Declaration order: the schema declares the types of Vorn, then those of Vorn::Hardware.
// The library loads them with Vorn::Hardware first.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

#define VORN_MODEL_TYPES_OF_VORN(ROW)                                                              \
  ROW(Vorn, QueueLenUnit)                                                                          \
  ROW(Vorn, QueueLength)                                                                           \
  ROW(Vorn, Percentage)                                                                            \
  ROW(Vorn, PortConfig)                                                                            \
  ROW(Vorn, GlobalThresholdsConfig)                                                                \
  ROW(Vorn, DefaultThresholdsConfig)                                                               \
  ROW(Vorn, PercentageThresholdsConfig)                                                            \
  ROW(Vorn, Warning)                                                                               \
  ROW(Vorn, QLenInterval)                                                                          \
  ROW(Vorn, VornEnabled)                                                                           \
  ROW(Vorn, Config)                                                                                \
  ROW(Vorn, PlatformStatus)                                                                        \
  ROW(Vorn, StreamingStatus)

#define VORN_MODEL_TYPES_OF_HARDWARE(ROW)                                                          \
  ROW(Vorn::Hardware, Platform)                                                                    \
  ROW(Vorn::Hardware, Status)

#define VORN_MODEL_TYPES(ROW)                                                                      \
  VORN_MODEL_TYPES_OF_VORN(ROW)                                                                    \
  VORN_MODEL_TYPES_OF_HARDWARE(ROW)

#define VORN_MODEL_TYPES_IN_LOAD_ORDER(ROW)                                                        \
  VORN_MODEL_TYPES_OF_HARDWARE(ROW)                                                                \
  VORN_MODEL_TYPES_OF_VORN(ROW)

#define VORN_QUALIFIED_NAME(space, type) #space "::" #type,
