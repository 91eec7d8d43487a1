// The notification pass: order, reactors that throw, reactors that change the list or the
// entity while it runs, the snapshot's skip rule and the zero-references pass.
#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/Exception.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tests/framework/Probe.h>
#include <utility>
#include <vector>

namespace {

using Fixture::Log;
using Fixture::Probe;
using Fixture::ProbeReactor;
using Kyn::Ptr;

class NotificationPassTest : public ::testing::Test {
 protected:
  // A reactor registered with the probe, held by the test.
  Ptr<ProbeReactor> attached(std::string const& tag, bool weak = true) {
    Ptr<ProbeReactor> r = Kyn::make<ProbeReactor>(&log, tag);
    Fixture::attach(*r, *probe, weak);
    return r;
  }

  Log log;  // outlives every reactor of a test
  Ptr<Probe> probe = Kyn::make<Probe>("probe");
};

TEST_F(NotificationPassTest, EveryReactorHearsAChangeOnceInListOrder) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  Ptr<ProbeReactor> const c = attached("c");
  probe->levelIs(7);
  EXPECT_EQ(log, (Log{"a level", "b level", "c level"}));
  EXPECT_EQ(probe->changeCounter(), 1u);

  log.clear();
  probe->levelIs(7);  // unchanged: nobody hears, nothing counts
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(probe->changeCounter(), 1u);
  EXPECT_EQ(a->references(), 1u);  // the snapshot gave back what it took
}

TEST_F(NotificationPassTest, ChangeWithoutReactorsIsStoredAndCounted) {
  probe->levelIs(3);
  EXPECT_EQ(probe->changeCounter(), 1u);
  EXPECT_EQ(probe->level(), 3u);
}

TEST_F(NotificationPassTest, HandlerSeesTheNewValueInsideAnExpectScopeOfIdZero) {
  Ptr<ProbeReactor> const a = attached("a");
  bool inScope = false;
  Kyn::Exception::Id id = 99;
  std::uint32_t seen = 0;
  a->hook = [&](std::string const&) {
    inScope = Kyn::Expect::inScope();
    id = Kyn::Expect::current();
    seen = probe->level();
  };
  Kyn::Expect const callers(48);
  probe->levelIs(5);
  EXPECT_TRUE(inScope);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(seen, 5u);
  EXPECT_EQ(Kyn::Expect::current(), 48u);
}

TEST_F(NotificationPassTest, ThrowingHandlerIsToldAndThePassGoesOn) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  Ptr<ProbeReactor> const c = attached("c");
  Kyn::Exception::Id idWhenTold = 99;
  bool scopeWhenTold = true;
  a->hook = [&](std::string const& event) {
    if (event == "level") {
      throw std::runtime_error("a refuses");
    }
    idWhenTold = Kyn::Expect::current();
    scopeWhenTold = Kyn::Expect::inScope();
  };
  b->hook = [](std::string const& event) {
    if (event == "level") {
      throw 42;  // anything at all
    }
  };
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"a level", "a exception 258", "b level", "b exception 258", "c level"}));
  EXPECT_FALSE(scopeWhenTold);  // told outside the reaction's scope
  EXPECT_EQ(idWhenTold, 0u);
  // Inside the caller's own scope, the report is told in that scope, and the next reactions
  // run in the pass's scope again.
  Kyn::Exception::Id idOfC = 99;
  c->hook = [&](std::string const&) { idOfC = Kyn::Expect::current(); };
  {
    Kyn::Expect const callers(48);
    probe->levelIs(2);
    EXPECT_EQ(Kyn::Expect::current(), 48u);
  }
  EXPECT_TRUE(scopeWhenTold);
  EXPECT_EQ(idWhenTold, 48u);
  EXPECT_EQ(idOfC, 0u);
  EXPECT_EQ(probe->level(), 2u);
  EXPECT_EQ(probe->changeCounter(), 2u);
}

TEST_F(NotificationPassTest, ExceptionFromTheReportLeavesTheMutatorWithTheChangeMade) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  a->hook = [](std::string const& event) { throw std::runtime_error(event); };
  EXPECT_THROW(probe->levelIs(2), std::runtime_error);
  EXPECT_EQ(log, (Log{"a level", "a exception 258"}));
  EXPECT_EQ(probe->level(), 2u);
  EXPECT_EQ(probe->changeCounter(), 1u);
  EXPECT_EQ(a->references(), 1u);
  EXPECT_EQ(b->references(), 1u);
  EXPECT_FALSE(Kyn::Expect::inScope());
}

TEST_F(NotificationPassTest, ReactorRegisteredDuringAPassHearsOnlyTheNext) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> late;
  a->hook = [&](std::string const&) {
    if (!late) {
      late = attached("late");
    }
  };
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"a level"}));
  probe->levelIs(2);
  EXPECT_EQ(log, (Log{"a level", "a level", "late level"}));
}

TEST_F(NotificationPassTest, LaterReactorDroppedDuringThePassIsSkippedAndEnds) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> b = attached("b");
  Ptr<ProbeReactor> const c = attached("c");
  a->hook = [&b](std::string const&) { b = nullptr; };
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"a level", "b ended", "c level"}));
  EXPECT_EQ(probe->notifieeList().count(), 2u);
}

TEST_F(NotificationPassTest, LaterReactorWithdrawnButHeldIsStillCalled) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  a->hook = [&b](std::string const&) { b->isRegisteredNotifieeIs(false); };
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"a level", "b level"}));
  log.clear();
  probe->levelIs(2);
  EXPECT_EQ(log, (Log{"a level"}));
}

TEST_F(NotificationPassTest, ReactorThatEndsItsOwnTieIsNotDisturbed) {
  Ptr<ProbeReactor> a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  a->hook = [&a](std::string const&) {
    a->isRegisteredNotifieeIs(false);
    a = nullptr;  // only the snapshot holds it now
  };
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"a level", "a ended", "b level"}));
}

TEST_F(NotificationPassTest, ChangeMadeFromAHandlerRunsItsOwnPass) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  std::vector<std::uint32_t> seen;
  a->hook = [&](std::string const&) {
    if (probe->level() == 1) {
      probe->levelIs(2);
    }
  };
  b->hook = [&](std::string const&) { seen.push_back(probe->level()); };
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"a level", "a level", "b level", "b level"}));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 2}));
  EXPECT_EQ(probe->changeCounter(), 2u);
}

TEST_F(NotificationPassTest, ReactorsWithTheKeepAliveBitAreNeverSkipped) {
  Ptr<ProbeReactor> const first = attached("first");
  ProbeReactor local(&log, "local");  // no reference but the snapshot's, keep-alive set
  Fixture::attach(local, *probe, true);
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"first level", "local level"}));
}

// A reactor that takes a reference to itself as it hears of its last one lives on, bound but
// withdrawn, and hears again once it registers again.
class SelfKeepingReactor : public ProbeReactor {
 public:
  using ProbeReactor::ProbeReactor;
  void zeroReferencesIs(bool last) override {
    ProbeReactor::zeroReferencesIs(last);
    if (keeper != nullptr) {
      *std::exchange(keeper, nullptr) = this;
    }
  }
  Ptr<SelfKeepingReactor>* keeper = nullptr;
};

TEST_F(NotificationPassTest, ReactorKeptAsItsLastReferenceGoesStaysWithdrawn) {
  Ptr<ProbeReactor> const first = attached("first");
  Ptr<SelfKeepingReactor> kept;
  Ptr<SelfKeepingReactor> reactor = Kyn::make<SelfKeepingReactor>(&log, "kept");
  Fixture::attach(*reactor, *probe, true);
  reactor->keeper = &kept;
  reactor = nullptr;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->notifier(), probe.ptr());
  EXPECT_FALSE(kept->isRegisteredNotifiee());
  probe->levelIs(1);
  kept->isRegisteredNotifieeIs(true);
  probe->levelIs(2);
  EXPECT_EQ(log, (Log{"first level", "first level", "kept level"}));
}

TEST_F(NotificationPassTest, LongListsAreCopiedWhole) {
  std::vector<Ptr<ProbeReactor>> reactors;
  Log expected;
  for (int i = 0; i < 20; ++i) {
    reactors.push_back(attached("r" + std::to_string(i)));
    expected.push_back("r" + std::to_string(i) + " level");
  }
  reactors[3]->hook = [&reactors](std::string const&) { reactors[15] = nullptr; };
  expected[15] = "r15 ended";
  probe->levelIs(1);
  EXPECT_EQ(log, expected);
}

TEST_F(NotificationPassTest, ZeroReferencesPassReportsThrowsWithId5) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<ProbeReactor> const b = attached("b");
  a->hook = [](std::string const& event) {
    if (event == "zeroReferences") {
      throw std::runtime_error("no");
    }
  };
  probe->zeroReferencesIs(false);
  probe->zeroReferencesIs(true);
  EXPECT_EQ(log, (Log{"a zeroReferences", "a exception 5", "b zeroReferences", "a zeroReferences",
                      "a exception 5", "b zeroReferences"}));
  EXPECT_EQ(probe->changeCounter(), 0u);
}

// The pass over the last reference runs where nothing may leave, whether the last pointer
// ends or is assigned: a report that throws is dropped, the later reactors are told and the
// entity ends.
TEST_F(NotificationPassTest, ReportThatThrowsInTheLastReferencePassIsDropped) {
  struct Route {
    char const* name;
    void (*drop)(Ptr<Probe>& last);
  };
  Route const routes[] = {
      {"destroyed", [](Ptr<Probe>& last) { Ptr<Probe> const ending = std::move(last); }},
      {"assigned", [](Ptr<Probe>& last) { last = nullptr; }},
  };
  for (Route const& route : routes) {
    SCOPED_TRACE(route.name);
    log.clear();
    probe = Kyn::make<Probe>("probe");
    Ptr<ProbeReactor> const a = attached("a");
    Ptr<ProbeReactor> const b = attached("b");
    a->hook = [](std::string const& event) { throw std::runtime_error(event); };
    EXPECT_NO_THROW(route.drop(probe));
    EXPECT_EQ(log, (Log{"a zeroReferences", "a exception 5", "b zeroReferences"}));
    EXPECT_EQ(a->notifier(), nullptr);  // the entity has ended
    EXPECT_EQ(b->notifier(), nullptr);
    EXPECT_EQ(Kyn::kynNotificationError(), nullptr);
  }
}

TEST_F(NotificationPassTest, ZeroReferencesWithoutReactorsDoesNothing) {
  probe->zeroReferencesIs(true);
  EXPECT_EQ(probe->changeCounter(), 0u);
  EXPECT_EQ(probe->readCounter(), 0u);
}

TEST_F(NotificationPassTest, ReactorMayKeepTheEntityThatLostItsLastReference) {
  Ptr<ProbeReactor> const a = attached("a");
  Ptr<Probe> kept;
  bool rescued = false;
  a->hook = [&](std::string const& event) {
    if (event == "zeroReferences" && !rescued) {
      rescued = true;
      kept = const_cast<Probe*>(a->notifier());
    }
  };
  Probe* const raw = probe.ptr();
  probe = nullptr;
  ASSERT_EQ(kept.ptr(), raw);
  EXPECT_EQ(a->notifier(), raw);
  EXPECT_EQ(raw->countWord() & Kyn::CountWord::releaseMask, 1u);
  kept->levelIs(4);  // alive and listened to
  kept = nullptr;
  EXPECT_EQ(log, (Log{"a zeroReferences", "a level", "a zeroReferences"}));
  EXPECT_EQ(a->notifier(), nullptr);
}

}  // namespace
