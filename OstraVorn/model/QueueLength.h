// A queue length, for the thresholds and limits of queue lengths. 0 (empty) is a valid
// length; min is a named constant only.
#pragma once

#include <OstraVorn/framework/BoundedInteger.h>
#include <OstraVorn/model/Export.h>

#include <cstdint>

namespace Vorn {

// clang-format off
//  kind      id  name   Name   type           default or value
#define VORN_QUEUE_LENGTH_ATTRIBUTES(ROW)                \
  ROW(Value,    2, value, Value, std::uint32_t, 0)       \
  ROW(Constant, 3, empty, Empty, std::uint32_t, 0)       \
  ROW(Constant, 4, min,   Min,   std::uint32_t, 1)       \
  ROW(Constant, 5, max,   Max,   std::uint32_t, 2147483648u)
// clang-format on

class VORN_EXPORT QueueLength {
  KYN_BOUNDED_INTEGER(QueueLength, VORN_QUEUE_LENGTH_ATTRIBUTES, empty, max,
                      "QueueLength::value < QueueLength::empty or > QueueLength::max not allowed")
  bool operator==(QueueLength const&) const noexcept = default;
};

}  // namespace Vorn
