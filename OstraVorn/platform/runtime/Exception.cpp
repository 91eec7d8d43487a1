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

namespace detail {
constinit thread_local ExpectState expectState __attribute__((tls_model("initial-exec")));
}  // namespace detail

}  // namespace Kyn
