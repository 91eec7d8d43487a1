// An entity's notifiee list and how reactors join and leave it: head or tail, binding,
// registration, the notification switch, weak notifiers and the ends of both sides.
#include <OstraVorn/framework/Entity.h>

#include <gtest/gtest.h>

#include <tests/framework/Probe.h>
#include <vector>

namespace {

using Fixture::Log;
using Fixture::Probe;
using Fixture::ProbeReactor;
using Kyn::ListRaw;
using Kyn::Ptr;

class StreamLink : public ListRaw::Link {
 public:
  bool isStreamAdapter() const override { return true; }
};

std::vector<ListRaw::Link const*> chain(ListRaw const& list) {
  std::vector<ListRaw::Link const*> out;
  for (ListRaw::Link const* at = list.head(); at != nullptr; at = at->kynNext()) {
    out.push_back(at);
  }
  return out;
}

TEST(ListRawTest, InsertsAtTheTailAndStreamAdaptersAtTheHead) {
  ListRaw list;
  ListRaw::Link a;
  ListRaw::Link b;
  StreamLink s1;
  StreamLink s2;
  list.insert(a);
  list.insert(s1);
  list.insert(b);
  list.insert(s2);
  EXPECT_EQ(chain(list), (std::vector<ListRaw::Link const*>{&s2, &s1, &a, &b}));
  EXPECT_EQ(list.count(), 4u);
  EXPECT_EQ(list.version(), 4u);
  list.deleteAll();
}

TEST(ListRawTest, StreamAdapterIntoAnEmptyListIsAlsoItsTail) {
  ListRaw list;
  StreamLink s;
  ListRaw::Link a;
  list.insert(s);
  list.insert(a);
  EXPECT_EQ(chain(list), (std::vector<ListRaw::Link const*>{&s, &a}));
  list.deleteAll();
}

TEST(ListRawTest, RemovalKeepsHeadAndTailRight) {
  ListRaw list;
  ListRaw::Link a;
  ListRaw::Link b;
  ListRaw::Link c;
  ListRaw::Link d;
  ListRaw::Link stranger;
  list.insert(a);
  list.insert(b);
  list.insert(c);

  list.remove(c);  // the tail
  list.insert(d);
  EXPECT_EQ(chain(list), (std::vector<ListRaw::Link const*>{&a, &b, &d}));

  std::uint32_t const version = list.version();
  list.remove(stranger);
  EXPECT_EQ(list.version(), version);
  EXPECT_EQ(list.count(), 3u);

  list.remove(a);  // the head
  list.remove(b);
  EXPECT_EQ(chain(list), (std::vector<ListRaw::Link const*>{&d}));
  list.remove(d);
  EXPECT_EQ(list.head(), nullptr);
  EXPECT_EQ(list.count(), 0u);
  list.insert(a);  // the emptied list has no stale tail
  EXPECT_EQ(chain(list), (std::vector<ListRaw::Link const*>{&a}));
  EXPECT_EQ(list.version(), version + 4);
  list.deleteAll();
}

TEST(ListRawTest, EmptyingUnlinksEveryReactorAndForgetsTheTail) {
  ListRaw list;
  ListRaw::Link a;
  ListRaw::Link b;
  list.insert(a);
  list.insert(b);
  list.deleteAll();
  EXPECT_EQ(list.head(), nullptr);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.version(), 3u);
  EXPECT_EQ(a.kynNext(), nullptr);

  ListRaw::Link c;
  list.insert(c);
  EXPECT_EQ(chain(list), (std::vector<ListRaw::Link const*>{&c}));
  EXPECT_EQ(b.kynNext(), nullptr);
  list.deleteAll();

  ListRaw empty;
  empty.deleteAll();
  EXPECT_EQ(empty.version(), 1u);
}

class NotifieeListTest : public ::testing::Test {
 protected:
  Ptr<ProbeReactor> reactor(char const* tag) { return Kyn::make<ProbeReactor>(&log, tag); }

  Log log;  // outlives every reactor of a test
  Ptr<Probe> probe = Kyn::make<Probe>("probe");
};

TEST_F(NotifieeListTest, AttachingBindsCountsAndLists) {
  Ptr<ProbeReactor> const a = reactor("a");
  a->isRegisteredNotifieeIs(true);  // without a notifier this only sets the flag
  EXPECT_TRUE(a->isRegisteredNotifiee());
  EXPECT_EQ(probe->notifieeList().count(), 0u);

  a->notifierIs(probe);
  EXPECT_EQ(a->notifier(), probe.ptr());
  EXPECT_EQ(probe->references(), 2u);
  EXPECT_EQ(Fixture::listed(*probe), (std::vector<ListRaw::Link const*>{a.ptr()}));
  EXPECT_EQ(a->name(), "probe");

  a->isRegisteredNotifieeIs(true);  // twice adds it once
  EXPECT_EQ(probe->notifieeList().count(), 1u);

  a->isWeakReferenceIs(true);
  EXPECT_EQ(probe->references(), 1u);
}

TEST_F(NotifieeListTest, OrdinaryReactorsInAttachOrderAfterStreamAdapters) {
  Ptr<ProbeReactor> const a = reactor("a");
  Ptr<ProbeReactor> const s1 = reactor("s1");
  Ptr<ProbeReactor> const b = reactor("b");
  Ptr<ProbeReactor> const s2 = reactor("s2");
  s1->streamAdapter = true;
  s2->streamAdapter = true;
  for (ProbeReactor* r : {a.ptr(), s1.ptr(), b.ptr(), s2.ptr()}) {
    Fixture::attach(*r, *probe, true);
  }
  EXPECT_EQ(Fixture::listed(*probe),
            (std::vector<ListRaw::Link const*>{s2.ptr(), s1.ptr(), a.ptr(), b.ptr()}));
  probe->levelIs(1);
  EXPECT_EQ(log, (Log{"s2 level", "s1 level", "a level", "b level"}));
}

// Forwards to an adapter; the list asks the adapter whether it is a stream adapter.
class Forwarder : public ProbeReactor {
 public:
  Forwarder(Log* log, Ptr<PtrInterface::NotifieeConst> adapter)
      : ProbeReactor(log, "forwarder"), adapter_(std::move(adapter)) {}
  Ptr<PtrInterface::NotifieeConst> kynReactor() const override { return adapter_; }

 private:
  Ptr<PtrInterface::NotifieeConst> adapter_;
};

class StreamAdapter : public Kyn::PtrInterface::NotifieeConst {
 public:
  bool isStreamAdapter() const override { return true; }
};

TEST_F(NotifieeListTest, ForwarderOfAStreamAdapterGoesToTheHead) {
  Ptr<ProbeReactor> const a = reactor("a");
  Fixture::attach(*a, *probe);
  Ptr<Forwarder> const forwarder = Kyn::make<Forwarder>(&log, Kyn::make<StreamAdapter>());
  Fixture::attach(*forwarder, *probe);
  EXPECT_EQ(Fixture::listed(*probe), (std::vector<ListRaw::Link const*>{forwarder.ptr(), a.ptr()}));
}

TEST_F(NotifieeListTest, WithdrawingTwiceChangesTheListOnce) {
  Ptr<ProbeReactor> const a = reactor("a");
  Fixture::attach(*a, *probe);
  std::uint32_t const version = probe->notifieeList().version();
  a->isRegisteredNotifieeIs(false);
  a->isRegisteredNotifieeIs(false);
  EXPECT_EQ(probe->notifieeList().count(), 0u);
  EXPECT_EQ(probe->notifieeList().version(), version + 1);
  EXPECT_EQ(a->notifier(), probe.ptr());  // still bound, hears nothing
  probe->levelIs(1);
  EXPECT_TRUE(log.empty());
}

TEST_F(NotifieeListTest, BindingToAnotherTypeOrToNullUnbinds) {
  Ptr<Fixture::Other> const other = Kyn::make<Fixture::Other>("other");
  Ptr<ProbeReactor> const a = reactor("a");
  Fixture::attach(*a, *probe);
  a->notifierIs(other);
  EXPECT_EQ(a->notifier(), nullptr);
  EXPECT_EQ(probe->notifieeList().count(), 0u);
  EXPECT_EQ(probe->references(), 1u);
  EXPECT_EQ(other->references(), 1u);
  EXPECT_TRUE(a->isRegisteredNotifiee());

  a->notifierIs(probe);  // registered, so bound means listed again
  EXPECT_EQ(probe->notifieeList().count(), 1u);
  a->notifierIs(nullptr);
  EXPECT_EQ(probe->notifieeList().count(), 0u);
  EXPECT_EQ(a->name(), "");
}

TEST_F(NotifieeListTest, RebindingMovesTheReactorAndAWeakOneCountsNeither) {
  Ptr<Probe> const second = Kyn::make<Probe>("second");
  Ptr<ProbeReactor> const strong = reactor("strong");
  Ptr<ProbeReactor> const weak = reactor("weak");
  Fixture::attach(*strong, *probe);
  Fixture::attach(*weak, *probe, true);
  EXPECT_EQ(probe->references(), 2u);

  strong->notifierIs(second);
  weak->notifierIs(second);
  EXPECT_EQ(probe->notifieeList().count(), 0u);
  EXPECT_EQ(Fixture::listed(*second),
            (std::vector<ListRaw::Link const*>{strong.ptr(), weak.ptr()}));
  EXPECT_EQ(probe->references(), 1u);
  EXPECT_EQ(second->references(), 2u);
  EXPECT_EQ(weak->name(), "second");
}

TEST_F(NotifieeListTest, SwitchedBackOnReactorRejoinsAtTheTail) {
  Ptr<ProbeReactor> const a = reactor("a");
  Ptr<ProbeReactor> const b = reactor("b");
  Ptr<ProbeReactor> const c = reactor("c");
  Ptr<ProbeReactor> const idle = reactor("idle");
  for (ProbeReactor* r : {a.ptr(), b.ptr(), c.ptr()}) {
    Fixture::attach(*r, *probe);
  }
  idle->notifierIs(probe);  // bound, never registered

  b->hasNotificationActiveIs(false);
  idle->hasNotificationActiveIs(false);
  EXPECT_EQ(Fixture::listed(*probe), (std::vector<ListRaw::Link const*>{a.ptr(), c.ptr()}));
  b->hasNotificationActiveIs(true);
  idle->hasNotificationActiveIs(true);
  EXPECT_EQ(Fixture::listed(*probe),
            (std::vector<ListRaw::Link const*>{a.ptr(), c.ptr(), b.ptr()}));
}

TEST_F(NotifieeListTest, EndingReactorLeavesTheList) {
  Ptr<ProbeReactor> a = reactor("a");
  Ptr<ProbeReactor> const b = reactor("b");
  Fixture::attach(*a, *probe);
  Fixture::attach(*b, *probe);
  a = nullptr;
  EXPECT_EQ(Fixture::listed(*probe), (std::vector<ListRaw::Link const*>{b.ptr()}));
  EXPECT_EQ(probe->references(), 2u);
}

TEST_F(NotifieeListTest, ReactorMarkedForDeletionStillLeavesTheList) {
  Ptr<ProbeReactor> a = reactor("a");
  Ptr<ProbeReactor> const b = reactor("b");
  Fixture::attach(*a, *probe, true);
  Fixture::attach(*b, *probe, true);
  a->kynMarkedForDeletionIs(true);
  a = nullptr;
  EXPECT_EQ(Fixture::listed(*probe), (std::vector<ListRaw::Link const*>{b.ptr()}));
  probe->levelIs(1);  // would follow the freed reactor if it were still listed
  EXPECT_EQ(log, (Log{"a ended", "b level"}));
  EXPECT_EQ(probe->references(), 1u);
}

TEST_F(NotifieeListTest, WeakReactorsOutliveTheirEntitySafely) {
  Ptr<ProbeReactor> const listed = reactor("listed");
  Ptr<ProbeReactor> const silenced = reactor("silenced");
  Ptr<ProbeReactor> const unregistered = reactor("unregistered");
  Fixture::attach(*listed, *probe, true);
  Fixture::attach(*silenced, *probe, true);
  silenced->hasNotificationActiveIs(false);
  unregistered->notifierIs(probe);
  unregistered->isWeakReferenceIs(true);
  ASSERT_EQ(probe->references(), 1u);

  probe = nullptr;  // the listed reactor hears of the last reference, then the entity ends
  EXPECT_EQ(log, (Log{"listed zeroReferences"}));
  for (ProbeReactor* r : {listed.ptr(), silenced.ptr(), unregistered.ptr()}) {
    EXPECT_EQ(r->notifier(), nullptr);
    EXPECT_EQ(r->name(), "");
  }
  EXPECT_EQ(listed->kynNext(), nullptr);

  silenced->hasNotificationActiveIs(true);  // finds no entity to rejoin
  EXPECT_TRUE(silenced->isRegisteredNotifiee());
  listed->isRegisteredNotifieeIs(false);
  // Ending the reactors now touches nothing of the entity (the address sanitizer checks).
}

TEST_F(NotifieeListTest, EntityEndingByScopeTellsNoReactor) {
  Ptr<ProbeReactor> const a = reactor("a");
  Ptr<ProbeReactor> const b = reactor("b");
  {
    Probe local("local");
    Fixture::attach(*a, local);
    Fixture::attach(*b, local, true);
    local.levelIs(1);
  }
  EXPECT_EQ(log, (Log{"a level", "b level"}));
  EXPECT_EQ(a->notifier(), nullptr);
  EXPECT_EQ(b->notifier(), nullptr);
}

TEST_F(NotifieeListTest, StrongReactorKeepsItsEntityAlive) {
  Probe* const raw = probe.ptr();
  Ptr<ProbeReactor> a = reactor("a");
  Fixture::attach(*a, *probe);
  probe = nullptr;
  EXPECT_EQ(raw->references(), 1u);
  EXPECT_EQ(a->name(), "probe");
  a = nullptr;  // ends the reactor, and with its reference the entity
  EXPECT_EQ(log, (Log{"a ended"}));
}

}  // namespace
