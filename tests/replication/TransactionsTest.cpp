// Transaction markers: a resend of a collection leaves exactly the members that the other end
// sent again; an abort drops a string received in part; a begin on a child attribute marks
// the child's adapter; a read-only proxy's markers are refused.
#include <OstraVorn/framework/AttrLogAdapter.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Flow.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/replication/Adapters.h>
#include <OstraVorn/replication/ValueEncoding.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tests/model/Recorders.h>
#include <tests/replication/IncomingFixture.h>
#include <vector>

namespace {

using Kyn::make;
using Kyn::Ptr;
using Kyn::String8;
using ReplTest::apply;
using ReplTest::Log;
using ReplTest::message;
using ReplTest::raised;
namespace Flag = Kyn::AttrLogFlag;
using Type = Kyn::StreamAdapter::AttrTransactionType;

// These cases drive the receiving end of a collection resend by calling handleAttrTransaction
// directly with begin, end and abort. Between the markers, apply feeds in messages as if the other
// end had sent them. The effects are read from the deletion marks on the members, the events the
// recorder heard, the messages the log would send, and the flow-in kept for the entity. Each
// fixture case starts with et1, et2 and et3 stored and with both recordings emptied.
class TransactionsTest : public ::testing::Test {
 protected:
  TransactionsTest() {
    for (char const* name : {"et1", "et2", "et3"}) {
      config->portConfigIs(Vorn::PortConfig(String8(name)));
    }
    log.taken();
    heard.clear();
  }

  // Looks up the three names in fixed order, skips those absent and puts a star after each one
  // marked for deletion: with et1 gone and et2 marked the result is "et2* et3".
  std::string members() const {
    std::string names;
    for (char const* name : {"et1", "et2", "et3"}) {
      auto const* const member = config->portConfig()[String8(name)];
      if (member != nullptr) {
        names += std::string(names.empty() ? "" : " ") + name +
                 (member->kynMarkedForDeletion() ? "*" : "");
      }
    }
    return names;
  }
  // Sends a record that has just its name set, equal to the one the constructor stored, so a
  // member sent again keeps its value and loses its mark.
  void received(char const* name) {
    apply(log, *adapter, message(258, [name](Ptr<ReplTest::Out> const& out) {
            out << Vorn::PortConfig(String8(name));
          }));
  }
  Ptr<Kyn::NboAttrLog::FlowIn> flowIn() const { return log.demuxer->flowIn(adapter->entityId()); }

  // Declaration order matters: the adapter's initializer uses log and config, and the reactor's
  // takes the address of heard.
  Log log;
  Ptr<Vorn::Config> config = make<Vorn::Config>("config");
  Ptr<Vorn::Config::KynNboAttrLogSa> adapter = log.adapter(config);
  Fixture::Log heard;
  Ptr<Fixture::ConfigRecorder> reactor =
      Fixture::recorder<Fixture::ConfigRecorder>(&heard, "r", *config);
};

TEST_F(TransactionsTest, ResendKeepsWhatWasSentAgain) {
  adapter->handleAttrTransaction(258, Type::begin, 0);
  EXPECT_EQ(members(), "et1* et2* et3*");
  received("et1");
  received("et3");
  EXPECT_EQ(members(), "et1 et2* et3");
  // Emptied here so that what is heard below comes from the end marker alone.
  heard.clear();

  adapter->handleAttrTransaction(258, Type::end, 0);
  EXPECT_EQ(members(), "et1 et3");
  EXPECT_EQ(heard, (Fixture::Log{"r portConfig et2"}));
  // The removal came from the other end, so it must not be sent back.
  EXPECT_TRUE(log.taken().empty());
  // A busy flag left set would make the writer swallow the next local change, as the writers' gate
  // cases show.
  EXPECT_FALSE(adapter->flag(Flag::busy));
}

TEST_F(TransactionsTest, EmptyResendRemovesEverything) {
  adapter->handleAttrTransaction(258, Type::begin, 0);
  adapter->handleAttrTransaction(258, Type::end, 0);
  EXPECT_EQ(members(), "");
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_TRUE(log.taken().empty());
}

TEST_F(TransactionsTest, EndWithoutMarksMakesOnePass) {
  // With nothing marked the first pass changes nothing, so no second one follows; another pass
  // would push the counter beyond the two reads expected.
  std::uint32_t const reads = config->readCounter();
  adapter->handleAttrTransaction(258, Type::end, 0);
  EXPECT_EQ(config->readCounter(), reads + 2);  // the table, before and after the pass
  EXPECT_EQ(members(), "et1 et2 et3");
}

TEST_F(TransactionsTest, AbortLeavesMembersAndMarks) {
  adapter->handleAttrTransaction(258, Type::begin, 0);
  adapter->handleAttrTransaction(258, Type::abort, 0);
  // Abort neither removes a member nor takes back the marks that begin set.
  EXPECT_EQ(members(), "et1* et2* et3*");
}

// A reactor told of a removal may change the collection; the passes go on until one leaves
// it unchanged, whatever the order of the walk.
TEST_F(TransactionsTest, ChangesThatRemovalsCauseAreFollowed) {
  // Removing et1 or et3 puts the mark back on et2, which had lost it by being sent again, so et2
  // has to go as well. An event for et2 itself marks nothing.
  reactor->hook = [this](std::string const& event) {
    if (event != "portConfig et2") {
      config->portConfig()[String8("et2")]->kynMarkedForDeletionIs(true);
    }
  };
  adapter->handleAttrTransaction(258, Type::begin, 0);
  received("et2");
  adapter->handleAttrTransaction(258, Type::end, 0);
  EXPECT_EQ(members(), "");
}

TEST_F(TransactionsTest, BeginMakesTheFlowInUnlessASyncModeIsApplied) {
  adapter->flagsIs(Flag::syncModeApplied, true);
  adapter->handleAttrTransaction(258, Type::begin, 0);
  EXPECT_FALSE(flowIn());
  EXPECT_EQ(members(), "et1* et2* et3*");
  adapter->flagsIs(Flag::syncModeApplied, false);

  adapter->handleAttrTransaction(269, Type::begin, 0);
  // Holding the pointer keeps the record readable after the end marker.
  Ptr<Kyn::NboAttrLog::FlowIn> const held = flowIn();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->aid(), 269);
  // An end for another attribute than the flow-in's is not its transaction.
  adapter->handleAttrTransaction(258, Type::end, 0);
  EXPECT_FALSE(held->handlingTransaction());
  // The marks date from the begin handled under sync mode, and the end for 258 still acts on them
  // although the flow-in belongs to 269.
  EXPECT_EQ(members(), "");

  adapter->handleAttrTransaction(269, Type::begin, 0);
  Ptr<Kyn::NboAttrLog::FlowIn> const again = flowIn();
  ASSERT_TRUE(again);
  adapter->handleAttrTransaction(269, Type::end, 0);
  EXPECT_TRUE(again->handlingTransaction());
}

TEST_F(TransactionsTest, BeginOnTheChildMarksItsAdapter) {
  // Without a child nothing happens.
  adapter->handleAttrTransaction(273, Type::begin, 0);

  Ptr<Acl::ServiceAclTypeVrfMap> const child = config->serviceAclTypeVrfMapIs(Kyn::Name("acl1"));
  Ptr<Kyn::Entity::KynNboAttrLogSa> const childAdapter =
      child->kynNboAttrLogSa(Ptr<ReplTest::Out const>(log.out));
  ASSERT_TRUE(childAdapter);
  // Cleared first, so that finding the flag set at the bottom can be put down to begin.
  childAdapter->flagsIs(Flag::childAdapter, false);
  for (Type const type : {Type::end, Type::abort}) {
    adapter->handleAttrTransaction(273, type, 0);
    EXPECT_FALSE(childAdapter->flag(Flag::childAdapter));
  }
  adapter->handleAttrTransaction(273, Type::begin, 0);
  EXPECT_TRUE(childAdapter->flag(Flag::childAdapter));
}

TEST(Transactions, AbortDropsThePartialStringOnly) {
  Log log;
  auto const streaming = make<Vorn::StreamingStatus>("streaming");
  auto const adapter = log.adapter(streaming);
  streaming->clientHostnamesIs(1, String8("h1"));
  adapter->handleAttrTransaction(258, Type::begin, 0);
  // Applying just the first piece leaves the string unfinished, with iter and idx set in the
  // flow-in.
  apply(log, *adapter, ReplTest::pieces<std::uint16_t>(258, 7, "abcdef", 3)[0]);
  Ptr<Kyn::NboAttrLog::FlowIn> const flowIn = log.demuxer->flowIn(adapter->entityId());
  // Without this check the null tests after the abort could pass with nothing having been dropped.
  ASSERT_TRUE(flowIn && flowIn->iter() != nullptr && flowIn->idx() != nullptr);

  adapter->handleAttrTransaction(258, Type::abort, 0);
  EXPECT_EQ(flowIn->iter(), nullptr);
  EXPECT_EQ(flowIn->idx(), nullptr);
  EXPECT_EQ(flowIn->aid(), 0);
  EXPECT_TRUE(streaming->clientHostnames()[1]->kynMarkedForDeletion());
  // Still one entry: the partial string never reached the collection, and h1 stays, marked.
  EXPECT_EQ(streaming->clientHostnames().size(), 1u);
}

TEST(Transactions, EntitiesWithoutCollectionsOnlyReachTheBase) {
  Log log;
  auto const platform = make<Vorn::PlatformStatus>("platform");
  auto const adapter = log.adapter(platform);
  // In this entity 258 is the plain bool featureActivated, not a collection, so begin makes no
  // flow-in.
  adapter->handleAttrTransaction(258, Type::begin, 0);
  EXPECT_FALSE(log.demuxer->flowIn(adapter->entityId()));
}

// A begin and an end would empty the collection: the runtime checks markers as messages.
TEST_F(TransactionsTest, ReadOnlyProxysMarkersAreRefused) {
  adapter->flagsIs(Flag::readOnlyProxy, true);
  EXPECT_EQ(raised<Kyn::InternalException>([&] { Kyn::checkRemoteWrite(*adapter, 258); }),
            "write-update from readonly proxy: /config peerName: peer");
  // The same call passes once the flag is cleared, which ties the refusal to the flag and not to
  // the attribute.
  adapter->flagsIs(Flag::readOnlyProxy, false);
  EXPECT_EQ(raised([&] { Kyn::checkRemoteWrite(*adapter, 258); }), "(none)");
}

}  // namespace
