// The errors of the framework. Every range, parse and pointer failure is a
// Kyn::RangeException whose message says what was refused.
#pragma once

#include <OstraVorn/framework/String8.h>

#include <cstdint>
#include <exception>

namespace Kyn {

class Exception : public std::exception {
 public:
  using Id = std::uint32_t;

  // A set of exception identifiers below 64.
  class IdBitArray {
   public:
    static constexpr Id capacity = 64;

    constexpr IdBitArray() noexcept = default;
    // An identifier the set cannot hold leaves it as it was, rather than standing in for
    // another one.
    constexpr IdBitArray add(Id id) const noexcept {
      IdBitArray result = *this;
      if (id < capacity) {
        result.words_[id / 32] |= 1u << (id % 32);
      }
      return result;
    }
    constexpr bool has(Id id) const noexcept {
      return id < capacity && (words_[id / 32] & (1u << (id % 32))) != 0;
    }
    constexpr bool empty() const noexcept { return words_[0] == 0 && words_[1] == 0; }
    constexpr bool operator==(IdBitArray const&) const noexcept = default;

   private:
    std::uint32_t words_[2] = {0, 0};
  };

  Exception(String8 message, IdBitArray ids) noexcept : message_(std::move(message)), ids_(ids) {}

  char const* what() const noexcept override { return message_.charPtr(); }
  String8 const& message() const noexcept { return message_; }
  IdBitArray ids() const noexcept { return ids_; }

 private:
  String8 message_;
  IdBitArray ids_;
};

class RangeException : public Exception {
 public:
  static constexpr Id id = 12;
  explicit RangeException(String8 message, IdBitArray ids = {}) noexcept
      : Exception(std::move(message), ids.add(id)) {}
};

[[noreturn]] void throwRangeException(char const* message);  // NOLINT: also in Ptr.h
[[noreturn]] void throwRangeException(String8 const& message);

// printf-style formatting into a new string.
String8 format(char const* pattern, ...) __attribute__((format(printf, 1, 2)));

namespace detail {
// The innermost expectation scope of a thread. Its storage is in the platform library's static
// thread-local block, so that opening and closing a scope is two loads and two stores.
struct ExpectState {
  std::uint32_t id = 0;
  bool inScope = false;
};
extern constinit thread_local ExpectState expectState __attribute__((tls_model("initial-exec")));
}  // namespace detail

// Names the exception that the code inside the scope expects to see; scopes nest, per
// thread. The notification pass opens one with id 0 around its reactions.
class Expect {
 public:
  explicit Expect(Exception::Id id) noexcept : saved_(detail::expectState) {
    detail::expectState = detail::ExpectState{id, true};
  }
  ~Expect() { detail::expectState = saved_; }
  Expect(Expect const&) = delete;
  Expect& operator=(Expect const&) = delete;

  // The id of the innermost open scope of this thread, or none.
  static bool inScope() noexcept { return detail::expectState.inScope; }
  static Exception::Id current() noexcept { return detail::expectState.id; }

  // Steps out of the innermost scope, `inner`, for its lifetime, back into the scopes that
  // were open when `inner` began; then back into `inner`.
  class Outside {
   public:
    explicit Outside(Expect const& inner) noexcept : saved_(detail::expectState) {
      detail::expectState = inner.saved_;
    }
    ~Outside() { detail::expectState = saved_; }
    Outside(Outside const&) = delete;
    Outside& operator=(Outside const&) = delete;

   private:
    detail::ExpectState saved_;
  };

 private:
  detail::ExpectState saved_;
};

}  // namespace Kyn
