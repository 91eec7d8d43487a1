// A threshold in percent.
#pragma once

#include <OstraVorn/framework/BoundedInteger.h>
#include <OstraVorn/model/Export.h>

#include <cstdint>

namespace Vorn {

// clang-format off
//  kind   id  name   Name   type          default
#define VORN_PERCENTAGE_ATTRIBUTES(ROW) \
  ROW(Value, 2, value, Value, std::uint8_t, 0)
// clang-format on

class VORN_EXPORT Percentage {
  KYN_BOUNDED_INTEGER(Percentage, VORN_PERCENTAGE_ATTRIBUTES, 0, 100,
                      "Percentage::value < 0 or > 100 not allowed")
  bool operator==(Percentage const&) const noexcept = default;
};

}  // namespace Vorn
