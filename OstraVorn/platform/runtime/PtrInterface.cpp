#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/platform/runtime/PointerTracking.h>

#include <new>

namespace Kyn {

// Constant-initialised, so it is ready before any library's static initialiser runs.
constinit bool VFPtrInterface::enableThreadSafePointers = false;

void VFPtrInterface::operator delete(void* object, std::size_t size) noexcept {
  static_cast<void>(size);
  ::operator delete(object);
}

bool VFPtrInterface::kynReferencesIncUnlessEnding() const noexcept {
  auto const live = [](std::uint32_t word) {
    return (word & CountWord::references) != 0 && (word & CountWord::keepAlive) == 0;
  };
  if (!enableThreadSafePointers) {
    if (!live(count_)) {
      return false;
    }
    ++count_;
    return true;
  }
  std::atomic_ref<std::uint32_t> word(count_);
  std::uint32_t seen = word.load();
  while (live(seen)) {
    if (word.compare_exchange_weak(seen, seen + 1)) {
      return true;
    }
  }
  return false;
}

void PtrInterface::hasNotificationActiveIs(bool active) {
  kynCountFlagsIs(CountWord::notificationActive, active);
}

std::uint32_t PtrInterface::kynAuditErrors(std::uint32_t) const { return 0; }

std::uint32_t PtrInterface::auditErrors(std::uint32_t level) const {
  if ((level & 0x80000000u) != 0) {
    return 0;
  }
  return kynAuditErrors(level);
}

void PtrInterface::referencesLeak() const {
  referencesInc();
  if (ptrifTrackOn_) {
    PtrTrack::ptrifDel(this);
  }
}

// The keep-alive flag is held while the object hears of its last reference, so the
// references that its reactors take and drop meanwhile cannot release it a second time. A
// reference taken meanwhile keeps the object; else it is deleted with the flag still set,
// because destructors notify reactors too.
void PtrInterface::handleZeroRef() const {
  kynCountFlagsIs(CountWord::keepAlive, true);
  auto* const self = const_cast<PtrInterface*>(this);
  self->zeroReferencesIs(true);
  if (kynKeepAliveDelUnlessUnreferenced()) {
    return;
  }
  delete self;
}

void* PtrInterface::operator new(std::size_t size) { return ::operator new(size); }

void PtrInterface::operator delete(void* object, std::size_t size) noexcept {
  static_cast<void>(size);
  ::operator delete(object);
}

}  // namespace Kyn
