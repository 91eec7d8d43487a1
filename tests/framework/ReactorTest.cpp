// The reactor base: its starting state, flag set, notifier reference and the notification
// switch that takes a reactor out of its list and puts it back.
#include <OstraVorn/framework/Reactor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Kyn::Ptr;
using Kyn::PtrInterface;
using BitSet = PtrInterface::NotifieeConst::Kyn_BitSet;

class Target : public PtrInterface {};

// Records every registration request that the notification switch makes.
class SwitchedReactor : public PtrInterface::NotifieeConst {
 public:
  void isRegisteredNotifieeIs(bool registered) const override {
    requests.push_back(registered);
    PtrInterface::NotifieeConst::isRegisteredNotifieeIs(registered);
  }
  mutable std::vector<bool> requests;
};

TEST(ReactorBaseTest, StartsActiveAttachedAndFree) {
  Ptr<SwitchedReactor> const reactor = Kyn::make<SwitchedReactor>();
  EXPECT_TRUE(reactor->hasNotificationActive());
  EXPECT_EQ(reactor->countWord(), Kyn::CountWord::notificationActive | 1u);
  EXPECT_EQ(reactor->kyn_bitSet().value(), 0x04000000u);
  EXPECT_FALSE(reactor->isWeakReference());
  EXPECT_FALSE(reactor->isRegisteredNotifiee());
  EXPECT_EQ(reactor->notifier(), nullptr);
  EXPECT_EQ(reactor->name(), "");
  EXPECT_FALSE(reactor->isStreamAdapter());
  EXPECT_EQ(reactor->kynRawReactor(), reactor.ptr());
  EXPECT_EQ(reactor->kynReactor().ptr(), reactor.ptr());
}

TEST(ReactorBitSetTest, NotificationFlagsReplaceAllButTheRuntimeBits) {
  EXPECT_EQ(BitSet::notificationBitMask().value(), 0xfa8fffffu);
  struct Case {
    std::uint32_t old;
    std::uint32_t given;
    std::uint32_t result;
  };
  Case const cases[] = {
      {0x00000000u, 0xffffffffu, 0xfa8fffffu},
      {0xffffffffu, 0x00000000u, 0x05700000u},
      {0x04000000u, 0x00080001u, 0x04080001u},  // bit 19 is a notification bit
      {0x00100000u, 0x05700000u, 0x00100000u},  // runtime bits are not taken over
  };
  for (Case const& c : cases) {
    BitSet bits(c.old);
    bits.notificationFlagsIs(BitSet(c.given));
    EXPECT_EQ(bits.value(), c.result) << std::hex << c.old << " " << c.given;
  }
}

TEST(ReactorBaseTest, NotifierIsCountedWhateverTheWeakFlagSays) {
  Ptr<Target> const a = Kyn::make<Target>();
  Ptr<Target> const b = Kyn::make<Target>();
  Ptr<SwitchedReactor> reactor = Kyn::make<SwitchedReactor>();

  reactor->notifierIs(a);
  EXPECT_EQ(reactor->notifier(), a.ptr());
  EXPECT_EQ(a->references(), 2u);
  reactor->notifierIs(a);
  EXPECT_EQ(a->references(), 2u);
  reactor->notifierIs(b);
  EXPECT_EQ(a->references(), 1u);
  EXPECT_EQ(b->references(), 2u);

  reactor->isWeakReferenceIs(true);  // gives up the reference it holds
  EXPECT_EQ(b->references(), 1u);
  reactor->isWeakReferenceIs(false);  // and takes it back
  EXPECT_EQ(b->references(), 2u);

  reactor->notifierIs(nullptr);
  EXPECT_EQ(b->references(), 1u);
  reactor->isWeakReferenceIs(true);
  reactor->notifierIs(a);  // the base counts the new notifier even for a weak reactor
  EXPECT_EQ(a->references(), 2u);
  reactor->notifierIs(nullptr);  // and drops it again
  EXPECT_EQ(a->references(), 1u);

  reactor->isWeakReferenceIs(false);
  reactor->notifierIs(b);
  EXPECT_EQ(b->references(), 2u);
  reactor = nullptr;  // the destructor drops the reference it holds
  EXPECT_EQ(b->references(), 1u);
}

TEST(ReactorBaseTest, SwitchingOffWithdrawsAndRemembersRegistration) {
  Ptr<SwitchedReactor> const reactor = Kyn::make<SwitchedReactor>();
  reactor->isRegisteredNotifieeIs(true);
  reactor->requests.clear();

  reactor->hasNotificationActiveIs(false);
  EXPECT_FALSE(reactor->hasNotificationActive());
  EXPECT_TRUE(reactor->kyn_bitSet().has(BitSet::registrationRemembered));
  EXPECT_EQ(reactor->requests, std::vector<bool>{false});
  EXPECT_FALSE(reactor->isRegisteredNotifiee());

  reactor->hasNotificationActiveIs(false);  // no change, no request
  EXPECT_EQ(reactor->requests.size(), 1u);

  reactor->hasNotificationActiveIs(true);
  EXPECT_TRUE(reactor->hasNotificationActive());
  EXPECT_EQ(reactor->requests, (std::vector<bool>{false, true}));
  EXPECT_TRUE(reactor->isRegisteredNotifiee());
  EXPECT_TRUE(reactor->kyn_bitSet().has(BitSet::registrationRemembered));  // not cleared
}

TEST(ReactorBaseTest, UnregisteredReactorStaysOutWhenSwitchedBackOn) {
  Ptr<SwitchedReactor> const reactor = Kyn::make<SwitchedReactor>();
  reactor->hasNotificationActiveIs(false);
  EXPECT_FALSE(reactor->kyn_bitSet().has(BitSet::registrationRemembered));
  reactor->hasNotificationActiveIs(true);
  EXPECT_EQ(reactor->requests, std::vector<bool>{false});
  EXPECT_FALSE(reactor->isRegisteredNotifiee());
  EXPECT_EQ(reactor->kyn_bitSet().value(), 0x04000000u);
}

TEST(ReactorBaseTest, NotifieeAddsNothing) {
  class Plain : public PtrInterface::Notifiee {};
  Ptr<Plain> const reactor = Kyn::make<Plain>();
  EXPECT_TRUE(reactor->hasNotificationActive());
  reactor->onNotificationException(258);  // the defaults do nothing
  reactor->onZeroReferences();
  EXPECT_EQ(reactor->references(), 1u);
}

}  // namespace
