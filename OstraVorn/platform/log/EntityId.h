// The id of an entity on an attribute log: two 32-bit words, given out by the runtime. Id 1
// (first word 1, second word 0) stands for the log itself, to which entities are introduced.
#pragma once

#include <compare>
#include <cstdint>

namespace Kyn {

class EntityId {
 public:
  constexpr EntityId() noexcept = default;
  constexpr EntityId(std::uint32_t first, std::uint32_t second) noexcept
      : first_(first), second_(second) {}

  constexpr std::uint32_t first() const noexcept { return first_; }
  constexpr std::uint32_t second() const noexcept { return second_; }

  constexpr bool operator==(EntityId const&) const noexcept = default;
  // clang-tidy 14 takes the defaulted comparison's 0 for a null pointer.
  // NOLINTNEXTLINE(modernize-use-nullptr)
  constexpr std::strong_ordering operator<=>(EntityId const&) const noexcept = default;

 private:
  std::uint32_t first_ = 0;
  std::uint32_t second_ = 0;
};

}  // namespace Kyn
