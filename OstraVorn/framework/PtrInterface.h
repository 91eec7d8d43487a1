// Counted objects: the 32-bit count word and the two counted bases.
//
// Every long-lived object and every string's data is reference-counted. The count word
// holds the number of references in bits 0 to 28 and three flags above them. An object is
// released when, after a reference is dropped, the references and the keep-alive flag are
// all zero. The decision rests only on the value that the decrement itself returned.
#pragma once

// Every header of Kyn's reaches this one; the rest needs C++20 too.
#if __cplusplus < 202002L
#error "Kyn's headers need C++20 or later: compile with -std=c++20"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kyn {

class KynType;

using AttributeId = std::int32_t;
// The first id of an entity type's own attributes; ids below it are the runtime's.
inline constexpr AttributeId firstEntityAttributeId = 258;

namespace CountWord {
inline constexpr std::uint32_t references = 0x1fffffffu;
// Meaningful for reactors: the reactor wants to hear changes.
inline constexpr std::uint32_t notificationActive = 1u << 29;
// Counts like a reference in the release test. Set while an object is being made, while
// its last reference is being handled, and for good on objects that are never released.
inline constexpr std::uint32_t keepAlive = 1u << 30;
// Kept for the runtime's bookkeeping; it neither counts nor keeps an object alive.
inline constexpr std::uint32_t markedForDeletion = 1u << 31;
inline constexpr std::uint32_t releaseMask = references | keepAlive;
}  // namespace CountWord

// The counted base without a virtual table: string data blocks.
class VFPtrInterface {
 public:
  // When set, every change of a count word is atomic, so counted objects may be shared
  // between threads. Read afresh at every change; set it before objects are shared. Every
  // thread shares the runtime's immortal objects (the empty string's data, the type
  // descriptors), so a process that counts references on more than one thread sets it.
  static bool enableThreadSafePointers;

  VFPtrInterface() noexcept = default;
  VFPtrInterface(VFPtrInterface const&) = delete;
  VFPtrInterface& operator=(VFPtrInterface const&) = delete;

  void referencesInc() const noexcept {
    if (enableThreadSafePointers) {
      std::atomic_ref<std::uint32_t>(count_).fetch_add(1);
    } else {
      ++count_;
    }
  }
  // Drops one reference and returns the new word under the release mask: 0 means that the
  // caller must release the object.
  std::uint32_t kynDropReference() const noexcept {
    std::uint32_t word = 0;
    if (enableThreadSafePointers) {
      word = std::atomic_ref<std::uint32_t>(count_).fetch_sub(1) - 1;
    } else {
      word = --count_;
    }
    return word & CountWord::releaseMask;
  }
  std::uint32_t references() const noexcept { return countWord() & CountWord::references; }
  // Takes a reference only while the object lives, in one step: another reference holds
  // it and the keep-alive flag is clear. False, taking none, for an object being made, for
  // one whose last reference has gone (it is ending, even while its last reactors and its
  // destructors hold it again), and for one made outside Kyn::make, which keeps the flag.
  bool kynReferencesIncUnlessEnding() const noexcept;
  std::uint32_t countWord() const noexcept {
    if (enableThreadSafePointers) {
      return std::atomic_ref<std::uint32_t>(count_).load();
    }
    return count_;
  }

  static void operator delete(void* object, std::size_t size) noexcept;

 protected:
  // Sets or clears flag bits of the count word; atomic under the thread-safety flag, so
  // that a flag change never loses a reference taken at the same time.
  void kynCountFlagsIs(std::uint32_t bits, bool on) const noexcept {
    if (enableThreadSafePointers) {
      std::atomic_ref<std::uint32_t> word(count_);
      if (on) {
        word.fetch_or(bits);
      } else {
        word.fetch_and(~bits);
      }
    } else if (on) {
      count_ |= bits;
    } else {
      count_ &= ~bits;
    }
  }
  // Clears the keep-alive flag unless no reference is left; true when it was cleared.
  bool kynKeepAliveDelUnlessUnreferenced() const noexcept {
    if (!enableThreadSafePointers) {
      if ((count_ & CountWord::references) == 0) {
        return false;
      }
      count_ &= ~CountWord::keepAlive;
      return true;
    }
    std::atomic_ref<std::uint32_t> word(count_);
    std::uint32_t seen = word.load();
    while ((seen & CountWord::references) != 0) {
      if (word.compare_exchange_weak(seen, seen & ~CountWord::keepAlive)) {
        return true;
      }
    }
    return false;
  }

  explicit constexpr VFPtrInterface(std::uint32_t word) noexcept : count_(word) {}

 private:
  mutable std::uint32_t count_ = 0;
};

// The counted base of every object with a virtual table. Objects are made with
// Kyn::make (Ptr.h); one made in any other way, on the stack or as a member, keeps its
// keep-alive flag and is never released by its count.
class PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;
  class Notifiee;

  PtrInterface() noexcept : VFPtrInterface(CountWord::keepAlive) {}
  virtual ~PtrInterface() = default;

  virtual void hasNotificationActiveIs(bool active);
  virtual std::uint32_t kynAuditErrors(std::uint32_t level) const;
  virtual std::uint32_t auditErrors(std::uint32_t level) const;
  // Called when the last reference has gone, before the object is released; whoever
  // takes a reference meanwhile keeps the object alive.
  virtual void zeroReferencesIs(bool) {}
  // The object's type descriptor; null for an object of no registered type.
  virtual KynType const* fwkType() const { return nullptr; }
  // The descriptor of the counted base, which every counted object is: immortal, never
  // null. An entity's wrapper gives the entity's address for it too.
  static KynType* _fwkType();

  bool hasNotificationActive() const noexcept {
    return (countWord() & CountWord::notificationActive) != 0;
  }
  bool kynMarkedForDeletion() const noexcept {
    return (countWord() & CountWord::markedForDeletion) != 0;
  }
  void kynMarkedForDeletionIs(bool marked) const noexcept {
    kynCountFlagsIs(CountWord::markedForDeletion, marked);
  }

  // Drops one reference, releasing the object when the release test says so; returns the
  // new word under the release mask.
  std::uint32_t referencesDec() const {
    std::uint32_t const word = kynDropReference();
    if (word == 0) {
      handleZeroRef();
    }
    return word;
  }
  // Makes the object immortal.
  void referencesLeak() const;
  // Ends the life of an object that failed the release test.
  void handleZeroRef() const;
  // Ends the making of an object: from now on its count alone decides its life.
  void kynConstructionDone() const noexcept { kynCountFlagsIs(CountWord::keepAlive, false); }

  static void* operator new(std::size_t size);
  static void operator delete(void* object, std::size_t size) noexcept;
};

}  // namespace Kyn
