// A fixed recording of log bytes: a publishing end writes exactly these bytes for the same
// entities, and a receiving end reads them into equal copies. Every build runs it, the 32-bit
// one included, so the log reads and writes alike on every word size. The recording is
// kept fixed on purpose, so that every change of the bytes shows; replication_record
// writes it anew when a change is meant.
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
#include <tests/replication/Recorded.h>
#include <tests/replication/Recording.h>
#include <vector>

namespace {

using Kyn::Peer;
using Kyn::Ptr;
using Kyn::String8;

using ReplicationTest::published;

// What to do when the bytes differ on purpose.
constexpr char const* renew =
    "The log's bytes changed. If that is meant (a new attribute or record field, a new byte "
    "form), write the recording anew from a 64-bit build with\n"
    "    replication_record tests/replication/Recording.h\n"
    "(the program is built beside the tests), and review its difference; if it is not, the "
    "change breaks every peer that reads these bytes.";

TEST(RecordingTest, APublishingEndWritesTheRecording) {
  std::vector<std::byte> const bytes = published();
  EXPECT_EQ(LogTest::hexOf(bytes), LogTest::hexOf(LogTest::hex(ReplicationTest::recording)))
      << renew;
}

TEST(RecordingTest, AReceivingEndReadsTheRecordingIntoEqualCopies) {
  Peer peer("publisher");
  // A refusal here, such as a short payload, means the recording is older than the tables.
  ASSERT_NO_THROW(peer.received(LogTest::hex(ReplicationTest::recording))) << renew;
  EXPECT_TRUE(peer.pending().empty());

  auto const copy =
      Kyn::Ptr<Vorn::Config>(dynamic_cast<Vorn::Config*>(peer.entity(Kyn::Name("config")).ptr()));
  ASSERT_TRUE(copy);
  Ptr<Vorn::Config> const original = ReplicationTest::recordedConfig();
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
