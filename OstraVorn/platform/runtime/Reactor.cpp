#include <OstraVorn/framework/Reactor.h>

namespace Kyn {

void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) {
    return;
  }
  kynCountFlagsIs(CountWord::notificationActive, active);
  if (active) {
    if (flags_.has(Kyn_BitSet::registrationRemembered)) {
      isRegisteredNotifieeIs(true);
    }
    return;
  }
  flags_.bitsIs(Kyn_BitSet::registrationRemembered, registered_);
  isRegisteredNotifieeIs(false);
}

Ptr<PtrInterface::NotifieeConst> PtrInterface::NotifieeConst::kynReactor() const {
  return Ptr<NotifieeConst>(kynRawReactor());
}

PtrInterface::NotifieeConst* PtrInterface::NotifieeConst::kynRawReactor() const {
  return const_cast<NotifieeConst*>(this);
}

void PtrInterface::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
  registered_ = registered;
}

String8 PtrInterface::NotifieeConst::name() const { return {}; }

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  if (notifier.ptr() == notifier_) {
    return;
  }
  if (notifier) {
    notifier->referencesInc();
  }
  if (PtrInterface const* const old = std::exchange(notifier_, notifier.ptr()); old != nullptr) {
    old->referencesDec();
  }
}

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
  if (weak == weak_) {
    return;
  }
  weak_ = weak;
  if (notifier_ == nullptr) {
    return;
  }
  if (weak) {
    notifier_->referencesDec();
  } else {
    notifier_->referencesInc();
  }
}

}  // namespace Kyn
