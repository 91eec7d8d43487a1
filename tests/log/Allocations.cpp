/*
 * Replaces the global operator new and delete of the test program with malloc and free, and counts
 * requests and their bytes while a window is open. The replaced forms of new end in allocate,
 * which looks at the switch that countingIs sets. A test opens the window, runs its code, closes
 * the window and then reads the totals; frees are not subtracted.
 */
#include "Allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<int> count{0};
std::atomic<std::size_t> bytes{0};

void* allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    count.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(size, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which would pass for a failure here, so an empty request asks for
  // one byte; the totals still add 0 bytes for it.
  if (void* const block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
// The forms that do not throw go through the ones above, also where the address checker
// brings its own.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  try {
    return operator new(size);
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::nothrow_t const& nothrow) noexcept {
  return operator new(size, nothrow);
}

namespace LogTest {

void countingIs(bool on) noexcept {
  if (on) {
    // Cleared on opening and before the switch goes on, so the totals stay readable after the
    // window closes.
    count = 0;
    bytes = 0;
  }
  counting = on;
}

Allocations allocationsCounted() noexcept { return {count.load(), bytes.load()}; }

}  // namespace LogTest
