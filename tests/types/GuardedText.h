// A text for the readers to read, in a string block of exactly its size whose terminator
// the address sanitizer guards: a reader that touches any byte past the text's end is
// caught. Without the sanitizer it is a plain string.
#pragma once

#include <OstraVorn/framework/String8.h>

#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VORN_TEST_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace VornTest {

class GuardedText {
 public:
  explicit GuardedText(std::string_view bytes) : text_(bytes) { guard(true); }
  ~GuardedText() { guard(false); }
  GuardedText(GuardedText const&) = delete;
  GuardedText& operator=(GuardedText const&) = delete;

  Kyn::String8 const& text() const noexcept { return text_; }

 private:
  void guard(bool on) const noexcept {
#ifdef VORN_TEST_ADDRESS_SANITIZER
    // The empty string's block is shared by every empty string and is left alone.
    if (!text_.empty()) {
      char const* const terminator = text_.charPtr() + text_.size();
      if (on) {
        __asan_poison_memory_region(terminator, 1);
      } else {
        __asan_unpoison_memory_region(terminator, 1);
      }
    }
#else
    static_cast<void>(on);
#endif
  }

  Kyn::String8 text_;
};

}  // namespace VornTest
