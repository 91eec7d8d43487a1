// A fixed recording of log bytes: a publishing end writes exactly these bytes for the same
// entities, and a receiving end reads them into equal copies. Every build runs it, the 32-bit
// one included, so the log reads and writes alike on every word size.
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Peer.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <tests/log/LogBytes.h>
#include <tests/replication/Recording.h>
#include <vector>

namespace {

using Kyn::Peer;
using Kyn::Ptr;
using Kyn::String8;

Ptr<Vorn::Config> config() {
  Ptr<Vorn::Config> const made = Kyn::make<Vorn::Config>(Kyn::Name("config"));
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

Ptr<Vorn::StreamingStatus> streaming() {
  Ptr<Vorn::StreamingStatus> const made =
      Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streamingStatus"));
  made->clientHostnamesIs(7, String8("collector.example"));
  made->clientHostnamesIs(0, String8());
  return made;
}

std::vector<std::byte> published() {
  Peer peer("receiver");
  peer.publish(config());
  peer.publish(streaming());
  std::vector<std::byte> bytes;
  for (std::span<std::byte const> pending = peer.pending(); !pending.empty();
       pending = peer.pending()) {
    bytes.insert(bytes.end(), pending.begin(), pending.end());
    peer.sent(pending.size());
  }
  return bytes;
}

TEST(RecordingTest, APublishingEndWritesTheRecording) {
  std::vector<std::byte> const bytes = published();
  EXPECT_EQ(bytes, LogTest::hex(ReplicationTest::recording));
}

TEST(RecordingTest, AReceivingEndReadsTheRecordingIntoEqualCopies) {
  Peer peer("publisher");
  peer.received(LogTest::hex(ReplicationTest::recording));
  EXPECT_TRUE(peer.pending().empty());

  auto const copy =
      Kyn::Ptr<Vorn::Config>(dynamic_cast<Vorn::Config*>(peer.entity(Kyn::Name("config")).ptr()));
  ASSERT_TRUE(copy);
  Ptr<Vorn::Config> const original = config();
  EXPECT_EQ(copy->portConfig().size(), 2u);
  EXPECT_EQ(copy->portConfig(String8("Ethernet3/1")), original->portConfig(String8("Ethernet3/1")));
  EXPECT_EQ(copy->qLenInterval().value(), 250000u);
  EXPECT_EQ(copy->logInterval(), 0.5);
  EXPECT_EQ(copy->enabled(), Vorn::enabledByCli);
  EXPECT_EQ(copy->streamingVrf(), L3::VrfName("mgmt"));
  EXPECT_EQ(copy->maxConnections(), 12);
  EXPECT_TRUE(copy->mirrorDestIntf(String8("Ethernet1")));
  ASSERT_TRUE(copy->serviceAclTypeVrfMap());
  EXPECT_EQ(copy->serviceAclTypeVrfMap()->name(), Kyn::Name("acl"));

  auto const status = Kyn::Ptr<Vorn::StreamingStatus>(
      dynamic_cast<Vorn::StreamingStatus*>(peer.entity(Kyn::Name("streamingStatus")).ptr()));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->clientHostnames(7), String8("collector.example"));
  EXPECT_EQ(status->clientHostnames().size(), 2u);
}

}  // namespace
