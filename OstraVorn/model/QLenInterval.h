// The queue-length update interval. It has no equality of its own: compare value().
#pragma once

#include <OstraVorn/framework/BoundedInteger.h>
#include <OstraVorn/model/Export.h>

#include <cstdint>

namespace Vorn {

// clang-format off
//  kind           id  name   Name   type           default or value
#define VORN_QLEN_INTERVAL_ATTRIBUTES(ROW)                  \
  ROW(ReadOnlyValue, 2, value, Value, std::uint32_t, 5000000) \
  ROW(Constant,      3, min,   Min,   std::uint32_t, 80)      \
  ROW(Constant,      4, max,   Max,   std::uint32_t, 10000000)
// clang-format on

class VORN_EXPORT QLenInterval {
  KYN_BOUNDED_INTEGER(QLenInterval, VORN_QLEN_INTERVAL_ATTRIBUTES, min, max,
                      "QLenInterval::value < QLenInterval::min or > QLenInterval::max not allowed")
};

}  // namespace Vorn
