#include <OstraVorn/platform/runtime/PointerTracking.h>

#include <atomic>

namespace Kyn {

constinit bool ptrifTrackOn_ = false;

namespace {
constinit std::atomic<std::size_t> forgotten{0};
}  // namespace

void PtrTrack::ptrifDel(void const*) { forgotten.fetch_add(1, std::memory_order_relaxed); }

std::size_t PtrTrack::ptrifDelCount() { return forgotten.load(std::memory_order_relaxed); }

}  // namespace Kyn
