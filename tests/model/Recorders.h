// Recording reactors for the model's entities: each handler call is logged as "tag event",
// the keyed ones with their key ("tag portConfig eth1"). Every handler is overridden, also
// those the entities must never call, so a wrong call shows in the log.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Fixture {

using Log = std::vector<std::string>;

// The logging shared by all recorders. The log must outlive the recorder.
template <class Notifiee>
class Recording : public Notifiee {
 public:
  Recording(Log* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  Recording(Recording const&) = delete;
  Recording& operator=(Recording const&) = delete;
  ~Recording() override = default;

  void onNotificationException(Kyn::AttributeId id) override {
    record("exception " + std::to_string(id));
  }
  void onZeroReferences() override { record("zeroReferences"); }

  // Runs after each handler call is logged, with the logged event; may throw.
  std::function<void(std::string const& event)> hook;

 protected:
  void record(std::string const& event) {
    log_->push_back(tag_ + " " + event);
    if (hook) {
      hook(event);
    }
  }
  static std::string text(Kyn::String8 const& key) { return std::string(key.view()); }
  template <class Number>
  static std::string text(Number key) {
    return std::to_string(static_cast<long long>(key));
  }

 private:
  Log* log_;
  std::string tag_;
};

#define FIXTURE_ON(Name, event)                                                                    \
  void on##Name() override { record(event); }
#define FIXTURE_KEYED(Name, Key, event)                                                            \
  void on##Name(Key key) override { record(std::string(event " ") + text(key)); }                  \
  void on##Name##kynImmediate() override { record(event "kynImmediate"); }                         \
  void on##Name() override { record(event "()"); }

class ConfigRecorder : public Recording<Vorn::Config::Notifiee> {
 public:
  using Recording::Recording;
  FIXTURE_KEYED(PortConfig, Kyn::String8, "portConfig")
  FIXTURE_ON(QLenInterval, "qLenInterval")
  FIXTURE_ON(LogInterval, "logInterval")
  FIXTURE_ON(Enabled, "enabled")
  FIXTURE_ON(Streaming, "streaming")
  FIXTURE_ON(StreamingVrf, "streamingVrf")
  FIXTURE_ON(MaxConnections, "maxConnections")
  FIXTURE_ON(GlobalThresholdsConfig, "globalThresholdsConfig")
  FIXTURE_ON(GlobalBufferEnabled, "globalBufferEnabled")
  FIXTURE_ON(GlobalLogInterval, "globalLogInterval")
  FIXTURE_ON(MirroringEnabled, "mirroringEnabled")
  FIXTURE_KEYED(MirrorDestIntf, Kyn::String8, "mirrorDestIntf")
  FIXTURE_ON(ForceNotifying, "forceNotifying")
  FIXTURE_ON(DefaultThresholdsConfig, "defaultThresholdsConfig")
  FIXTURE_ON(PercentageThresholdsConfig, "percentageThresholdsConfig")
  FIXTURE_ON(ServiceAclTypeVrfMap, "serviceAclTypeVrfMap")
};

class PlatformStatusRecorder : public Recording<Vorn::PlatformStatus::Notifiee> {
 public:
  using Recording::Recording;
  FIXTURE_ON(FeatureActivated, "featureActivated")
};

class HardwarePlatformRecorder : public Recording<Vorn::Hardware::Platform::Notifiee> {
 public:
  using Recording::Recording;
  FIXTURE_ON(Runnable, "runnable")
};

class StreamingStatusRecorder : public Recording<Vorn::StreamingStatus::Notifiee> {
 public:
  using Recording::Recording;
  FIXTURE_KEYED(ClientHostnames, unsigned short, "clientHostnames")
  FIXTURE_ON(AclStatusService, "aclStatusService")
};

class HardwareStatusRecorder : public Recording<Vorn::Hardware::Status::Notifiee> {
 public:
  using Recording::Recording;
  FIXTURE_ON(MaxThreshold, "maxThreshold")
  FIXTURE_ON(MinHighThreshold, "minHighThreshold")
  FIXTURE_ON(MinLowThreshold, "minLowThreshold")
  FIXTURE_ON(MinThresholdDifference, "minThresholdDifference")
  FIXTURE_ON(MaxQueueLen, "maxQueueLen")
  FIXTURE_KEYED(MaxQueueLenPerSpeedPrivate, Interface::EthSpeed, "maxQueueLenPerSpeedPrivate")
  FIXTURE_KEYED(MaxQueueLenPerSpeed, Interface::EthSpeed, "maxQueueLenPerSpeed")
  FIXTURE_KEYED(Warning, Kyn::String8, "warning")
  FIXTURE_ON(BytesPerRxmpSegment, "bytesPerRxmpSegment")
  FIXTURE_ON(BytesPerTxmpSegment, "bytesPerTxmpSegment")
  FIXTURE_ON(DefHighThreshold, "defHighThreshold")
  FIXTURE_ON(DefLowThreshold, "defLowThreshold")
  FIXTURE_ON(DefFabricHighThreshold, "defFabricHighThreshold")
  FIXTURE_ON(DefFabricLowThreshold, "defFabricLowThreshold")
  FIXTURE_ON(DefInternalHighThreshold, "defInternalHighThreshold")
  FIXTURE_ON(DefInternalLowThreshold, "defInternalLowThreshold")
  FIXTURE_ON(DefCpuHighThreshold, "defCpuHighThreshold")
  FIXTURE_ON(DefCpuLowThreshold, "defCpuLowThreshold")
  FIXTURE_ON(QueueLenUnit, "queueLenUnit")
  FIXTURE_ON(TotalSegments, "totalSegments")
  FIXTURE_ON(DefGlobalBufHighThreshold, "defGlobalBufHighThreshold")
  FIXTURE_ON(DefGlobalBufLowThreshold, "defGlobalBufLowThreshold")
  FIXTURE_KEYED(VcnMacToSwNameMap, unsigned char, "vcnMacToSwNameMap")
  FIXTURE_ON(Supported, "supported")
  FIXTURE_ON(ForceNotifyingSupported, "forceNotifyingSupported")
  FIXTURE_ON(StreamingSupported, "streamingSupported")
  FIXTURE_ON(LowThresholdSupported, "lowThresholdSupported")
  FIXTURE_ON(CpuPortMonitoringSupported, "cpuPortMonitoringSupported")
  FIXTURE_ON(UpdateIntervalSupported, "updateIntervalSupported")
  FIXTURE_ON(FabricMonitoringSupported, "fabricMonitoringSupported")
  FIXTURE_ON(DropSupported, "dropSupported")
  FIXTURE_ON(TxLatencySupported, "txLatencySupported")
  FIXTURE_ON(GlobalBufferSupported, "globalBufferSupported")
  FIXTURE_ON(MirroringSupported, "mirroringSupported")
  FIXTURE_ON(StatisticsSupported, "statisticsSupported")
  FIXTURE_ON(EthPortSupported, "ethPortSupported")
  FIXTURE_ON(CpuPortSupported, "cpuPortSupported")
  FIXTURE_ON(VornEnabledByDefault, "vornEnabledByDefault")
  FIXTURE_ON(Initialized, "initialized")
};

#undef FIXTURE_ON
#undef FIXTURE_KEYED

// Registers the recorder with the entity as the library's own reactors do; a weak one
// holds no reference, so the entity ends with the test's last pointer.
inline void attach(Kyn::Entity::NotifieeConst& reactor, Kyn::Entity const& entity,
                   bool weak = true) {
  reactor.isRegisteredNotifieeIs(true);
  reactor.notifierIs(Kyn::Ptr<Kyn::PtrInterface const>(&entity));
  if (weak) {
    reactor.isWeakReferenceIs(true);
  }
}

// A recorder made and attached to the entity.
template <class Recorder>
Kyn::Ptr<Recorder> recorder(Log* log, std::string tag, Kyn::Entity const& entity) {
  Kyn::Ptr<Recorder> made = Kyn::make<Recorder>(log, std::move(tag));
  attach(*made, entity);
  return made;
}

}  // namespace Fixture
