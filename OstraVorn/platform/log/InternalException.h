// The runtime's internal error: a broken rule of the runtime's own protocols, such as bytes
// from a peer that do not follow the attribute log's format, or a log used out of order.
// It is not a range error, so code that refuses values with a Kyn::RangeException and
// catches those passes it on unchanged.
#pragma once

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/String8.h>

#include <utility>

namespace Kyn {

class InternalException : public Exception {
 public:
  static constexpr Id id = 14;
  explicit InternalException(String8 message, IdBitArray ids = {}) noexcept
      : Exception(std::move(message), ids.add(id)) {}
};

[[noreturn]] void throwInternalException(char const* message);
[[noreturn]] void throwInternalException(String8 const& message);

}  // namespace Kyn
