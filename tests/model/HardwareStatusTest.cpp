// Vorn::Hardware::Status: the 35 scalar attributes with their defaults and ids, the
// constant, attribute names, the zero-references pass and an end that tells nobody.
#include <OstraVorn/model/Hardware/Status.h>

#include <gtest/gtest.h>

#include <string>
#include <tests/model/Recorders.h>
#include <tests/model/Scalars.h>
#include <tests/model/Tables.h>
#include <vector>

namespace {

using Fixture::HardwareStatusRecorder;
using Fixture::Log;
using Fixture::row;
using Kyn::Ptr;
using Vorn::QueueLength;
using Vorn::Hardware::Status;
using Q = QueueLength;

// Each row gives id, name, mutator, reader, default and some other value. The last two must
// differ, because `checkScalar` expects exactly one change when going from one to the other. Ids
// 263, 264, 265, 276 and 281 have no row: they belong to the keyed attributes and the constant,
// which this check does not fit. `row` deduces one value type from the mutator, the reader and
// both values, so the values are written as `Q(0)` or `std::uint16_t{512}`; a bare 0 would deduce
// int and fail to compile.
std::vector<Fixture::ScalarRow<Status>> scalarRows() {
  using S = Status;
  // 2 to the power 31, the top of the accepted range: the port record's test expects 2147483649 to
  // be refused.
  Q const two31(2147483648u);
  return {
      row(258, "maxThreshold", &S::maxThresholdIs, &S::maxThreshold, Q(1000000), Q(0)),
      row(259, "minHighThreshold", &S::minHighThresholdIs, &S::minHighThreshold, Q(2), Q(0)),
      row(260, "minLowThreshold", &S::minLowThresholdIs, &S::minLowThreshold, Q(1), two31),
      row(261, "minThresholdDifference", &S::minThresholdDifferenceIs, &S::minThresholdDifference,
          Q(0), Q(3)),
      row(262, "maxQueueLen", &S::maxQueueLenIs, &S::maxQueueLen, Q(1000000), Q(1)),
      row(266, "bytesPerRxmpSegment", &S::bytesPerRxmpSegmentIs, &S::bytesPerRxmpSegment,
          std::uint16_t{512}, std::uint16_t{0}),
      row(267, "bytesPerTxmpSegment", &S::bytesPerTxmpSegmentIs, &S::bytesPerTxmpSegment,
          std::uint16_t{512}, std::uint16_t{65535}),
      row(268, "defHighThreshold", &S::defHighThresholdIs, &S::defHighThreshold, Q(0), Q(10)),
      row(269, "defLowThreshold", &S::defLowThresholdIs, &S::defLowThreshold, Q(0), Q(11)),
      row(270, "defFabricHighThreshold", &S::defFabricHighThresholdIs, &S::defFabricHighThreshold,
          Q(0), Q(12)),
      row(271, "defFabricLowThreshold", &S::defFabricLowThresholdIs, &S::defFabricLowThreshold,
          Q(0), Q(13)),
      row(272, "defInternalHighThreshold", &S::defInternalHighThresholdIs,
          &S::defInternalHighThreshold, Q(0), Q(14)),
      row(273, "defInternalLowThreshold", &S::defInternalLowThresholdIs,
          &S::defInternalLowThreshold, Q(0), Q(15)),
      row(274, "defCpuHighThreshold", &S::defCpuHighThresholdIs, &S::defCpuHighThreshold, Q(0),
          Q(16)),
      row(275, "defCpuLowThreshold", &S::defCpuLowThresholdIs, &S::defCpuLowThreshold, Q(0), Q(17)),
      row(277, "queueLenUnit", &S::queueLenUnitIs, &S::queueLenUnit, Vorn::queueLenUnitSegments,
          Vorn::queueLenUnitBytes),
      row(278, "totalSegments", &S::totalSegmentsIs, &S::totalSegments, Q(1000000), Q(5)),
      row(279, "defGlobalBufHighThreshold", &S::defGlobalBufHighThresholdIs,
          &S::defGlobalBufHighThreshold, Q(512), Q(256)),
      row(280, "defGlobalBufLowThreshold", &S::defGlobalBufLowThresholdIs,
          &S::defGlobalBufLowThreshold, Q(256), Q(512)),
      row(282, "supported", &S::supportedIs, &S::supported, false, true),
      row(283, "forceNotifyingSupported", &S::forceNotifyingSupportedIs,
          &S::forceNotifyingSupported, false, true),
      row(284, "streamingSupported", &S::streamingSupportedIs, &S::streamingSupported, false, true),
      row(285, "lowThresholdSupported", &S::lowThresholdSupportedIs, &S::lowThresholdSupported,
          false, true),
      row(286, "cpuPortMonitoringSupported", &S::cpuPortMonitoringSupportedIs,
          &S::cpuPortMonitoringSupported, false, true),
      row(287, "updateIntervalSupported", &S::updateIntervalSupportedIs,
          &S::updateIntervalSupported, false, true),
      row(288, "fabricMonitoringSupported", &S::fabricMonitoringSupportedIs,
          &S::fabricMonitoringSupported, false, true),
      row(289, "dropSupported", &S::dropSupportedIs, &S::dropSupported, false, true),
      row(290, "txLatencySupported", &S::txLatencySupportedIs, &S::txLatencySupported, false, true),
      row(291, "globalBufferSupported", &S::globalBufferSupportedIs, &S::globalBufferSupported,
          false, true),
      row(292, "mirroringSupported", &S::mirroringSupportedIs, &S::mirroringSupported, false, true),
      row(293, "statisticsSupported", &S::statisticsSupportedIs, &S::statisticsSupported, false,
          true),
      row(294, "ethPortSupported", &S::ethPortSupportedIs, &S::ethPortSupported, true, false),
      row(295, "cpuPortSupported", &S::cpuPortSupportedIs, &S::cpuPortSupported, true, false),
      row(296, "vornEnabledByDefault", &S::vornEnabledByDefaultIs, &S::vornEnabledByDefault, false,
          true),
      row(297, "initialized", &S::initializedIs, &S::initialized, false, true),
  };
}

TEST(HardwareStatusTest, EveryScalarAttributeFollowsTheMutatorProtocol) {
  std::vector<Fixture::ScalarRow<Status>> const rows = scalarRows();
  // Ids 258 to 297 are 40 attributes; less the five without a scalar row, 35 remain. A row dropped
  // from the list shows here, as the loop below would simply skip it.
  EXPECT_EQ(rows.size(), 35u);
  for (auto const& r : rows) {
    // Makes a new entity and two recorders for each row, so counters and log entries do not carry
    // over from one attribute to the next. The row's name is in the trace of any failure.
    Fixture::checkScalar<Status, HardwareStatusRecorder>(r);
  }
}

TEST(HardwareStatusTest, NewEntityHasEmptyMapsAndTheConstant) {
  Ptr<Status> const status = Kyn::make<Status>("hardware");
  EXPECT_EQ(status->maxQueueLenPerSpeedPrivate().size(), 0u);
  EXPECT_EQ(status->warning().size(), 0u);
  EXPECT_EQ(status->vcnMacToSwNameMap().size(), 0u);
  EXPECT_EQ(status->changeCounter(), 0u);
  EXPECT_EQ(status->notifieeList().count(), 0u);
  // Checked by the compiler, which also shows that the constant needs no entity. 5.0 has an exact
  // binary form, so comparing with == is sound.
  static_assert(Status::defaultQlenUpdateInterval() == 5.0);
  EXPECT_TRUE(status->kynHasAttrLogInterface());
}

// Each mutator stores its own attribute without looking at the others. The defaults are
// `minLowThreshold` 1 and `defHighThreshold` 0, so a high threshold of 0 and a low one of 9
// contradict them, yet both are kept. A maintainer who adds such a cross-check to a mutator
// changes what this test fixes.
TEST(HardwareStatusTest, MutatorsStoreValuesThatContradictEachOther) {
  Log log;
  Ptr<Status> const status = Kyn::make<Status>("hardware");
  auto const a = Fixture::recorder<HardwareStatusRecorder>(&log, "a", *status);
  status->minHighThresholdIs(0);  // below minLowThreshold
  status->defLowThresholdIs(9);   // above defHighThreshold
  // The unit is stored as given, neither checked nor clamped, and reads back as 5.
  status->queueLenUnitIs(static_cast<Vorn::QueueLenUnit>(5));
  EXPECT_EQ(status->minHighThreshold(), Q(0));
  EXPECT_EQ(status->defLowThreshold(), Q(9));
  EXPECT_EQ(status->queueLenUnit(), 5u);
  EXPECT_EQ(status->changeCounter(), 3u);
  // One entry per mutator in call order, and none for the attributes that now disagree with the
  // new values.
  EXPECT_EQ(log, (Log{"a minHighThreshold", "a defLowThreshold", "a queueLenUnit"}));
}

// The second call returns to the default and still counts, because a mutator compares with the
// value held now and not with the default. The pass for the first change reaches both recorders
// before the second change begins, hence the order a, b, a, b.
TEST(HardwareStatusTest, UnitChangedTwiceIsHeardTwice) {
  Log log;
  Ptr<Status> const status = Kyn::make<Status>("hardware");
  auto const a = Fixture::recorder<HardwareStatusRecorder>(&log, "a", *status);
  auto const b = Fixture::recorder<HardwareStatusRecorder>(&log, "b", *status);
  status->queueLenUnitIs(Vorn::queueLenUnitBytes);
  status->queueLenUnitIs(Vorn::queueLenUnitSegments);
  EXPECT_EQ(status->changeCounter(), 2u);
  EXPECT_EQ(log, (Log{"a queueLenUnit", "b queueLenUnit", "a queueLenUnit", "b queueLenUnit"}));
}

TEST(HardwareStatusTest, NamesEveryIdItDeclaresAndLeavesTheRestToTheBase) {
  Ptr<Status> const status = Kyn::make<Status>("hardware");
  // The order is the test's data: the name at index i belongs to id 258 + i, so "queueLenUnit" at
  // index 19 is checked against id 277. Unlike the scalar rows, this list includes the keyed
  // attributes and the constant, since they have ids and names too. An entry inserted or moved
  // shifts every id after it.
  char const* const names[] = {
      "maxThreshold",
      "minHighThreshold",
      "minLowThreshold",
      "minThresholdDifference",
      "maxQueueLen",
      "maxQueueLenPerSpeedPrivate",
      "maxQueueLenPerSpeed",
      "warning",
      "bytesPerRxmpSegment",
      "bytesPerTxmpSegment",
      "defHighThreshold",
      "defLowThreshold",
      "defFabricHighThreshold",
      "defFabricLowThreshold",
      "defInternalHighThreshold",
      "defInternalLowThreshold",
      "defCpuHighThreshold",
      "defCpuLowThreshold",
      "defaultQlenUpdateInterval",
      "queueLenUnit",
      "totalSegments",
      "defGlobalBufHighThreshold",
      "defGlobalBufLowThreshold",
      "vcnMacToSwNameMap",
      "supported",
      "forceNotifyingSupported",
      "streamingSupported",
      "lowThresholdSupported",
      "cpuPortMonitoringSupported",
      "updateIntervalSupported",
      "fabricMonitoringSupported",
      "dropSupported",
      "txLatencySupported",
      "globalBufferSupported",
      "mirroringSupported",
      "statisticsSupported",
      "ethPortSupported",
      "cpuPortSupported",
      "vornEnabledByDefault",
      "initialized",
  };
  // Stops the test here on a wrong count, since the loop would then report many shifted names.
  ASSERT_EQ(std::size(names), 40u);
  Kyn::AttributeId id = 258;
  for (char const* name : names) {
    // The id is printed on failure, because the name alone would not tell which position is off.
    EXPECT_EQ(status->attributeString(id), name) << id;
    ++id;
  }
  EXPECT_EQ(status->attributeString(257), "");
  // Read from the table, so it follows when a row is added. With 297 as the last id, it asks for
  // 298.
  EXPECT_EQ(status->attributeString(Tables::pastLastId<Vorn::Hardware::Status>()), "");
  EXPECT_EQ(status->attributeString(154), "kynHasAttrLogInterface");
}

// The first pass has no reactor to call and leaves no entry behind for one attached later. The
// next two differ in their argument only and log the same event, and neither counts as a change.
TEST(HardwareStatusTest, ZeroReferencesPassCallsEveryReactorAlike) {
  Log log;
  Ptr<Status> const status = Kyn::make<Status>("hardware");
  status->zeroReferencesIs(false);
  auto const a = Fixture::recorder<HardwareStatusRecorder>(&log, "a", *status);
  status->zeroReferencesIs(false);
  status->zeroReferencesIs(true);
  EXPECT_EQ(log, (Log{"a zeroReferences", "a zeroReferences"}));
  EXPECT_EQ(status->changeCounter(), 0u);
}

TEST(HardwareStatusTest, EndTellsNoReactorOfItsMembers) {
  Log log;
  Ptr<Status> status = Kyn::make<Status>("hardware");
  auto const a = Fixture::recorder<HardwareStatusRecorder>(&log, "a", *status);
  // Puts an entry into each of the three keyed members, so the end has something it could
  // announce.
  status->warningIs(Vorn::Warning(Kyn::String8("A"), Kyn::String8("s"), Kyn::String8("m")));
  status->vcnMacToSwNameMapIs(1, Kyn::String8("sw"));
  status->maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed1Gbps, 9);
  // Drops what the calls above logged, leaving only what the end itself reports.
  log.clear();
  // Releases the last reference, as the weakly attached recorder holds none. That is why `status`
  // is not a const pointer here. The recorder hears "zeroReferences" while still attached and is
  // unbound afterwards; no removal is announced for the warning or the map entries.
  status = nullptr;
  EXPECT_EQ(log, (Log{"a zeroReferences"}));
  EXPECT_EQ(a->notifier(), nullptr);
}

}  // namespace
