// The runtime's table. Members are ordered by (reversed hash, key); a bucket holds the
// members whose hashes share its top log2 bits, so the buckets in ascending index, each
// chain from its head, give that order at every table size.
//
// References: each member in the table is held once by the table, through its
// predecessor's counted next link, or for a chain head through a reference the bucket
// array holds by hand (the array itself has plain pointers). A member that leaves has its
// next link cleared before the table's reference on it is dropped, and that drop comes
// last, once the table is whole again, since releasing a member may run code that reads
// the table.
#include <OstraVorn/framework/HashMap.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Kyn {

namespace {
// Beyond this the table stops growing and chains lengthen: bucket indices stay positive
// in a signed 32-bit index, and the bucket count still fits its unsigned 32 bits.
constexpr std::uint8_t maxLog2 = 30;

std::uint8_t log2For(std::uint32_t buckets) noexcept {
  if (buckets <= 1) {
    return 0;
  }
  auto const log2 = static_cast<std::uint8_t>(std::bit_width(buckets - 1));
  return log2 < maxLog2 ? log2 : maxLog2;
}
}  // namespace

// The first member of the chain that does not stand before (hash, key), its predecessor
// in the chain (null for the head), and whether its key is the key.
struct HashMapGeneric::Place {
  HashMapMemberBase* prev = nullptr;
  HashMapMemberBase* at = nullptr;
  bool equal = false;
};

HashMapGeneric::HashMapGeneric(std::uint32_t initialBuckets,
                               HashMapVTableGeneric const& vtable) noexcept
    : vtable_(&vtable), initialBuckets_(initialBuckets) {}

HashMapGeneric::~HashMapGeneric() {
  emptyAllBuckets();
  delete[] buckets_;
  buckets_ = nullptr;
}

// Keys are compared only between members of equal hash, through the behaviour object.
// Without a key (and without a probe member) the place is the first of that hash.
HashMapGeneric::Place HashMapGeneric::placeOf(void const* key, HashMapMemberBase const* probe,
                                              std::uint32_t hash) const {
  Place place{nullptr, buckets_[bucketOf(hash)], false};
  for (; place.at != nullptr; place.prev = place.at, place.at = place.at->kynNext()) {
    std::uint32_t const at = place.at->hash_;
    if (at < hash) {
      continue;
    }
    if (at > hash) {
      return place;
    }
    if (key != nullptr) {
      if (vtable_->keyEquals(key, place.at)) {
        place.equal = true;
        return place;
      }
      if (vtable_->keyLessThan(key, place.at, nullptr)) {
        return place;
      }
    } else if (probe == nullptr || vtable_->keyLessThan(nullptr, place.at, probe)) {
      return place;  // the probe's key is less than this member's
    } else if (!vtable_->keyLessThan(nullptr, probe, place.at)) {
      place.equal = true;  // neither key is less
      return place;
    }
  }
  return place;
}

// Bucket b splits into 2b (the new top bit clear) and 2b + 1 (set). A chain is sorted by
// hash, so its lower part comes first and the cut is one link: the member after the cut
// takes over, as head of 2b + 1, the reference its predecessor's link held.
void HashMapGeneric::splitInto(HashMapMemberBase** fresh) noexcept {
  std::uint32_t const buckets = bucketCount();
  std::uint32_t const bit = 0x80000000u >> log2_;
  for (std::size_t b = 0; b < buckets; ++b) {
    HashMapMemberBase* lower = buckets_[b];
    HashMapMemberBase* upper = nullptr;
    if (lower != nullptr && (lower->hash_ & bit) != 0) {
      upper = std::exchange(lower, nullptr);
    } else if (lower != nullptr) {
      HashMapMemberBase* last = lower;
      while (last->next_ && (last->next_->hash_ & bit) == 0) {
        last = last->next_.ptr();
      }
      upper = last->next_.kynRelinquish();
    }
    fresh[2 * b] = lower;
    fresh[2 * b + 1] = upper;
  }
  delete[] buckets_;
  buckets_ = fresh;
  ++log2_;
}

void HashMapGeneric::newMemberG(Ptr<HashMapMemberBase> const& member, void const* key) {
  HashMapMemberBase* const added = member.ptr();
  if (added == nullptr) {
    return;
  }
  // Every allocation comes before the first change, so a failed one changes nothing.
  if (buckets_ == nullptr) {
    std::uint8_t const log2 = log2For(initialBuckets_);
    buckets_ = new HashMapMemberBase*[std::size_t{1} << log2]();
    log2_ = log2;
  }
  std::uint32_t const bucket = bucketOf(added->hash_);
  Place const place = placeOf(key, added, added->hash_);
  if (place.equal && place.at == added) {
    return;  // already the member for its key
  }
  HashMapMemberBase** fresh = nullptr;
  if (!place.equal && count_ >= bucketCount() && log2_ < maxLog2) {
    fresh = new HashMapMemberBase*[std::size_t{2} << log2_];
  }
  // A link the new member still had (it should have none) is dropped once all is done.
  Ptr<HashMapMemberBase> const stale = std::move(added->next_);

  HashMapMemberBase* const replaced = place.equal ? place.at : nullptr;
  if (replaced != nullptr) {
    added->next_ = std::move(replaced->next_);  // the old member's link is cleared
  } else if (place.prev != nullptr) {
    added->next_ = std::move(place.prev->next_);
  } else if (place.at != nullptr) {
    added->next_ = place.at;  // the head's reference passes to the new link
    place.at->referencesDec();
  }
  if (place.prev != nullptr) {
    place.prev->next_.kynRelinquish();  // null, or the replaced member: released below
    place.prev->next_ = added;
  } else {
    added->referencesInc();
    buckets_[bucket] = added;
  }
  ++version_;
  if (replaced != nullptr) {
    replaced->referencesDec();
    return;
  }
  ++count_;
  if (fresh != nullptr) {
    splitInto(fresh);
  }
}

void HashMapGeneric::deleteMember(Ptr<HashMapMemberBase> const& member) {
  HashMapMemberBase* const removed = member.ptr();  // member may be a link of the table
  if (removed == nullptr || buckets_ == nullptr) {
    return;
  }
  std::uint32_t const hash = removed->hash_;
  std::uint32_t const bucket = bucketOf(hash);
  HashMapMemberBase* prev = nullptr;
  HashMapMemberBase* at = buckets_[bucket];
  while (at != removed) {
    if (at == nullptr || at->hash_ > hash) {
      return;  // not in the table
    }
    prev = std::exchange(at, at->kynNext());
  }
  if (prev == nullptr) {
    buckets_[bucket] = removed->next_.kynRelinquish();
  } else {
    prev->next_.kynRelinquish();  // the table's reference on removed, dropped below
    prev->next_ = std::move(removed->next_);
  }
  --count_;
  ++version_;
  removed->referencesDec();
}

HashMapMemberBase* HashMapGeneric::findNextBucket(std::int32_t* bucket) const {
  std::int32_t scratch = -1;
  std::int32_t* const out = bucket != nullptr ? bucket : &scratch;
  std::uint32_t const buckets = bucketCount();
  std::int64_t b = static_cast<std::int64_t>(*out) + 1;
  for (b = b < 0 ? 0 : b; b < buckets; ++b) {
    if (HashMapMemberBase* const head = buckets_[b]; head != nullptr) {
      *out = static_cast<std::int32_t>(b);
      return head;
    }
  }
  *out = static_cast<std::int32_t>(buckets);
  return nullptr;
}

HashMapMemberBase* HashMapGeneric::findNextG(HashMapMemberBase const* member,
                                             std::int32_t* bucket) const {
  std::int32_t at = -1;
  HashMapMemberBase* next = nullptr;
  if (member != nullptr && buckets_ != nullptr) {
    // The first member after the given one in (hash, key) order; found by identity
    // while it is still in its chain, else by its hash and key, which it keeps.
    std::uint32_t const hash = member->hash_;
    at = static_cast<std::int32_t>(bucketOf(hash));
    for (next = buckets_[at]; next != nullptr; next = next->kynNext()) {
      if (next == member) {
        next = next->kynNext();
        break;
      }
      if (next->hash_ > hash) {
        break;
      }
      // With member as the other one: whether member's key < next's key.
      // NOLINTNEXTLINE(readability-suspicious-call-argument)
      if (next->hash_ == hash && vtable_->keyLessThan(nullptr, next, member)) {
        break;
      }
    }
  }
  if (next == nullptr && (member == nullptr || buckets_ != nullptr)) {
    next = findNextBucket(&at);
  } else if (next == nullptr) {
    at = 0;  // no bucket array: the bucket count is 0
  }
  if (bucket != nullptr) {
    *bucket = at;
  }
  return next;
}

HashMapMemberBase* HashMapGeneric::startAtHash(void const* key, std::uint32_t hash,
                                               std::int32_t* bucket) const {
  std::int32_t at = 0;
  HashMapMemberBase* found = nullptr;
  if (buckets_ != nullptr) {
    at = static_cast<std::int32_t>(bucketOf(hash));
    found = placeOf(key, nullptr, hash).at;
    if (found == nullptr) {
      found = findNextBucket(&at);
    }
  }
  if (bucket != nullptr) {
    *bucket = at;
  }
  return found;
}

// Chain by chain: the chain leaves the table whole (bucket cleared, count lowered), then
// each member's next link is handed to this loop before the table's reference on the
// member is dropped, so no release runs down a chain.
void HashMapGeneric::emptyAllBuckets() noexcept {
  if (buckets_ == nullptr || count_ == 0) {
    return;
  }
  ++version_;
  for (std::uint32_t b = 0; buckets_ != nullptr && b < bucketCount(); ++b) {
    HashMapMemberBase* at = std::exchange(buckets_[b], nullptr);
    std::uint32_t length = 0;
    for (HashMapMemberBase const* m = at; m != nullptr; m = m->kynNext()) {
      ++length;
    }
    count_ -= length;
    while (at != nullptr) {
      HashMapMemberBase* const next = at->next_.kynRelinquish();
      at->referencesDec();
      at = next;
    }
  }
}

}  // namespace Kyn
