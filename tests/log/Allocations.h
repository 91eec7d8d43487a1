// Counts the allocations of the program while a test opens a window; the counting
// operator new of this test program is in Allocations.cpp.
#pragma once

#include <cstddef>

namespace LogTest {

struct Allocations {
  int count = 0;
  std::size_t bytes = 0;
};

void countingIs(bool on) noexcept;
Allocations allocationsCounted() noexcept;

// The allocations made by the calls inside one window.
template <class Body>
Allocations allocationsOf(Body const& body) {
  countingIs(true);
  body();
  countingIs(false);
  return allocationsCounted();
}

}  // namespace LogTest
