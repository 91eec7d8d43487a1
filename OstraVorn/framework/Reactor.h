// The reactor base. A reactor (notifiee) listens to one object, its notifier, and is told
// of each change of it. The reactor holds its notifier counted unless it is weak.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace Kyn {

class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  // The reactor's 32-bit flag set. The notification bits are what a host may replace with
  // notificationFlagsIs; the others belong to the runtime and survive that.
  class Kyn_BitSet {
   public:
    static constexpr std::uint32_t registrationRemembered = 0x00080000u;
    static constexpr std::uint32_t attached = 0x04000000u;
    static constexpr std::uint32_t runtimeBits = 0x05700000u;

    constexpr Kyn_BitSet() noexcept = default;
    constexpr explicit Kyn_BitSet(std::uint32_t value) noexcept : value_(value) {}

    static constexpr Kyn_BitSet notificationBitMask() noexcept { return Kyn_BitSet(~runtimeBits); }
    void notificationFlagsIs(Kyn_BitSet bits) noexcept {
      value_ = (bits.value_ & ~runtimeBits) | (value_ & runtimeBits);
    }

    constexpr std::uint32_t value() const noexcept { return value_; }
    constexpr bool has(std::uint32_t bits) const noexcept { return (value_ & bits) == bits; }
    void bitsIs(std::uint32_t bits, bool on) noexcept {
      value_ = on ? (value_ | bits) : (value_ & ~bits);
    }
    constexpr bool operator==(Kyn_BitSet const&) const noexcept = default;

   private:
    std::uint32_t value_ = 0;
  };

  // Inline, since short-lived generic values make and end reactors at a high rate.
  NotifieeConst() noexcept { kynCountFlagsIs(CountWord::notificationActive, true); }
  ~NotifieeConst() override {
    if (PtrInterface const* const old = std::exchange(notifier_, nullptr); old != nullptr) {
      old->referencesDec();
    }
  }

  // Off takes the reactor out of its notifier's list and remembers whether it was
  // registered; on puts it back only then.
  void hasNotificationActiveIs(bool active) override;

  // The object that reacts: the reactor itself, or the object it forwards to (a log
  // adapter for its forwarder, an entity wrapper for its reactor).
  virtual Ptr<NotifieeConst> kynReactor() const;
  virtual NotifieeConst* kynRawReactor() const;
  // True for the attribute-log adapters, which hear every change first.
  virtual bool isStreamAdapter() const { return false; }
  // Whether the reactor belongs in its notifier's list; the base only stores it.
  virtual void isRegisteredNotifieeIs(bool registered) const;
  virtual String8 name() const;
  // The base keeps the notifier counted, whatever the weak flag says; the entity reactors
  // make up for a weak one.
  virtual void notifierIs(Ptr<PtrInterface const> const& notifier);

  // A handler of this reactor threw during a pass over the attribute with this id;
  // kynNotificationError() (Entity.h) holds what it threw until this returns. What this
  // throws in turn leaves the mutator that made the change, which stays made, and the later
  // reactors are not told. The passes of an entity's end, which no caller awaits, are the
  // exception: there what this throws is dropped and the pass goes on with the next reactor.
  // They are the pass over the loss of the entity's last reference (onZeroReferences, id 5)
  // and the removal of its child entities as it is destroyed.
  virtual void onNotificationException(AttributeId) {}
  // The notifier lost its last reference.
  virtual void onZeroReferences() {}

  // Weak: the notifier pointer owns no reference.
  void isWeakReferenceIs(bool weak);
  bool isWeakReference() const noexcept { return weak_; }
  bool isRegisteredNotifiee() const noexcept { return registered_; }
  PtrInterface const* notifier() const noexcept { return notifier_; }
  // The notifier as another thread sees it. A sync mode received on one thread asks the
  // adapters of every log whether they are its entity's, those of other threads' logs too,
  // whose entities may end meanwhile: under thread-safe pointers the notifier is read here,
  // and forgotten when its entity ends, atomically.
  PtrInterface const* kynNotifierShared() const noexcept {
    if (enableThreadSafePointers) [[unlikely]] {
      return std::atomic_ref(notifier_).load(std::memory_order_relaxed);
    }
    return notifier_;
  }
  Kyn_BitSet kyn_bitSet() const noexcept { return flags_; }
  void kyn_bitSetIs(Kyn_BitSet flags) noexcept { flags_ = flags; }

 protected:
  // Forgets the notifier without touching its count: the notifier is gone.
  void kynNotifierGone() noexcept {
    if (enableThreadSafePointers) [[unlikely]] {
      std::atomic_ref(notifier_).store(nullptr, std::memory_order_relaxed);
    } else {
      notifier_ = nullptr;
    }
  }
  void kynRegisteredIs(bool registered) const noexcept { registered_ = registered; }

 private:
  mutable Kyn_BitSet flags_{Kyn_BitSet::attached};
  // Mutable for kynNotifierShared, which reads it atomically.
  mutable PtrInterface const* notifier_ = nullptr;
  bool weak_ = false;
  mutable bool registered_ = false;
};

class PtrInterface::Notifiee : public PtrInterface::NotifieeConst {};

}  // namespace Kyn
