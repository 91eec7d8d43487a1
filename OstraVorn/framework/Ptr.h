// Counted pointers. A Kyn::Ptr is null or owns one reference to its target; a raw pointer
// is a borrow. Kyn::make is the one way to make a counted object.
#pragma once

#include <OstraVorn/framework/PtrInterface.h>

#include <concepts>
#include <type_traits>
#include <utility>

namespace Kyn {

[[noreturn]] void throwRangeException(char const* message);

namespace detail {
template <class T>
void retain(T* target) noexcept {
  target->referencesInc();
}
template <class T>
void release(T* target) {
  if constexpr (std::is_base_of_v<PtrInterface, std::remove_cv_t<T>>) {
    target->referencesDec();
  } else if (target->kynDropReference() == 0) {
    std::remove_cv_t<T>::kynFree(target);
  }
}
}  // namespace detail

template <class T>
class Ptr {
 public:
  using element_type = T;

  Ptr() noexcept = default;
  Ptr(std::nullptr_t) noexcept {}              // NOLINT(google-explicit-constructor)
  Ptr(T* target) noexcept : target_(target) {  // NOLINT(google-explicit-constructor)
    if (target_ != nullptr) {
      detail::retain(target_);
    }
  }
  Ptr(Ptr const& other) noexcept : Ptr(other.target_) {}
  Ptr(Ptr&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
  template <class U>
    requires std::convertible_to<U*, T*>
  Ptr(Ptr<U> const& other) noexcept : Ptr(other.ptr()) {}  // NOLINT(google-explicit-constructor)
  template <class U>
    requires std::convertible_to<U*, T*>
  Ptr(Ptr<U>&& other) noexcept  // NOLINT(google-explicit-constructor)
      : target_(other.kynRelinquish()) {}
  ~Ptr() { reset(); }

  Ptr& operator=(Ptr const& other) {  // NOLINT(bugprone-unhandled-self-assignment)
    ptrAssign(other.target_);
    return *this;
  }
  Ptr& operator=(Ptr&& other) noexcept {
    if (this != &other) {
      T* const old = std::exchange(target_, std::exchange(other.target_, nullptr));
      if (old != nullptr) {
        detail::release(old);
      }
    }
    return *this;
  }
  Ptr& operator=(T* target) {
    ptrAssign(target);
    return *this;
  }
  Ptr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  // The new reference is taken before the old one is dropped, so assigning an object that
  // only the old target keeps alive is safe.
  void ptrAssign(T* target) {
    if (target == target_) {
      return;
    }
    if (target != nullptr) {
      detail::retain(target);
    }
    T* const old = std::exchange(target_, target);
    if (old != nullptr) {
      detail::release(old);
    }
  }
  // The pointer is cleared before its target is released, since releasing it may call
  // back into code that reads this pointer.
  void reset() {
    if (T* const old = std::exchange(target_, nullptr); old != nullptr) {
      detail::release(old);
    }
  }

  T* ptr() const noexcept { return target_; }
  T* operator->() const noexcept { return target_; }
  T& operator*() const noexcept { return *target_; }
  explicit operator bool() const noexcept { return target_ != nullptr; }

  template <class U>
  bool operator==(Ptr<U> const& other) const noexcept {
    return target_ == other.ptr();
  }
  bool operator==(T const* other) const noexcept { return target_ == other; }
  bool operator==(std::nullptr_t) const noexcept { return target_ == nullptr; }

  // Hands the reference over to the caller, leaving this pointer null.
  T* kynRelinquish() noexcept { return std::exchange(target_, nullptr); }

 private:
  T* target_ = nullptr;
};

// A counted pointer that is never null once made.
template <class T>
class ValidPtr : public Ptr<T> {
 public:
  ValidPtr(Ptr<T> target) : Ptr<T>(std::move(target)) {  // NOLINT(google-explicit-constructor)
    if (!*this) {
      throwRangeException("null ValidPtr");
    }
  }
};

// Makes a counted object. It is kept alive while it is being made, so its constructor
// may hand out counted pointers to itself.
template <class T, class... Args>
Ptr<T> make(Args&&... args) {
  Ptr<T> made(new T(std::forward<Args>(args)...));
  made->kynConstructionDone();
  return made;
}

}  // namespace Kyn
