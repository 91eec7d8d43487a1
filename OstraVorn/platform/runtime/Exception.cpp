#include <OstraVorn/framework/Exception.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Kyn {

void throwRangeException(char const* message) { throw RangeException(String8(message)); }

void throwRangeException(String8 const& message) { throw RangeException(message); }

String8 format(char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  std::va_list again;
  va_copy(again, arguments);
  int const length = std::vsnprintf(nullptr, 0, pattern, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) {
    std::vsnprintf(text.data(), text.size() + 1, pattern, again);
  }
  va_end(again);
  return String8(std::string_view(text));
}

namespace {
constinit thread_local Exception::Id expected = 0;
constinit thread_local bool inExpectScope = false;
}  // namespace

Expect::Expect(Exception::Id id) noexcept : previous_(expected), previousInScope_(inExpectScope) {
  expected = id;
  inExpectScope = true;
}

Expect::~Expect() {
  expected = previous_;
  inExpectScope = previousInScope_;
}

Expect::Outside::Outside(Expect const& inner) noexcept
    : previous_(expected), previousInScope_(inExpectScope) {
  expected = inner.previous_;
  inExpectScope = inner.previousInScope_;
}

Expect::Outside::~Outside() {
  expected = previous_;
  inExpectScope = previousInScope_;
}

bool Expect::inScope() noexcept { return inExpectScope; }

Exception::Id Expect::current() noexcept { return expected; }

}  // namespace Kyn
