// The string maps on the log, whose values travel in pieces: the first piece of a long value
// at once and the rest from the flow-out record, each piece under the output's size limit for its
// key width; the resend going on with a half-sent string first and holding the end marker back for
// it; a change of a half-sent member, which the flush aborts and starts again; and its removal,
// which reaches the other end as a removal.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tests/log/Allocations.h>
#include <tests/replication/Fixture.h>

namespace {

using Kyn::make;
using Kyn::Ptr;
using Kyn::String8;
using Kyn::NboAttrLog::FlowBox;
using Kyn::NboAttrLog::FlowOut;
using Kyn::NboAttrLog::In;
using ReplTest::Log;
using ReplTest::Texts;
using Anchor = Kyn::Entity::KynNboAttrLogSa::HandlingScheduledFlowOutAnchor;

// What differs between the two maps: the entity, the id, the key's width and so the sizes.
struct ClientHostnames {
  using Entity = Vorn::StreamingStatus;
  using Adapter = Entity::KynNboAttrLogSa;
  using FlowRecord = Adapter::FlowOut;
  using Key = std::uint16_t;
  static constexpr Kyn::AttributeId id = 258;
  static constexpr std::uint32_t pieceLimit = 32737;
  static constexpr char const* keyItem = "u16";

  static void set(Entity& entity, Key key, String8 const& value) {
    entity.clientHostnamesIs(key, value);
  }
  static void del(Entity& entity, Key key) { entity.clientHostnamesDel(key); }
  static void skipKey(In& in) { in.nextU16(); }
  static bool write(Adapter& adapter, Key key, String8 const& value, bool deleted) {
    return adapter.kynHandleClientHostnamesSerializeSing(key, value, deleted);
  }
  static bool resend(Adapter& adapter) { return adapter.kynHandleClientHostnamesSerializeColl(); }
  static bool dirtyDel(FlowRecord& flow, Key key) { return flow.kynIsClientHostnamesDirtyDel(key); }
  static bool synced(FlowRecord& flow) { return (flow.kynDirtyBitSet0().word(0) & (1u << 1)) != 0; }
};

struct VcnMacToSwNameMap {
  using Entity = Vorn::Hardware::Status;
  using Adapter = Entity::KynNboAttrLogSa;
  using FlowRecord = Adapter::FlowOut;
  using Key = std::uint8_t;
  static constexpr Kyn::AttributeId id = 281;
  static constexpr std::uint32_t pieceLimit = 32738;
  static constexpr char const* keyItem = "u8";

  static void set(Entity& entity, Key key, String8 const& value) {
    entity.vcnMacToSwNameMapIs(key, value);
  }
  static void del(Entity& entity, Key key) { entity.vcnMacToSwNameMapDel(key); }
  static void skipKey(In& in) { in.nextU8(); }
  static bool write(Adapter& adapter, Key key, String8 const& value, bool deleted) {
    return adapter.kynHandleVcnMacToSwNameMapSerializeSing(key, value, deleted);
  }
  static bool resend(Adapter& adapter) { return adapter.kynHandleVcnMacToSwNameMapSerializeColl(); }
  static bool dirtyDel(FlowRecord& flow, Key key) {
    return flow.kynIsVcnMacToSwNameMapDirtyDel(key);
  }
  static bool synced(FlowRecord& flow) {
    return (flow.kynDirtyBitSet0().word(0) & (1u << 22)) != 0;
  }
};

// A value of 40,000 bytes, two pieces long.
String8 longValue() {
  std::string bytes(40000, 'h');
  for (std::size_t at = 0; at < bytes.size(); at += 97) {
    bytes[at] = static_cast<char>('a' + at % 26);
  }
  return String8(bytes);
}

template <class M>
class StringPieces : public testing::Test {
 protected:
  using Entity = typename M::Entity;
  using FlowRecord = typename M::FlowRecord;
  using Key = typename M::Key;

  explicit StringPieces(std::uint32_t bufferBytes = ReplTest::Out::defaultBufferBytes)
      : log(bufferBytes) {}

  // The key's item and a piece's text in the compact form.
  static std::string member(int key, std::string const& rest) {
    return std::to_string(M::id) + " 1,0,0,0: " + M::keyItem + " " + std::to_string(key) + " " +
           rest;
  }
  // The bytes that a piece of the first message leaves for the string.
  static constexpr std::uint32_t firstPieceBytes =
      M::pieceLimit - Kyn::NboAttrLog::Wire::framingBytes - (1 + sizeof(Key)) -
      Kyn::NboAttrLog::Wire::pieceHeadBytes;

  void SetUp() override { adapter = log.adapter(entity); }

  FlowRecord* flow() const { return static_cast<FlowRecord*>(adapter->flowOut().ptr()); }
  std::int32_t savedOffset() const {
    auto const* const box =
        static_cast<FlowBox<String8::IteratorConst> const*>(flow()->valueIter());
    return box == nullptr ? -1 : box->value.position();
  }
  Key const* savedKey() const {
    return Kyn::NboAttrLog::kynFlowOutValueKey<Key>(Ptr<FlowOut>(flow()));
  }
  // One resend as the flush makes it, the flow open again.
  bool resend() {
    Anchor const inFlush(Ptr<Kyn::Entity::KynNboAttrLogSa>(adapter), true);
    adapter->kynFlowStoppedIs(false);
    flow()->attrIdIs(M::id);
    return M::resend(*adapter);
  }
  // Sets key 7 to the long value through the entity: without a flow-out record, its first piece
  // goes at once.
  void halfSend() {
    M::set(*entity, 7, value);
    written = log.bytes();
  }
  // The pending aborts of a flow-out record made anew for the whole entity after halfSend().
  FlowOut::PendingAborts const& abortsAfterANewRecord() {
    halfSend();
    log.demuxer->createFlowOut(Ptr<Kyn::StreamAdapter>(adapter),
                               Kyn::ConnectDesc(Kyn::EntityUriPath(), Kyn::EntityUriPath()), false,
                               0);
    return flow()->pendingAborts();
  }

  Log log;
  Ptr<Entity> entity = make<Entity>(Kyn::Name("e"));
  Ptr<typename M::Adapter> adapter;
  String8 const value = longValue();
  ReplTest::Bytes written;
};

using Maps = testing::Types<ClientHostnames, VcnMacToSwNameMap>;
TYPED_TEST_SUITE(StringPieces, Maps);

TYPED_TEST(StringPieces, FirstPieceGoesAtOnceUnderTheKeysLimitAndTheRestWaitsInAFlow) {
  this->log.out->sizeLimitIs(30000);
  this->halfSend();
  std::vector<ReplTest::Message> const sent = ReplTest::parse(this->written);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].frameBytes, TypeParam::pieceLimit);
  EXPECT_EQ(sent[0].text, this->member(7, "piece (" + std::to_string(this->firstPieceBytes) + ")"));
  EXPECT_EQ(this->log.out->sizeLimit(), 30000u);

  auto* const flow = this->flow();
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(this->savedOffset(), static_cast<std::int32_t>(this->firstPieceBytes));
  ASSERT_NE(this->savedKey(), nullptr);
  EXPECT_EQ(*this->savedKey(), 7);
  EXPECT_EQ(flow->outstandingKeys(), 1u);
  EXPECT_TRUE(TypeParam::dirtyDel(*flow, 7));
}

// The value that the pieces in the bytes join to at the other end.
template <class M>
String8 joined(ReplTest::Bytes const& bytes) {
  auto const in = make<In>();
  in->received(bytes);
  String8::Iterator at;
  while (in->nextMessage()) {
    if (in->kind() == ReplTest::Token::message && in->header().attributeId == M::id) {
      M::skipKey(*in);
      *in >> at;
    }
  }
  return Kyn::NboAttrLog::piecesMissing(at) ? String8("(pieces missing)") : String8(at);
}

TYPED_TEST(StringPieces, ResendGoesOnWithTheHalfSentStringFirstAndTheKeyLeavesTheDirtyKeys) {
  this->halfSend();
  EXPECT_TRUE(this->resend());
  ReplTest::Bytes rest = this->log.bytes();
  std::uint32_t const restBytes = this->value.size() - this->firstPieceBytes;
  ASSERT_EQ(ReplTest::parse(rest).size(), 1u);
  EXPECT_EQ(ReplTest::parse(rest)[0].text,
            this->member(7, "last (" + std::to_string(restBytes) + ")"));
  EXPECT_FALSE(TypeParam::dirtyDel(*this->flow(), 7));

  ReplTest::Bytes all = this->written;
  all.insert(all.end(), rest.begin(), rest.end());
  EXPECT_EQ(joined<TypeParam>(all), this->value);
}

TYPED_TEST(StringPieces, ChangeOfTheHalfSentMemberAbortsItAndTheFlushSendsTheNewValueWhole) {
  this->halfSend();
  EXPECT_FALSE(TypeParam::write(*this->adapter, 7, "new", false));
  EXPECT_TRUE(this->log.taken().empty());
  EXPECT_NE(this->flow()->pendingAborts()[TypeParam::id], nullptr);
  EXPECT_EQ(this->savedOffset(), 0);
  ASSERT_NE(this->savedKey(), nullptr);
  EXPECT_EQ(*this->savedKey(), 7);

  this->adapter->kynFlowStoppedIs(false);
  EXPECT_EQ(this->adapter->handleAttrFlowOut(TypeParam::id), 0);
  EXPECT_EQ(this->log.taken(), (Texts{std::to_string(TypeParam::id) + " marker abort 0",
                                      this->member(7, "last 'new'")}));
}

// Behind a stalled peer a half-sent member's change costs its abort once, and nothing after.
TYPED_TEST(StringPieces, ChangesOfAHalfSentMemberAllocateNothingAfterTheFirst) {
  this->halfSend();
  String8 const values[] = {String8("one"), String8("two")};
  // The first notes the abort.
  TypeParam::set(*this->entity, 7, values[0]);
  LogTest::Allocations const counted = LogTest::allocationsOf([&] {
    for (int change = 1; change < 1000; ++change) {
      TypeParam::set(*this->entity, 7, values[change % 2]);
    }
  });
  EXPECT_EQ(counted.count, 0);
  EXPECT_TRUE(this->log.taken().empty());

  this->adapter->kynFlowStoppedIs(false);
  EXPECT_EQ(this->adapter->handleAttrFlowOut(TypeParam::id), 0);
  EXPECT_EQ(this->log.taken(), (Texts{std::to_string(TypeParam::id) + " marker abort 0",
                                      this->member(7, "last 'two'")}));
}

// A buffer without the headroom that a new string asks: nothing of the value leaves at once.
template <class M>
class UnstartedString : public StringPieces<M> {
 protected:
  UnstartedString() : StringPieces<M>(ReplTest::Out::maxMessageBytes) {}
};
TYPED_TEST_SUITE(UnstartedString, Maps);

TYPED_TEST(UnstartedString, ChangeOfAMemberOfWhichNothingLeftOwesNoAbort) {
  this->halfSend();
  EXPECT_TRUE(this->written.empty());
  EXPECT_EQ(this->savedOffset(), 0);
  TypeParam::set(*this->entity, 7, String8("new"));

  this->adapter->kynFlowStoppedIs(false);
  EXPECT_EQ(this->adapter->handleAttrFlowOut(TypeParam::id), 0);
  EXPECT_EQ(this->log.taken(), (Texts{this->member(7, "last 'new'")}));
}

// A flow-out record made anew for the whole entity takes over the abort of a string that the old
// one held, once a piece of it has left, and only then.
TYPED_TEST(UnstartedString, AFlowMadeAnewOwesNoAbortForAStringOfWhichNothingLeft) {
  EXPECT_EQ(this->abortsAfterANewRecord().count(), 0u);
}

TYPED_TEST(StringPieces, AFlowMadeAnewOwesTheAbortOfAHalfSentString) {
  auto const& aborts = this->abortsAfterANewRecord();
  EXPECT_EQ(aborts.count(), 1u);
  EXPECT_NE(aborts[TypeParam::id], nullptr);
}

// Once the string's state was dropped, the continuation of the removal's empty value went out
// as a set: the other end kept a member that no longer exists.
TYPED_TEST(StringPieces, RemovalOfTheHalfSentMemberGoesOutAsARemovalAfterTheAbort) {
  this->halfSend();
  TypeParam::del(*this->entity, 7);
  EXPECT_TRUE(this->log.taken().empty());
  EXPECT_EQ(this->savedOffset(), -1);
  EXPECT_EQ(this->savedKey(), nullptr);

  this->adapter->kynFlowStoppedIs(false);
  EXPECT_EQ(this->adapter->handleAttrFlowOut(TypeParam::id), 0);
  EXPECT_EQ(this->log.taken(), (Texts{std::to_string(TypeParam::id) + " marker abort 0",
                                      "-" + std::to_string(TypeParam::id) +
                                          " 1,0,0,0: " + TypeParam::keyItem + " 7"}));
  EXPECT_FALSE(TypeParam::dirtyDel(*this->flow(), 7));
}

TYPED_TEST(StringPieces, RemovalGoesAtOnceOnlyWithHeadroomAndOtherwiseWaitsInANewFlow) {
  EXPECT_TRUE(TypeParam::write(*this->adapter, 3, "", true));
  EXPECT_EQ(this->log.taken(), (Texts{"-" + std::to_string(TypeParam::id) +
                                      " 1,0,0,0: " + TypeParam::keyItem + " 3"}));

  // Room for a message of the maximum size, but not for the headroom a removal asks.
  Log small(ReplTest::Out::maxMessageBytes + 16384);
  auto const entity = make<typename TypeParam::Entity>(Kyn::Name("small"));
  auto const adapter = small.adapter(entity);
  EXPECT_FALSE(TypeParam::write(*adapter, 3, "", true));
  EXPECT_TRUE(small.taken().empty());
  auto* const flow = static_cast<typename TypeParam::FlowRecord*>(adapter->flowOut().ptr());
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->attrId(), TypeParam::id);
  EXPECT_TRUE(TypeParam::dirtyDel(*flow, 3));
}

// A whole resend on a buffer that takes the begin marker and one piece of the only member.
template <class M>
class HeldEndMarker : public StringPieces<M> {
 protected:
  HeldEndMarker() : StringPieces<M>(2 * ReplTest::Out::maxMessageBytes) {
    M::set(*this->entity, 7, this->value);
  }
};
TYPED_TEST_SUITE(HeldEndMarker, Maps);

TYPED_TEST(HeldEndMarker, WaitsForTheLastMembersStringAndIsSentWhenItIsComplete) {
  std::string const id = std::to_string(TypeParam::id);
  this->log.demuxer->createFlowOut(Ptr<Kyn::StreamAdapter>(this->adapter),
                                   Kyn::ConnectDesc(Kyn::EntityUriPath(), Kyn::EntityUriPath()),
                                   false, 0);
  EXPECT_FALSE(this->resend());
  EXPECT_EQ(this->log.taken(),
            (Texts{id + " marker begin 0",
                   this->member(7, "piece (" + std::to_string(this->firstPieceBytes) + ")")}));
  EXPECT_NE(this->flow()->dataBits() & FlowOut::endHeldBit, 0);
  EXPECT_FALSE(TypeParam::synced(*this->flow()));

  EXPECT_TRUE(this->resend());
  std::uint32_t const restBytes = this->value.size() - this->firstPieceBytes;
  EXPECT_EQ(this->log.taken(), (Texts{this->member(7, "last (" + std::to_string(restBytes) + ")"),
                                      id + " marker end 0"}));
  EXPECT_EQ(this->flow()->dataBits() & FlowOut::endHeldBit, 0);
  EXPECT_TRUE(TypeParam::synced(*this->flow()));
}

// Moves what each end has pending to the other until neither has anything left.
void exchange(Kyn::Peer& a, Kyn::Peer& b) {
  for (int round = 0; round < 100; ++round) {
    ReplTest::Bytes const fromA(a.pending().begin(), a.pending().end());
    a.sent(fromA.size());
    b.received(fromA);
    ReplTest::Bytes const fromB(b.pending().begin(), b.pending().end());
    b.sent(fromB.size());
    a.received(fromB);
    if (fromA.empty() && fromB.empty()) {
      return;
    }
  }
  FAIL() << "the log does not fall quiet";
}

TEST(StringPiecesBetweenPeers, AHalfSentStringThatIsRemovedLeavesNoMemberAtTheOtherEnd) {
  Kyn::Peer a("b");
  Kyn::Peer b("a");
  auto const status = make<Vorn::StreamingStatus>(Kyn::Name("status"));
  status->clientHostnamesIs(8, "kept");
  a.publish(status);
  exchange(a, b);
  Ptr<Vorn::StreamingStatus> const copy(
      dynamic_cast<Vorn::StreamingStatus*>(b.entity(Kyn::Name("status")).ptr()));
  ASSERT_TRUE(copy);

  // Its first piece, written at once, reaches the other end before a flush has sent more.
  status->clientHostnamesIs(7, longValue());
  ReplTest::Bytes const firstPiece(a.out()->pending().begin(), a.out()->pending().end());
  a.out()->sent(firstPiece.size());
  ASSERT_EQ(ReplTest::parse(firstPiece).size(), 1u);
  b.received(firstPiece);
  status->clientHostnamesDel(7);
  exchange(a, b);

  EXPECT_EQ(copy->clientHostnames()[7], nullptr);
  EXPECT_EQ(copy->clientHostnames(8), "kept");
  EXPECT_EQ(copy->clientHostnames().size(), 1u);
}

}  // namespace
