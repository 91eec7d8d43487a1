// What the queue-length monitoring feature is told to do.
#pragma once

#include <OstraVorn/framework/AttrLogInterface.h>
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/model/DefaultThresholdsConfig.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/model/GlobalThresholdsConfig.h>
#include <OstraVorn/model/PercentageThresholdsConfig.h>
#include <OstraVorn/model/PortConfig.h>
#include <OstraVorn/model/QLenInterval.h>
#include <OstraVorn/model/VornEnabled.h>
#include <OstraVorn/platform/types/ServiceAclTypeVrfMap.h>
#include <OstraVorn/platform/types/VrfName.h>

#include <cstdint>

namespace Vorn {

// clang-format off
// The attributes of Config; see Kyn's EntityAttributes.h for the kinds and columns.
//  kind        id   name                        Name                        type                              key           default
#define VORN_CONFIG_ATTRIBUTES(ROW)                                                                                                                   \
  ROW(Collection, 258, portConfig,                 PortConfig,                 Vorn::PortConfig,                 Kyn::String8, Vorn::PortConfig())            \
  ROW(Plain,      259, qLenInterval,               QLenInterval,               Vorn::QLenInterval,               void,         Vorn::QLenInterval())          \
  ROW(Plain,      260, logInterval,                LogInterval,                double,                           void,         0.0)                           \
  ROW(Plain,      261, enabled,                    Enabled,                    Vorn::VornEnabled,                void,         Vorn::platformDefault)         \
  ROW(Plain,      262, streaming,                  Streaming,                  bool,                             void,         false)                         \
  ROW(Plain,      263, streamingVrf,               StreamingVrf,               L3::VrfName,                      void,         L3::VrfName("default"))        \
  ROW(Plain,      264, maxConnections,             MaxConnections,             std::uint16_t,                    void,         10)                            \
  ROW(Plain,      265, globalThresholdsConfig,     GlobalThresholdsConfig,     Vorn::GlobalThresholdsConfig,     void,         Vorn::GlobalThresholdsConfig()) \
  ROW(Plain,      266, globalBufferEnabled,        GlobalBufferEnabled,        bool,                             void,         true)                          \
  ROW(Plain,      267, globalLogInterval,          GlobalLogInterval,          double,                           void,         0.0)                           \
  ROW(Plain,      268, mirroringEnabled,           MirroringEnabled,           bool,                             void,         false)                         \
  ROW(Map,        269, mirrorDestIntf,             MirrorDestIntf,             bool,                             Kyn::String8, false)                         \
  ROW(Plain,      270, forceNotifying,             ForceNotifying,             bool,                             void,         false)                         \
  ROW(Plain,      271, defaultThresholdsConfig,    DefaultThresholdsConfig,    Vorn::DefaultThresholdsConfig,    void,         Vorn::DefaultThresholdsConfig()) \
  ROW(Plain,      272, percentageThresholdsConfig, PercentageThresholdsConfig, Vorn::PercentageThresholdsConfig, void,         Vorn::PercentageThresholdsConfig()) \
  ROW(Child,      273, serviceAclTypeVrfMap,       ServiceAclTypeVrfMap,       Acl::ServiceAclTypeVrfMap,        void,         nullptr)
// clang-format on

class VORN_EXPORT Config : public Kyn::Entity {
  KYN_ENTITY(Config, VORN_CONFIG_ATTRIBUTES)
  KYN_ATTR_LOG_INTERFACE(Config)
};

}  // namespace Vorn
