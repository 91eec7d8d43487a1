// Keyed collections. A Kyn::HashMap is a table of counted members, one per key, over the
// runtime's Kyn::HashMapGeneric. Members are ordered by (reversed key hash, key), the same
// order at every table size, so a walk that goes on after the table changed never skips
// or repeats a member that stayed in it.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Kyn {

// The bits within each byte, then the bytes, which the machine swaps in one step.
constexpr std::uint32_t bitReverse(std::uint32_t v) noexcept {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
  return __builtin_bswap32(v);
}
static_assert(bitReverse(1u) == 0x80000000u && bitReverse(0x12345678u) == 0x1e6a2c48u);

// The raw hash, equality and order of a key type.
template <class K>
struct HashKey;

template <>
struct HashKey<String8> {
  static std::uint32_t raw(String8 const& key) noexcept { return key.hash(); }
  static bool equal(String8 const& a, String8 const& b) noexcept { return a == b; }
  static bool less(String8 const& a, String8 const& b) noexcept { return a < b; }
};

// Integers and enumerations hash as their value widened to 32 bits and order by value,
// so a signed enumeration orders as a signed number.
template <class K>
  requires std::is_integral_v<K> || std::is_enum_v<K>
struct HashKey<K> {
  static std::uint32_t raw(K key) noexcept { return static_cast<std::uint32_t>(key); }
  static bool equal(K a, K b) noexcept { return a == b; }
  static bool less(K a, K b) noexcept { return a < b; }
};

// What every member carries for the table: its reversed key hash and the counted link to
// the next member of its bucket chain, the only reference one member holds on another.
class HashMapMemberBase : public PtrInterface {
 public:
  std::uint32_t kynHash() const noexcept { return hash_; }
  HashMapMemberBase* kynNext() const noexcept { return next_.ptr(); }

 private:
  friend class HashMapGeneric;
  template <class M, class K, class V>
  friend class HashMap;
  std::uint32_t hash_ = 0;
  Ptr<HashMapMemberBase> next_;
};

// How the runtime compares the keys of one member class.
class HashMapVTableGeneric {
 public:
  virtual bool keyEquals(void const* key, HashMapMemberBase const* member) const = 0;
  // With other: other's key < member's key; else with key: key < member's key; else true.
  virtual bool keyLessThan(void const* key, HashMapMemberBase const* member,
                           HashMapMemberBase const* other) const = 0;

 protected:
  constexpr HashMapVTableGeneric() = default;
  ~HashMapVTableGeneric() = default;
};

// The runtime's table. Buckets are selected by the top bits of the reversed hash and each
// chain is kept in (hash, key) order, so iteration runs bucket by bucket.
class HashMapGeneric {
 public:
  HashMapGeneric(std::uint32_t initialBuckets, HashMapVTableGeneric const& vtable) noexcept;
  ~HashMapGeneric();
  HashMapGeneric(HashMapGeneric const&) = delete;
  HashMapGeneric& operator=(HashMapGeneric const&) = delete;

  // Rises with every insertion and removal; a change of a member's value leaves it.
  std::uint32_t version() const noexcept { return version_; }
  std::uint32_t count() const noexcept { return count_; }
  std::uint32_t bucketCount() const noexcept { return buckets_ == nullptr ? 0 : 1u << log2_; }
  std::uint8_t log2() const noexcept { return log2_; }
  std::uint32_t bucketOf(std::uint32_t hash) const noexcept {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> (32 - log2_));
  }
  HashMapMemberBase* bucketHead(std::uint32_t bucket) const noexcept {
    return buckets_ == nullptr ? nullptr : buckets_[bucket];
  }

  // Inserts a member whose hash is set; the table keeps it alive. A member already held
  // under an equal key is replaced.
  void newMemberG(Ptr<HashMapMemberBase> const& member, void const* key);
  // Removes a member of the table; its next link is cleared.
  void deleteMember(Ptr<HashMapMemberBase> const& member);
  // The first member for null, else the member that follows the given one in iteration
  // order, whether or not that one is still in the table. Writes the bucket of the result
  // when asked, also for null.
  HashMapMemberBase* findNextG(HashMapMemberBase const* member, std::int32_t* bucket) const;
  // Moves the bucket index to the next non-empty bucket and answers its head, or null.
  HashMapMemberBase* findNextBucket(std::int32_t* bucket) const;
  // The member with this key, or the one that follows where it would stand; always
  // writes a bucket index.
  HashMapMemberBase* startAtHash(void const* key, std::uint32_t hash, std::int32_t* bucket) const;
  // Removes and releases every member, without recursing along a chain.
  void emptyAllBuckets() noexcept;

 private:
  struct Place;
  // Where a key of this hash stands in its chain; the key is given by key, else by probe.
  Place placeOf(void const* key, HashMapMemberBase const* probe, std::uint32_t hash) const;
  // Doubles the bucket count into fresh, twice the present size, splitting each chain.
  void splitInto(HashMapMemberBase** fresh) noexcept;

  std::uint32_t version_ = 0;
  std::uint32_t count_ = 0;
  HashMapVTableGeneric const* vtable_;
  std::uint32_t initialBuckets_;
  std::uint8_t log2_ = 0;
  HashMapMemberBase** buckets_ = nullptr;
};

// A member of a map: its own key, then the value.
template <class K, class V>
class MapMember : public HashMapMemberBase {
 public:
  using Key = K;
  using Value = V;
  MapMember(K key, V value) : key_(std::move(key)), value_(std::move(value)) {}
  K const& key() const noexcept { return key_; }
  V const& value() const noexcept { return value_; }
  void valueIs(V const& value) { value_ = value; }

 private:
  K key_;
  V value_;
};

// A member of a record collection: the record, whose key field is the key.
template <class R>
class RecordMember : public HashMapMemberBase {
 public:
  using Key = std::remove_cvref_t<decltype(std::declval<R const&>().kynKey())>;
  using Value = R;
  RecordMember(Key const&, R record) : value_(std::move(record)) {}
  Key const& key() const noexcept { return value_.kynKey(); }
  R const& value() const noexcept { return value_; }
  void valueIs(R const& value) { value_ = value; }

 private:
  R value_;
};

template <class M, class K, class V>
class HashMap : public HashMapGeneric {
 public:
  using Member = M;
  using Key = K;
  using Value = V;
  class IteratorConst;
  class Iterator;

  HashMap() noexcept : HashMapGeneric(4, vtable_) {}

  static std::uint32_t hashOf(K const& key) noexcept { return bitReverse(HashKey<K>::raw(key)); }

  // The member with this key, or null; changes nothing and takes no reference.
  M* operator[](K const& key) const noexcept { return find(key, hashOf(key)); }
  M* find(K const& key, std::uint32_t hash) const noexcept {
    // A chain is sorted by hash, so the walk stops at the first greater one.
    for (HashMapMemberBase* at = bucketHead(bucketOf(hash)); at != nullptr; at = at->kynNext()) {
      if (at->kynHash() > hash) {
        break;
      }
      if (at->kynHash() == hash && HashKey<K>::equal(static_cast<M*>(at)->key(), key)) {
        return static_cast<M*>(at);
      }
    }
    return nullptr;
  }

  // hashOf of a string key that holds these bytes, without making one.
  static std::uint32_t hashOfBytes(std::string_view bytes) noexcept
    requires std::same_as<K, String8>
  {
    return bitReverse(String8::hashOf(bytes));
  }
  // The member whose key holds these bytes, or null; `hash` is hashOfBytes(bytes).
  M* findBytes(std::string_view bytes, std::uint32_t hash) const noexcept
    requires std::same_as<K, String8>
  {
    for (HashMapMemberBase* at = bucketHead(bucketOf(hash)); at != nullptr; at = at->kynNext()) {
      if (at->kynHash() > hash) {
        break;
      }
      if (at->kynHash() == hash && static_cast<M*>(at)->key().view() == bytes) {
        return static_cast<M*>(at);
      }
    }
    return nullptr;
  }

  // Inserts a new member under its own key; with its hash when the caller has it, which must
  // be hashOf(member->key()).
  void kynInsert(Ptr<M> const& member) { kynInsert(member, hashOf(member->key())); }
  void kynInsert(Ptr<M> const& member, std::uint32_t hash) {
    member->hash_ = hash;
    newMemberG(member, &member->key());
  }

  std::uint32_t size() const noexcept { return count(); }
  IteratorConst begin() const;
  IteratorConst end() const { return IteratorConst(); }

  static HashMapVTableGeneric const& kynVTable() noexcept { return vtable_; }

 private:
  // Lives for the process and is never destroyed through its base.
  // NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor)
  struct VTable final : HashMapVTableGeneric {
    constexpr VTable() = default;
    static K const& keyOf(HashMapMemberBase const* member) noexcept {
      return static_cast<M const*>(member)->key();
    }
    bool keyEquals(void const* key, HashMapMemberBase const* member) const override {
      return HashKey<K>::equal(*static_cast<K const*>(key), keyOf(member));
    }
    bool keyLessThan(void const* key, HashMapMemberBase const* member,
                     HashMapMemberBase const* other) const override {
      if (other != nullptr) {
        return HashKey<K>::less(keyOf(other), keyOf(member));
      }
      if (key != nullptr) {
        return HashKey<K>::less(*static_cast<K const*>(key), keyOf(member));
      }
      return true;
    }
  };
  static constexpr VTable vtable_{};
};

// Stands on one member, counted, so the member stays alive while the iterator is on it,
// also after it has left the table; the next step then goes on from where it stood.
template <class M, class K, class V>
class HashMap<M, K, V>::IteratorConst {
 public:
  IteratorConst() noexcept = default;
  // At the first member; a null map gives an iterator at the end.
  explicit IteratorConst(HashMap const* map)
      : version_(map != nullptr ? map->version() : 0),
        map_(map),
        current_(map != nullptr ? static_cast<M*>(map->findNextG(nullptr, nullptr)) : nullptr) {
    if (current_) {
      bucket_ = static_cast<std::int32_t>(map_->bucketOf(current_->kynHash()));
    }
  }
  // Where a walk resumes for this key: its member, or the one after where it would stand.
  IteratorConst(HashMap const* map, K const& key)
      : map_(map), current_(static_cast<M*>(map->startAtHash(&key, hashOf(key), &bucket_))) {
    version_ = static_cast<std::uint32_t>(bucket_) < map_->bucketCount() ? map_->version() : 0;
  }

  M* ptr() const noexcept { return current_.ptr(); }
  M const& operator*() const noexcept { return *current_; }
  M const* operator->() const noexcept { return current_.ptr(); }
  explicit operator bool() const noexcept { return static_cast<bool>(current_); }
  bool operator==(IteratorConst const& other) const noexcept { return current_ == other.current_; }

  // Steps to the next member; only on an iterator that stands on one.
  void advance() {
    if (version_ == map_->version()) {
      HashMapMemberBase* next = current_->kynNext();
      if (next == nullptr) {
        next = map_->findNextBucket(&bucket_);
      }
      current_ = static_cast<M*>(next);
      return;
    }
    current_ = static_cast<M*>(map_->findNextG(current_.ptr(), &bucket_));
    version_ = map_->version();
  }
  IteratorConst& operator++() {
    advance();
    return *this;
  }

 private:
  std::uint32_t version_ = 0;
  std::int32_t bucket_ = -1;
  HashMap const* map_ = nullptr;
  Ptr<M> current_;
};

template <class M, class K, class V>
class HashMap<M, K, V>::Iterator : public HashMap<M, K, V>::IteratorConst {
 public:
  using IteratorConst::IteratorConst;
};

template <class M, class K, class V>
typename HashMap<M, K, V>::IteratorConst HashMap<M, K, V>::begin() const {
  return IteratorConst(this);
}

}  // namespace Kyn
