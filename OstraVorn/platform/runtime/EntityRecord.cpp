#include <OstraVorn/platform/runtime/EntityRecord.h>

#include <mutex>
#include <new>
#include <type_traits>

namespace Kyn {

namespace {

// The record starts with this many buckets in place and never allocates below it.
constexpr std::size_t initialBucketCount = 256;

// Serial numbers are given in order, so the low bits of a number spread entities evenly
// over a power-of-two number of buckets.
struct State {
  std::mutex mutex;
  std::uint64_t lastSerial = 0;
  std::size_t size = 0;
  std::size_t bucketCount = initialBucketCount;  // a power of two
  Entity** allocated = nullptr;                  // the grown table, or null for the first one
  Entity* initial[initialBucketCount] = {};

  Entity** buckets() noexcept { return allocated != nullptr ? allocated : initial; }
  Entity*& bucketOf(std::uint64_t serial) noexcept { return buckets()[serial & (bucketCount - 1)]; }
};

// Ready before any static initialiser makes an entity, and never torn down, so entities
// that end while the process exits still find it.
static_assert(std::is_trivially_destructible_v<State>);
constinit State state;

}  // namespace

void EntityRecord::entityIs(Entity& entity) noexcept {
  std::lock_guard const lock(state.mutex);
  entity.serial_ = ++state.lastSerial;
  Entity*& bucket = state.bucketOf(entity.serial_);
  entity.recordNext_ = bucket;
  bucket = &entity;
  ++state.size;
  if (state.size <= state.bucketCount) {
    return;
  }
  // Without the memory for a larger table the record keeps working with longer chains.
  std::size_t const grownCount = state.bucketCount * 2;
  auto** const grown = new (std::nothrow) Entity*[grownCount]();
  if (grown == nullptr) {
    return;
  }
  Entity** const old = state.buckets();
  for (std::size_t at = 0; at < state.bucketCount; ++at) {
    for (Entity* member = old[at]; member != nullptr;) {
      Entity* const next = member->recordNext_;
      Entity*& target = grown[member->serial_ & (grownCount - 1)];
      member->recordNext_ = target;
      target = member;
      member = next;
    }
  }
  delete[] state.allocated;
  state.allocated = grown;
  state.bucketCount = grownCount;
}

void EntityRecord::entityDel(Entity& entity) noexcept {
  std::lock_guard const lock(state.mutex);
  for (Entity** link = &state.bucketOf(entity.serial_); *link != nullptr;
       link = &(*link)->recordNext_) {
    if (*link == &entity) {
      *link = entity.recordNext_;
      entity.recordNext_ = nullptr;
      --state.size;
      return;
    }
  }
}

Ptr<Entity> EntityRecord::entity(std::uint64_t serial) {
  std::lock_guard const lock(state.mutex);
  for (Entity* member = state.bucketOf(serial); member != nullptr; member = member->recordNext_) {
    if (member->serial_ == serial) {
      // An entity being made or ending is not handed out, though it is still recorded.
      if (!member->kynReferencesIncUnlessEnding()) {
        return nullptr;
      }
      Ptr<Entity> found(member);
      member->kynDropReference();  // the pointer holds the reference taken above
      return found;
    }
  }
  return nullptr;
}

std::size_t EntityRecord::size() noexcept {
  std::lock_guard const lock(state.mutex);
  return state.size;
}

}  // namespace Kyn
