// The runtime's flow records and their resume items, and the demultiplexer's own tables: a
// resume item is taken back once, a second one of a kind is refused, boxes still held are
// freed with their flow record, and entity ids never collide between the two ends.
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

using Kyn::EntityId;
using Kyn::InternalException;
using Kyn::Ptr;
using Kyn::String8;
using Kyn::NboAttrLog::Demuxer;
using Kyn::NboAttrLog::FlowIn;
using Kyn::NboAttrLog::FlowOut;

// Each call brings its own Out, so the flows of different tests share no state.
Ptr<FlowOut> newFlowOut() {
  return Kyn::make<FlowOut>(Kyn::make<Kyn::NboAttrLog::Out>(), nullptr,
                            Kyn::ConnectDesc(Kyn::EntityUriPath(), Kyn::EntityUriPath()), false,
                            2147483647);
}

// Bookmark, value and value key are separate slots, each holding one item at most. Enq fills a
// slot and throws if it is full, Deq empties it, and Deq on an empty slot gives the default of the
// requested type.
TEST(FlowOut, ResumeItemsAreTakenBackOnceAndDefaultWhenNone) {
  Ptr<FlowOut> const flow = newFlowOut();
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowOutBookmarkDeq<String8>(flow), String8());
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowOutBookmarkDeq<std::uint16_t>(flow), 0);

  Kyn::NboAttrLog::kynFlowOutBookmarkEnq(flow, String8("Ethernet1/2"));
  // The refusal must not disturb what is held: the next line still gets the first string back.
  EXPECT_THROW(Kyn::NboAttrLog::kynFlowOutBookmarkEnq(flow, String8("x")), InternalException);
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowOutBookmarkDeq<String8>(flow), String8("Ethernet1/2"));
  EXPECT_EQ(flow->bookmark(), nullptr);
  Kyn::NboAttrLog::kynFlowOutBookmarkEnq(flow, String8("again"));  // allowed once taken back

  String8::IteratorConst const none = Kyn::NboAttrLog::kynFlowOutValueDeq(flow);
  EXPECT_EQ(none.position(), 0);
  EXPECT_TRUE(none.string().empty());
  Kyn::NboAttrLog::kynFlowOutValueEnq(flow, String8::IteratorConst(String8("abcdef"), 4));
  Kyn::NboAttrLog::kynFlowOutValueKeyEnq(flow, std::uint8_t{3});
  // This form looks without taking, so the key is still there for the Deq further down. The
  // assertion protects the dereference on the next line.
  ASSERT_NE(Kyn::NboAttrLog::kynFlowOutValueKey<std::uint8_t>(flow), nullptr);
  EXPECT_EQ(*Kyn::NboAttrLog::kynFlowOutValueKey<std::uint8_t>(flow), 3);
  // Taking the value leaves its key in place. Position 4 of "abcdef" comes back unchanged and
  // reads "ef".
  String8::IteratorConst const back = Kyn::NboAttrLog::kynFlowOutValueDeq(flow);
  EXPECT_EQ(back.position(), 4);
  EXPECT_EQ(String8(back), String8("ef"));
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowOutValueKeyDeq<std::uint8_t>(flow), 3);
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowOutValueKeyDeq<std::uint8_t>(flow), 0);
  // The bookmark still held is freed with the flow-out record (the leak checker watches).
}

// Adding 258 twice keeps one entry, so 258 and 269 make 2. Removing 258 leaves 1, and removing
// 300, which was never added, changes nothing.
TEST(FlowOut, PendingAbortsAreKeptOncePerAttribute) {
  Ptr<FlowOut> const flow = newFlowOut();
  EXPECT_FALSE(flow->hasDirtyAttributes());
  flow->pendingAbortIs(258, true);
  flow->pendingAbortIs(258, true);
  flow->pendingAbortIs(269, true);
  EXPECT_EQ(flow->pendingAborts().count(), 2u);
  EXPECT_TRUE(flow->hasDirtyAttributes());
  flow->pendingAbortDel(258);
  flow->pendingAbortDel(300);
  EXPECT_EQ(flow->pendingAborts().count(), 1u);
}

// Position 1 means that one byte of "abc" is already out. Moving on to attribute 259 drops the
// iterator and records an abort under the attribute that was left, 258, not under the new one.
TEST(FlowOut, LeavingAnAttributeWithAHalfSentStringOwesAnAbort) {
  Ptr<FlowOut> const flow = newFlowOut();
  flow->attrIdIs(258);
  Kyn::NboAttrLog::kynFlowOutValueEnq(flow, String8::IteratorConst(String8("abc"), 1));
  flow->attrIdIs(258);  // staying is no leaving
  EXPECT_NE(flow->valueIter(), nullptr);
  flow->attrIdIs(259);
  EXPECT_EQ(flow->valueIter(), nullptr);
  ASSERT_EQ(flow->pendingAborts().count(), 1u);
  EXPECT_EQ(flow->pendingAborts().begin()->key(), 258);
}

// The counterpart at position 0: the iterator is dropped just the same, but with no byte sent
// there is nothing to abort.
TEST(FlowOut, LeavingAnAttributeWithAStringOfWhichNothingLeftOwesNoAbort) {
  Ptr<FlowOut> const flow = newFlowOut();
  flow->attrIdIs(258);
  Kyn::NboAttrLog::kynFlowOutValueEnq(flow, String8::IteratorConst(String8("abc"), 0));
  flow->attrIdIs(259);
  EXPECT_EQ(flow->valueIter(), nullptr);
  EXPECT_EQ(flow->pendingAborts().count(), 0u);
}

TEST(FlowIn, PartialStringAndIndex) {
  Ptr<FlowIn> const flow = Kyn::make<FlowIn>(EntityId(3, 0));
  // With true and no string begun, the call returns null and creates nothing; with false, below,
  // it creates an iterator at position 0 and notes the attribute id.
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowInIterator(flow.ptr(), 258, true), nullptr);
  EXPECT_EQ(flow->iter(), nullptr);
  String8::Iterator* const made = Kyn::NboAttrLog::kynFlowInIterator(flow.ptr(), 258, false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->position(), 0);
  EXPECT_EQ(flow->aid(), 258);
  // A flow holds one partial string, and the lookup does not compare attribute ids: asking for 281
  // returns the iterator begun for 258.
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowInIterator(flow.ptr(), 281, false), made);
  EXPECT_THROW(Kyn::NboAttrLog::kynFlowInIteratorIs(flow.ptr(), 258, String8::Iterator()),
               InternalException);
  // Removing the iterator also resets the attribute id to 0, but this happens only if one was
  // held, as the id 7 below shows.
  Kyn::NboAttrLog::kynFlowInIteratorDel(flow.ptr(), 258);
  EXPECT_EQ(flow->iter(), nullptr);
  EXPECT_EQ(flow->aid(), 0);
  flow->aidIs(7);
  Kyn::NboAttrLog::kynFlowInIteratorDel(flow.ptr(), 258);  // none held: the id stays
  EXPECT_EQ(flow->aid(), 7);

  EXPECT_EQ(Kyn::NboAttrLog::kynFlowInIdxDeq<std::uint8_t>(flow), 0);
  Kyn::NboAttrLog::kynFlowInIdxEnq(flow, std::uint16_t{7});
  // One index at a time, as with the items of a flow-out record; the 7 stored first survives the
  // refusal and is taken back below with the type that stored it.
  EXPECT_THROW(Kyn::NboAttrLog::kynFlowInIdxEnq(flow, std::uint16_t{8}), InternalException);
  // An index of another key type is not misread.
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowInIdx<std::uint8_t>(flow.ptr()), nullptr);
  EXPECT_EQ(Kyn::NboAttrLog::kynFlowInIdxDeq<std::uint16_t>(flow), 7);
  EXPECT_EQ(flow->idx(), nullptr);
}

// An id carries its owner, and fromLog changes the owner: an id made here is owned, is not owned
// after one pass, and is itself again after two. Ids that both ends hand out independently
// therefore stay distinct.
TEST(Demuxer, IdsAreUnifiedOwnedAndFlippedOnTheLog) {
  auto const in = Kyn::make<Kyn::NboAttrLog::In>();
  auto const out = Kyn::make<Kyn::NboAttrLog::Out>();
  Ptr<Demuxer> const demuxer = Kyn::make<Demuxer>(out, in);
  EXPECT_EQ(Kyn::demuxFor(in), demuxer.ptr());
  EntityId const first = demuxer->newEntityId();
  EntityId const second = demuxer->newEntityId();
  EXPECT_NE(first, second);
  EXPECT_NE(first, Demuxer::logEntityId);
  // The first word of a new id is odd.
  EXPECT_EQ(first.first() & 1u, 1u);
  EXPECT_TRUE(Demuxer::ownsId(first));
  EntityId const seenByTheOtherEnd = Demuxer::fromLog(first);
  EXPECT_FALSE(Demuxer::ownsId(seenByTheOtherEnd));
  EXPECT_EQ(Demuxer::fromLog(seenByTheOtherEnd), first);
  // The other end's own first id is this end's first id seen from there: never the same.
  EXPECT_NE(Demuxer::fromLog(first), first);
}

// flowInIs creates a record or returns the one already there, while flowIn only looks. The lookup
// uses both words of the id, so (3, 0) and (3, 1) are different flows.
TEST(Demuxer, FlowInsByWholeIdAndTheManagerSeesEveryDemuxer) {
  auto const makeOne = [] {
    return Kyn::make<Demuxer>(Kyn::make<Kyn::NboAttrLog::Out>(), Kyn::make<Kyn::NboAttrLog::In>());
  };
  Ptr<Demuxer> const a = makeOne();
  Ptr<Demuxer> const b = makeOne();
  EXPECT_EQ(a->flowIn(EntityId(3, 0)), nullptr);
  Ptr<FlowIn> const flow = a->flowInIs(EntityId(3, 0));
  EXPECT_EQ(a->flowInIs(EntityId(3, 0)), flow);
  EXPECT_EQ(a->flowIn(EntityId(3, 1)), nullptr);  // differs in the owner bit only
  // The test still holds the record through its own pointer, so the null below shows that the
  // table entry is gone, not that the object has ended.
  a->flowInDel(EntityId(3, 0));
  EXPECT_EQ(a->flowIn(EntityId(3, 0)), nullptr);

  int seen = 0;
  for (auto at = Kyn::NboAttrLog::globalNboAttrLogDemuxerManager().nboDemuxerIterator(); at;
       at.advance()) {
    // Counts just the two demuxers made here, so others that may be alive in the process do not
    // upset the result.
    seen += (*at == a.ptr() || *at == b.ptr()) ? 1 : 0;
  }
  EXPECT_EQ(seen, 2);
}

// The first maxKeptErrors errors are kept, and raiseError throws them one per call, oldest first.
// The 4 beyond that survive only as a number, reported in one InternalException after the kept
// ones; then nothing is left to raise.
TEST(Demuxer, KeepsSomeWriterErrorsAndCountsTheRest) {
  Ptr<Demuxer> const demuxer =
      Kyn::make<Demuxer>(Kyn::make<Kyn::NboAttrLog::Out>(), Kyn::make<Kyn::NboAttrLog::In>());
  std::size_t const raised = Demuxer::maxKeptErrors + 4;
  for (std::size_t at = 0; at < raised; ++at) {
    // Numbers each message, so the loop below checks the order and not just the amount.
    demuxer->errorIs(std::make_exception_ptr(Kyn::RangeException(Kyn::format("error %zu", at))));
  }
  for (std::size_t at = 0; at < Demuxer::maxKeptErrors; ++at) {
    try {
      demuxer->raiseError();
      ADD_FAILURE() << "error " << at << " was not raised";
    } catch (Kyn::RangeException const& error) {
      EXPECT_STREQ(error.what(), Kyn::format("error %zu", at).charPtr());
    }
  }
  try {
    demuxer->raiseError();
    ADD_FAILURE() << "the errors not kept were not told";
  } catch (InternalException const& error) {
    EXPECT_STREQ(error.what(), "4 more errors of writers were raised");
  }
  // Telling the number also clears it, so a further call is quiet.
  EXPECT_NO_THROW(demuxer->raiseError());
}

}  // namespace
