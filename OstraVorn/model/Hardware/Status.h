// What the device's hardware offers the feature.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/QueueLenUnit.h>
#include <OstraVorn/model/QueueLength.h>
#include <OstraVorn/model/Warning.h>
#include <OstraVorn/platform/types/EthSpeed.h>

#include <cstdint>

namespace Vorn::Hardware {

// clang-format off
// The view reads a missing or zero entry of the private map as maxQueueLen; writes and
// removals through it go to the private map. Neither the view nor the constant is stored.
//  kind        id   name                        Name                        type               key                  default
#define VORN_HARDWARE_STATUS_ATTRIBUTES(ROW)                                                                                                           \
  ROW(Plain,      258, maxThreshold,               MaxThreshold,               Vorn::QueueLength, void,                Vorn::QueueLength(1000000))        \
  ROW(Plain,      259, minHighThreshold,           MinHighThreshold,           Vorn::QueueLength, void,                Vorn::QueueLength(2))              \
  ROW(Plain,      260, minLowThreshold,            MinLowThreshold,            Vorn::QueueLength, void,                Vorn::QueueLength(1))              \
  ROW(Plain,      261, minThresholdDifference,     MinThresholdDifference,     Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      262, maxQueueLen,                MaxQueueLen,                Vorn::QueueLength, void,                Vorn::QueueLength(1000000))        \
  ROW(Map,        263, maxQueueLenPerSpeedPrivate, MaxQueueLenPerSpeedPrivate, Vorn::QueueLength, Interface::EthSpeed, Vorn::QueueLength())              \
  ROW(View,       264, maxQueueLenPerSpeed,        MaxQueueLenPerSpeed,        Vorn::QueueLength, Interface::EthSpeed, (MaxQueueLenPerSpeedPrivate, MaxQueueLen)) \
  ROW(Collection, 265, warning,                    Warning,                    Vorn::Warning,     Kyn::String8,        Vorn::Warning())                   \
  ROW(Plain,      266, bytesPerRxmpSegment,        BytesPerRxmpSegment,        std::uint16_t,     void,                512)                               \
  ROW(Plain,      267, bytesPerTxmpSegment,        BytesPerTxmpSegment,        std::uint16_t,     void,                512)                               \
  ROW(Plain,      268, defHighThreshold,           DefHighThreshold,           Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      269, defLowThreshold,            DefLowThreshold,            Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      270, defFabricHighThreshold,     DefFabricHighThreshold,     Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      271, defFabricLowThreshold,      DefFabricLowThreshold,      Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      272, defInternalHighThreshold,   DefInternalHighThreshold,   Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      273, defInternalLowThreshold,    DefInternalLowThreshold,    Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      274, defCpuHighThreshold,        DefCpuHighThreshold,        Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Plain,      275, defCpuLowThreshold,         DefCpuLowThreshold,         Vorn::QueueLength, void,                Vorn::QueueLength(0))              \
  ROW(Constant,   276, defaultQlenUpdateInterval,  DefaultQlenUpdateInterval,  double,            void,                5.0)                               \
  ROW(Plain,      277, queueLenUnit,               QueueLenUnit,               Vorn::QueueLenUnit, void,               Vorn::queueLenUnitSegments)        \
  ROW(Plain,      278, totalSegments,              TotalSegments,              Vorn::QueueLength, void,                Vorn::QueueLength(1000000))        \
  ROW(Plain,      279, defGlobalBufHighThreshold,  DefGlobalBufHighThreshold,  Vorn::QueueLength, void,                Vorn::QueueLength(512))            \
  ROW(Plain,      280, defGlobalBufLowThreshold,   DefGlobalBufLowThreshold,   Vorn::QueueLength, void,                Vorn::QueueLength(256))            \
  ROW(Map,        281, vcnMacToSwNameMap,          VcnMacToSwNameMap,          Kyn::String8,      std::uint8_t,        Kyn::String8())                    \
  ROW(Plain,      282, supported,                  Supported,                  bool,              void,                false)                             \
  ROW(Plain,      283, forceNotifyingSupported,    ForceNotifyingSupported,    bool,              void,                false)                             \
  ROW(Plain,      284, streamingSupported,         StreamingSupported,         bool,              void,                false)                             \
  ROW(Plain,      285, lowThresholdSupported,      LowThresholdSupported,      bool,              void,                false)                             \
  ROW(Plain,      286, cpuPortMonitoringSupported, CpuPortMonitoringSupported, bool,              void,                false)                             \
  ROW(Plain,      287, updateIntervalSupported,    UpdateIntervalSupported,    bool,              void,                false)                             \
  ROW(Plain,      288, fabricMonitoringSupported,  FabricMonitoringSupported,  bool,              void,                false)                             \
  ROW(Plain,      289, dropSupported,              DropSupported,              bool,              void,                false)                             \
  ROW(Plain,      290, txLatencySupported,         TxLatencySupported,         bool,              void,                false)                             \
  ROW(Plain,      291, globalBufferSupported,      GlobalBufferSupported,      bool,              void,                false)                             \
  ROW(Plain,      292, mirroringSupported,         MirroringSupported,         bool,              void,                false)                             \
  ROW(Plain,      293, statisticsSupported,        StatisticsSupported,        bool,              void,                false)                             \
  ROW(Plain,      294, ethPortSupported,           EthPortSupported,           bool,              void,                true)                              \
  ROW(Plain,      295, cpuPortSupported,           CpuPortSupported,           bool,              void,                true)                              \
  ROW(Plain,      296, vornEnabledByDefault,       VornEnabledByDefault,       bool,              void,                false)                             \
  ROW(Plain,      297, initialized,                Initialized,                bool,              void,                false)
// clang-format on

class VORN_EXPORT Status : public Kyn::Entity {
  KYN_ENTITY(Status, VORN_HARDWARE_STATUS_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(Status)
};

}  // namespace Vorn::Hardware
