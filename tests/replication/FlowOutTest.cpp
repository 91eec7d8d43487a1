// The flow-out record: what a flow-out record owes by the start it is made with (unsigned, so a
// negative start owes nothing), the bit of an attribute in the second word, whether
// anything is owed, the dirty keys, and the resume state freed for a collection.
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/replication/Adapters.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tests/model/Tables.h>
#include <tests/replication/Fixture.h>
#include <vector>

namespace {

using Kyn::AttributeId;
using Kyn::ConnectDesc;
using Kyn::EntityUriPath;
using Kyn::make;
using Kyn::Name;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::Log;
namespace Flow = Kyn::NboAttrLog;

// An attribute's bit in the flow-out record: bit 0 is the flow-out record's own, the replicated
// attributes follow in table order, and Config replicates all of its own.
template <class E>
constexpr unsigned bitOf(std::string_view name) {
  return 1 + static_cast<unsigned>(Tables::placeOf<E>(name));
}
using Vorn::Config;
constexpr unsigned portConfigBit = bitOf<Config>("portConfig");
constexpr unsigned mirrorDestIntfBit = bitOf<Config>("mirrorDestIntf");
constexpr unsigned lastConfigBit = Tables::attributeCount<Config>();

// The trait of the entity's attribute at a place of its table.
template <class List, std::size_t N>
struct At;
template <class A, class... Rest>
struct At<Kyn::TypeList<A, Rest...>, 0> {
  using type = A;
};
template <class A, class... Rest, std::size_t N>
struct At<Kyn::TypeList<A, Rest...>, N> : At<Kyn::TypeList<Rest...>, N - 1> {};
using PortConfigAttr = At<Config::KynAttributeList, Tables::placeOf<Config>("portConfig")>::type;
using MirrorDestIntfAttr =
    At<Config::KynAttributeList, Tables::placeOf<Config>("mirrorDestIntf")>::type;

// A flow-out record of the entity's adapter, made as the runtime makes one.
template <class E>
Ptr<typename E::KynNboAttrLogSa::FlowOut> flowOf(Log& log, Ptr<E> const& entity,
                                                 AttributeId start) {
  auto const adapter = log.adapter(entity);
  Ptr<Flow::FlowOut> const made =
      adapter->flowOutIs(log.out, ConnectDesc(EntityUriPath(), EntityUriPath()), false, start);
  return Ptr<typename E::KynNboAttrLogSa::FlowOut>(
      dynamic_cast<typename E::KynNboAttrLogSa::FlowOut*>(made.ptr()));
}

template <class FlowRecord>
std::vector<unsigned> setBits(FlowRecord const& flow) {
  std::vector<unsigned> bits;
  auto const& set = flow.kynDirtyBitSet0();
  for (unsigned at = 0; at < 32 * set.wordCount; ++at) {
    if ((set.word(at / 32) >> (at % 32) & 1u) != 0) {
      bits.push_back(at);
    }
  }
  return bits;
}

std::vector<unsigned> range(unsigned first, unsigned last) {
  std::vector<unsigned> bits;
  for (unsigned at = first; at <= last; ++at) {
    bits.push_back(at);
  }
  return bits;
}
std::vector<unsigned> operator+(std::vector<unsigned> a, std::vector<unsigned> const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct StartCase {
  AttributeId start;
  std::vector<unsigned> bits;  // the collections' bits are has-synced, the others dirty
  bool owes;
};

class ConfigStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(ConfigStartTest, MarksFromTheStartOn) {
  Log log;
  auto const flow = flowOf(log, make<Config>(Name("config")), GetParam().start);
  EXPECT_EQ(setBits(*flow), GetParam().bits);
  EXPECT_EQ(flow->hasDirtyAttributes(), GetParam().owes);
}

// Between the two collections the plain attributes from qLenInterval to mirroringEnabled;
// after mirrorDestIntf the rest of the table.
std::vector<unsigned> const synced = {portConfigBit, mirrorDestIntfBit};
std::vector<unsigned> const beforeMirror = range(portConfigBit + 1, mirrorDestIntfBit - 1);
std::vector<unsigned> const afterMirror = range(mirrorDestIntfBit + 1, lastConfigBit);

INSTANTIATE_TEST_SUITE_P(
    Starts, ConfigStartTest,
    testing::Values(StartCase{2147483647, synced, false},
                    StartCase{-1, synced, false},  // as 4294967295
                    StartCase{258, beforeMirror + afterMirror, true},
                    StartCase{0, beforeMirror + afterMirror, true},
                    StartCase{100, beforeMirror + afterMirror, true},
                    StartCase{Tables::idOf<Config>("mirrorDestIntf"),
                              std::vector<unsigned>{portConfigBit} + afterMirror, true},
                    StartCase{Tables::idOf<Config>("forceNotifying"), synced + afterMirror, true},
                    StartCase{Tables::pastLastId<Config>(), synced, false}),
    [](auto const& info) { return "start" + std::to_string(info.index); });

TEST(FlowOutTest, HardwareStatusBitsSkipTheViewAndTheConstant) {
  Log log;
  auto const flow = flowOf(log, make<Vorn::Hardware::Status>(Name("status")), 264);
  // maxQueueLenPerSpeedPrivate (263, bit 6) synced, warning (265, bit 7) and
  // vcnMacToSwNameMap (281, bit 22) not; the plain attributes from 266 dirty.
  using Vorn::Hardware::Status;
  constexpr unsigned lastStatusBit = Tables::attributeCount<Status>() -
                                     Tables::countOfKind<Status>(Kyn::AttrKind::view) -
                                     Tables::countOfKind<Status>(Kyn::AttrKind::constant);
  EXPECT_EQ(setBits(*flow), std::vector<unsigned>{6} + range(8, 21) + range(23, lastStatusBit));

  // initialized's bit, 38, is bit 6 of the second word.
  auto const clean = flowOf(log, make<Vorn::Hardware::Status>(Name("clean")), -1);
  EXPECT_FALSE(clean->hasDirtyAttributes());
  clean->kynDirtyBitSet0().kynIsInitializedDirtyIs(true);
  EXPECT_EQ(clean->kynDirtyBitSet0().word(1), 1u << 6);
  EXPECT_TRUE(clean->hasDirtyAttributes());
  clean->kynDirtyBitSet0().kynIsInitializedDirtyIs(false);
  clean->kynDirtyBitSet0().kynWarningHasSyncedIs(false);
  EXPECT_EQ(setBits(*clean), (std::vector<unsigned>{6, 22}));
  EXPECT_TRUE(clean->hasDirtyAttributes());
}

TEST(FlowOutTest, OwesWhatTheBaseOwes) {
  Log log;
  auto const flow = flowOf(log, make<Vorn::PlatformStatus>(Name("status")), -1);
  EXPECT_FALSE(flow->hasDirtyAttributes());
  flow->pendingAbortIs(258, true);
  EXPECT_TRUE(flow->hasDirtyAttributes());
}

TEST(FlowOutTest, DirtyKeys) {
  Log log;
  auto const flow = flowOf(log, make<Config>(Name("config")), -1);
  String8 const eth1("eth1");
  auto const& keys = flow->dirtyKeys<PortConfigAttr>();

  // A false flag makes an entry too, and an entry of any flag is owed.
  flow->kynIsPortConfigDirtyIs(eth1, false);
  EXPECT_EQ(keys.count(), 1u);
  EXPECT_TRUE(flow->hasDirtyAttributes());
  flow->kynIsPortConfigDirtyIs(eth1, true);
  EXPECT_EQ(keys.count(), 1u);
  EXPECT_TRUE(keys[eth1]->value());

  EXPECT_FALSE(flow->kynIsPortConfigDirtyDel(String8("eth2")));
  EXPECT_EQ(keys.count(), 1u);
  EXPECT_TRUE(flow->kynIsPortConfigDirtyDel(eth1));
  EXPECT_EQ(keys.count(), 0u);
  EXPECT_FALSE(flow->hasDirtyAttributes());

  // A new entry, of the collection's own entry class, is the one that the map holds.
  Ptr<Config::KynNboAttrLogSa::FlowOut::KynKynIsPortConfigDirty> const made =
      flow->newKynIsPortConfigDirty(eth1, false);
  EXPECT_EQ(keys[eth1], made.ptr());
  EXPECT_FALSE(flow->kynIsPortConfigDirtyDel(eth1));  // its flag
  EXPECT_EQ(keys.count(), 0u);

  // By an iterator, which stays on the entry it removed and steps on from there.
  flow->kynIsMirrorDestIntfDirtyIs(String8("a"), true);
  flow->kynIsMirrorDestIntfDirtyIs(String8("b"), false);
  using Keys = Kyn::DirtyKeys<MirrorDestIntfAttr>;
  Keys::Iterator at(&flow->dirtyKeys<MirrorDestIntfAttr>());
  String8 const first = at->key();
  bool const flag = at->value();
  EXPECT_EQ(flow->kynIsMirrorDestIntfDirtyDel(at), flag);
  EXPECT_EQ(at->key(), first);
  at.advance();
  ASSERT_TRUE(at);
  EXPECT_NE(at->key(), first);
  at.advance();
  EXPECT_FALSE(at);
  EXPECT_FALSE(flow->kynIsMirrorDestIntfDirtyDel(at));
}

TEST(FlowOutTest, FreeResyncStateDropsTheResumeStateOfTheCurrentCollection) {
  Log log;
  auto const config = make<Config>(Name("config"));
  auto const adapter = log.adapter(config);
  auto const flow = flowOf(log, config, -1);

  // On a plain attribute nothing goes, whatever is held.
  flow->attrIdIs(261);
  Flow::kynFlowOutBookmarkEnq(Ptr<Flow::FlowOut>(flow), String8("eth1"));
  adapter->freeResyncState(flow);
  EXPECT_NE(flow->bookmark(), nullptr);
  flow->bookmarkIs(nullptr);

  flow->attrIdIs(258);
  adapter->freeResyncState(flow);  // nothing held: nothing happens
  Flow::kynFlowOutBookmarkEnq(Ptr<Flow::FlowOut>(flow), String8("eth1"));
  adapter->freeResyncState(flow);
  EXPECT_EQ(flow->bookmark(), nullptr);
  EXPECT_EQ(flow->attrId(), 258);

  // A string collection also holds a string position and the key of its value.
  auto const streaming = make<Vorn::StreamingStatus>(Name("streaming"));
  auto const streamingAdapter = log.adapter(streaming);
  auto const pieces = flowOf(log, streaming, -1);
  pieces->attrIdIs(258);
  Flow::kynFlowOutValueKeyEnq(Ptr<Flow::FlowOut>(pieces), std::uint16_t{7});
  streamingAdapter->freeResyncState(pieces);
  EXPECT_EQ(pieces->valueIterKey(), nullptr);
  Flow::kynFlowOutBookmarkEnq(Ptr<Flow::FlowOut>(pieces), std::uint16_t{3});
  Flow::kynFlowOutValueEnq(Ptr<Flow::FlowOut>(pieces),
                           String8::IteratorConst(String8("hostname"), 4));
  Flow::kynFlowOutValueKeyEnq(Ptr<Flow::FlowOut>(pieces), std::uint16_t{3});
  streamingAdapter->freeResyncState(pieces);
  EXPECT_EQ(pieces->bookmark(), nullptr);
  EXPECT_EQ(pieces->valueIter(), nullptr);
  EXPECT_EQ(pieces->valueIterKey(), nullptr);

  // Entities without a collection keep theirs.
  auto const platform = make<Vorn::Hardware::Platform>(Name("platform"));
  auto const platformAdapter = log.adapter(platform);
  auto const plain = flowOf(log, platform, -1);
  plain->attrIdIs(258);
  Flow::kynFlowOutBookmarkEnq(Ptr<Flow::FlowOut>(plain), String8("x"));
  platformAdapter->freeResyncState(plain);
  EXPECT_NE(plain->bookmark(), nullptr);
}

}  // namespace
