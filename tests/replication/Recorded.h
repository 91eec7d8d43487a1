// The entities of the fixed recording and the publishing end that writes them: the recording
// test compares its bytes with Recording.h, and replication_record writes Recording.h anew
// from them.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Peer.h>

#include <cstddef>
#include <span>
#include <vector>

namespace ReplicationTest {

inline Kyn::Ptr<Vorn::Config> recordedConfig() {
  using Kyn::String8;
  Kyn::Ptr<Vorn::Config> const made = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  made->portConfigIs(Vorn::PortConfig(String8("Ethernet12/34")));
  Vorn::PortConfig port(String8("Ethernet3/1"));
  port.highThresholdIs(Vorn::QueueLength(4000));
  port.lowThresholdIs(Vorn::QueueLength(1000));
  made->portConfigIs(port);
  made->qLenIntervalIs(Vorn::QLenInterval(250000));
  made->logIntervalIs(0.5);
  made->enabledIs(Vorn::enabledByCli);
  made->streamingVrfIs(L3::VrfName("mgmt"));
  made->maxConnectionsIs(12);
  made->mirrorDestIntfIs(String8("Ethernet1"), true);
  made->serviceAclTypeVrfMapIs(Kyn::Name("acl"));
  return made;
}

inline Kyn::Ptr<Vorn::StreamingStatus> recordedStreaming() {
  Kyn::Ptr<Vorn::StreamingStatus> const made =
      Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streamingStatus"));
  made->clientHostnamesIs(7, Kyn::String8("collector.example"));
  made->clientHostnamesIs(0, Kyn::String8());
  return made;
}

// Everything a publishing end writes for the two entities, introduced and sent whole.
inline std::vector<std::byte> published() {
  Kyn::Peer peer("receiver");
  peer.publish(recordedConfig());
  peer.publish(recordedStreaming());
  std::vector<std::byte> bytes;
  for (std::span<std::byte const> pending = peer.pending(); !pending.empty();
       pending = peer.pending()) {
    bytes.insert(bytes.end(), pending.begin(), pending.end());
    peer.sent(pending.size());
  }
  return bytes;
}

}  // namespace ReplicationTest
