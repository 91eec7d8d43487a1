// The runtime table under Kyn::HashMap: (reversed hash, key) order at every size, walks
// that survive changes, the bucket rule, replacement, removal, emptying
// without recursion, and a failed allocation that changes nothing.
#include <OstraVorn/framework/HashMap.h>
#include <OstraVorn/platform/types/EthSpeed.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <pthread.h>
#include <random>
#include <set>
#include <tuple>
#include <vector>

// The bucket arrays are the only array allocations on these roads: they are counted, and
// the next one can be made to fail. Off by default, so the rest of the program is as usual.
namespace {
std::atomic<int> arrayNews{0};
std::atomic<bool> failNextArrayNew{false};
}  // namespace

void* operator new[](std::size_t size) {
  arrayNews.fetch_add(1);
  if (failNextArrayNew.exchange(false)) {
    throw std::bad_alloc();
  }
  return ::operator new(size);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }

// A key whose raw hash is chosen freely, so chains of equal hashes can be built; keys of
// equal hash order by `order`.
struct TKey {
  std::uint32_t raw = 0;
  std::int32_t order = 0;
};

template <>
struct Kyn::HashKey<TKey> {
  static std::uint32_t raw(TKey const& key) noexcept { return key.raw; }
  static bool equal(TKey const& a, TKey const& b) noexcept {
    return a.raw == b.raw && a.order == b.order;
  }
  static bool less(TKey const& a, TKey const& b) noexcept {
    return std::tie(a.order, a.raw) < std::tie(b.order, b.raw);
  }
};

namespace {

int destroyed = 0;

class TMember : public Kyn::MapMember<TKey, int> {
 public:
  using MapMember::MapMember;
  ~TMember() override { ++destroyed; }
};
using TMap = Kyn::HashMap<TMember, TKey, int>;

class U16Member : public Kyn::MapMember<std::uint16_t, int> {
 public:
  using MapMember::MapMember;
};
using U16Map = Kyn::HashMap<U16Member, std::uint16_t, int>;

class SpeedMember : public Kyn::MapMember<Interface::EthSpeed, int> {
 public:
  using MapMember::MapMember;
};
using SpeedMap = Kyn::HashMap<SpeedMember, Interface::EthSpeed, int>;

// A key's place in iteration order.
using Order = std::pair<std::uint32_t, std::int32_t>;
Order orderOf(TKey key) { return {Kyn::bitReverse(key.raw), key.order}; }
Order orderOf(TMember const* member) { return orderOf(member->key()); }

Kyn::Ptr<TMember> makeMember(std::uint32_t raw, std::int32_t order = 0) {
  return Kyn::make<TMember>(TKey{raw, order}, static_cast<int>(raw));
}
Kyn::Ptr<TMember> add(TMap& map, std::uint32_t raw, std::int32_t order = 0) {
  Kyn::Ptr<TMember> member = makeMember(raw, order);
  map.kynInsert(member);
  return member;
}
template <class Map>
void drop(Map& map, typename Map::Member* member) {
  map.deleteMember(Kyn::Ptr<Kyn::HashMapMemberBase>(member));
}

std::vector<TMember*> walk(TMap const& map) {
  std::vector<TMember*> out;
  for (TMap::IteratorConst it = map.begin(); it; ++it) {
    out.push_back(it.ptr());
  }
  return out;
}
std::vector<Order> orders(std::vector<TMember*> const& members) {
  std::vector<Order> out;
  for (TMember const* member : members) {
    out.push_back(orderOf(member));
  }
  return out;
}

// Every member lies in the bucket of its hash, the chains run in strictly rising
// (hash, key) order bucket after bucket, findNextG steps along the same order, and the
// count matches.
void audit(TMap const& map) {
  std::vector<TMember*> byChains;
  for (std::uint32_t b = 0; b < map.bucketCount(); ++b) {
    for (Kyn::HashMapMemberBase* at = map.bucketHead(b); at != nullptr; at = at->kynNext()) {
      ASSERT_EQ(map.bucketOf(at->kynHash()), b);
      ASSERT_EQ(at->kynHash(), TMap::hashOf(static_cast<TMember*>(at)->key()));
      byChains.push_back(static_cast<TMember*>(at));
    }
  }
  ASSERT_EQ(byChains.size(), map.count());
  for (std::size_t i = 1; i < byChains.size(); ++i) {
    ASSERT_LT(orderOf(byChains[i - 1]), orderOf(byChains[i]));
  }
  std::vector<TMember*> byFindNext;
  std::int32_t bucket = -5;
  for (auto* at = map.findNextG(nullptr, &bucket); at != nullptr; at = map.findNextG(at, &bucket)) {
    ASSERT_EQ(static_cast<std::uint32_t>(bucket), map.bucketOf(at->kynHash()));
    byFindNext.push_back(static_cast<TMember*>(at));
  }
  ASSERT_EQ(static_cast<std::uint32_t>(bucket), map.bucketCount());
  ASSERT_EQ(byFindNext, byChains);
  ASSERT_EQ(walk(map), byChains);
}

TEST(HashMapGeneric, BucketIsTheTopBitsOfTheReversedHash) {
  static_assert(Kyn::bitReverse(1) == 0x80000000u && Kyn::bitReverse(2) == 0x40000000u);
  static_assert(Kyn::bitReverse(0x100) == 0x00800000u);
  static_assert(Kyn::bitReverse(0xfffffffeu) == 0x7fffffffu);

  U16Map map;
  auto const insert = [&map](std::uint16_t key) {
    Kyn::Ptr<U16Member> member = Kyn::make<U16Member>(key, 0);
    map.kynInsert(member);
    return member.ptr();
  };
  auto const inChainOfItsBucket = [&map](U16Member const* member) {
    Kyn::HashMapMemberBase* at = map.bucketHead(map.bucketOf(member->kynHash()));
    for (; at != nullptr && at != member; at = at->kynNext()) {
    }
    return at == member;
  };
  U16Member* const zero = insert(0);
  U16Member* const one = insert(1);
  ASSERT_EQ(map.bucketCount(), 4u);
  EXPECT_EQ(zero->kynHash(), 0u);
  EXPECT_EQ(one->kynHash(), 0x80000000u);
  EXPECT_EQ(map.bucketHead(0), zero);
  EXPECT_EQ(map.bucketHead(2), one);  // bucket 2 of 4
  for (std::uint16_t key : {2, 3}) {
    EXPECT_EQ(map.bucketOf(U16Map::hashOf(key)), key == 2 ? 1u : 3u);  // 0, 1, 2, 3 -> 0, 2, 1, 3
  }

  U16Member* const high = insert(0x100);
  EXPECT_EQ(high->kynHash(), 0x00800000u);
  for (std::uint16_t key = 2; map.bucketCount() < 1024; ++key) {
    if (key == 0x100) {
      continue;
    }
    insert(key);
    ASSERT_TRUE(inChainOfItsBucket(zero) && inChainOfItsBucket(one) && inChainOfItsBucket(high));
    EXPECT_EQ(map.bucketOf(zero->kynHash()), 0u);
    if (map.bucketCount() == 8) {
      EXPECT_EQ(map.bucketOf(one->kynHash()), 4u);  // bucket 4 of 8
    }
    EXPECT_EQ(map.bucketOf(one->kynHash()), map.bucketCount() / 2);
    // 0 and 0x100 share bucket 0 up to 256 buckets, and part from 512 on.
    EXPECT_EQ(map.bucketOf(high->kynHash()), map.log2() <= 8 ? 0u : 1u << (map.log2() - 9));
  }
  EXPECT_EQ(map[0x100], high);
  EXPECT_EQ(map[0], zero);
}

TEST(HashMapGeneric, AllocatesLazilyAndDoublesWhenCountExceedsBuckets) {
  int const before = arrayNews.load();
  {
    TMap empty;
    EXPECT_EQ(empty.bucketCount(), 0u);
    EXPECT_EQ(empty.begin().ptr(), nullptr);
    EXPECT_EQ((empty[TKey{3, 0}]), nullptr);
    empty.emptyAllBuckets();
  }
  EXPECT_EQ(arrayNews.load(), before);  // an empty map allocates nothing

  TMap map;
  std::vector<std::uint32_t> seen;
  for (std::uint32_t i = 0; i < 40; ++i) {
    add(map, i * 2654435761u);
    seen.push_back(map.bucketCount());
  }
  for (std::uint32_t n = 1; n <= 40; ++n) {
    std::uint32_t expected = 4;
    while (n > expected) {
      expected *= 2;
    }
    EXPECT_EQ(seen[n - 1], expected) << n << " members";
  }
  EXPECT_EQ(arrayNews.load(), before + 5);  // 4, then 8, 16, 32, 64
  audit(map);
}

TEST(HashMapGeneric, OrderIsTheSameAtEveryTableSize) {
  std::mt19937 random(1102);
  std::vector<TKey> keys;
  for (std::int32_t i = 0; i < 1500; ++i) {
    // A third share a few hashes, so chains of equal hashes run across the growths.
    std::uint32_t const raw = i % 3 == 0 ? random() % 4 : static_cast<std::uint32_t>(random());
    keys.push_back({raw, i % 3 == 0 ? static_cast<std::int32_t>(random() % 2000) - 1000 : 0});
  }
  std::shuffle(keys.begin(), keys.end(), random);

  TMap map;
  std::set<Order> expected;
  std::uint32_t buckets = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!expected.insert(orderOf(keys[i])).second) {
      continue;
    }
    add(map, keys[i].raw, keys[i].order);
    // Check at every growth, and often in between.
    if (map.bucketCount() != buckets || i % 97 == 0) {
      buckets = map.bucketCount();
      ASSERT_NO_FATAL_FAILURE(audit(map));
      ASSERT_EQ(orders(walk(map)), std::vector<Order>(expected.begin(), expected.end()));
    }
  }
  EXPECT_GE(map.bucketCount(), 1024u);
  ASSERT_NO_FATAL_FAILURE(audit(map));
}

TEST(HashMapGeneric, WalkGoesOnFromARemovedMemberAcrossGrowth) {
  TMap map;
  for (std::uint32_t i = 0; i < 32; ++i) {
    add(map, i, 0);
    add(map, 7, static_cast<std::int32_t>(i) + 1);  // a long chain of one hash
  }
  std::vector<Order> const before = orders(walk(map));
  TMap::IteratorConst it = map.begin();
  std::vector<Order> visited;
  while (!(it->key().raw == 7 && it->key().order == 10)) {  // stands inside the chain
    visited.push_back(orderOf(it.ptr()));
    ++it;
  }
  TMember* const current = it.ptr();
  Order const at = orderOf(current);
  TMember* const following = map[TKey{7, 11}];
  ASSERT_EQ(current->kynNext(), following);
  ASSERT_LT(orderOf(TKey{5, 0}), at);

  int const gone = destroyed;
  std::uint32_t const buckets = map.bucketCount();
  drop(map, current);
  EXPECT_EQ(current->kynNext(), nullptr);  // its link is cleared; the iterator keeps it
  EXPECT_EQ(current->references(), 1u);
  drop(map, following);        // the next one goes too
  drop(map, map[TKey{5, 0}]);  // and one already visited
  EXPECT_EQ(destroyed, gone + 2);
  // A new member ahead in the chain, a replacement behind, and members ahead and behind
  // elsewhere, enough to grow twice.
  add(map, 7, 11);
  add(map, 7, 9);
  for (std::uint32_t i = 0; i < 150; ++i) {
    add(map, 1000 + i * 40503u, 0);
  }
  EXPECT_EQ(map.bucketCount(), buckets * 4);
  EXPECT_EQ(destroyed, gone + 3);

  ++it;
  EXPECT_EQ(destroyed, gone + 4);  // the removed member goes as the iterator leaves it
  for (; it; ++it) {
    visited.push_back(orderOf(it.ptr()));
  }
  // Before the changes: the old order; after: exactly what now follows the position.
  std::vector<Order> expected;
  for (std::size_t i = 0; i < before.size() && before[i] < at; ++i) {
    expected.push_back(before[i]);
  }
  for (TMember const* member : walk(map)) {
    if (orderOf(member) > at) {
      expected.push_back(orderOf(member));
    }
  }
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(std::count(visited.begin(), visited.end(), orderOf(TKey{7, 11})), 1);
  EXPECT_EQ(std::count(visited.begin(), visited.end(), orderOf(TKey{7, 9})), 1);
  ASSERT_NO_FATAL_FAILURE(audit(map));
}

// Random changes at every step of walks: a walk never repeats a member, visits every
// member that stayed in the table all along, and every member added ahead of it that
// stayed.
TEST(HashMapGeneric, RandomChangesDuringWalks) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    TMap map;
    std::map<TMember*, Kyn::Ptr<TMember>> members;  // in the table now
    std::int32_t made = 0;
    auto const fresh = [&] {
      std::uint32_t const raw = random() % 3 == 0 ? random() % 8 : random();
      Kyn::Ptr<TMember> member = makeMember(raw, made++);
      map.kynInsert(member);
      members.emplace(member.ptr(), member);
      return member.ptr();
    };
    for (int i = 0; i < 50; ++i) {
      fresh();
    }
    std::uint32_t const buckets = map.bucketCount();
    std::set<TMember*> mustVisit;
    for (auto const& entry : members) {
      mustVisit.insert(entry.first);
    }
    std::vector<Kyn::Ptr<TMember>> visited;
    for (TMap::IteratorConst it = map.begin(); it; ++it) {
      TMember* const current = it.ptr();
      ASSERT_TRUE(members.contains(current));
      visited.emplace_back(current);
      for (std::uint32_t change = random() % 9; change > 0; --change) {
        std::uint32_t const what = random() % 8;
        if (what < 5) {  // more come than go, so the table grows
          TMember* const added = fresh();
          if (orderOf(added) > orderOf(current)) {
            mustVisit.insert(added);
          }
        } else if (!members.empty()) {
          auto victim = members.begin();
          std::advance(victim, random() % members.size());
          if (what == 7 && members.contains(current)) {
            victim = members.find(current);
          }
          drop(map, victim->first);
          mustVisit.erase(victim->first);
          members.erase(victim);
        }
      }
    }
    for (std::size_t i = 1; i < visited.size(); ++i) {
      ASSERT_LT(orderOf(visited[i - 1].ptr()), orderOf(visited[i].ptr())) << "seed " << seed;
    }
    for (TMember* member : mustVisit) {
      EXPECT_NE(std::find(visited.begin(), visited.end(), member), visited.end())
          << "seed " << seed;
    }
    EXPECT_GT(map.bucketCount(), buckets) << "seed " << seed;  // grew during the walk
    ASSERT_NO_FATAL_FAILURE(audit(map));
  }
}

TEST(HashMapGeneric, FindNextOfARemovedMember) {
  TMap map;
  std::int32_t bucket = 7;
  EXPECT_EQ(map.findNextG(nullptr, &bucket), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(bucket), map.bucketCount());

  Kyn::Ptr<TMember> const a = add(map, 1, 1);  // hash 0x80000000: bucket 2 of 4
  Kyn::Ptr<TMember> const b = add(map, 1, 2);
  Kyn::Ptr<TMember> const c = add(map, 3, 0);  // hash 0xc0000000: bucket 3
  EXPECT_EQ(map.findNextG(nullptr, &bucket), a.ptr());
  EXPECT_EQ(bucket, 2);
  drop(map, a.ptr());
  EXPECT_EQ(map.findNextG(a.ptr(), &bucket), b.ptr());
  EXPECT_EQ(bucket, 2);
  drop(map, b.ptr());
  EXPECT_EQ(map.findNextG(a.ptr(), &bucket), c.ptr());  // on into the next bucket
  EXPECT_EQ(bucket, 3);
  EXPECT_EQ(map.findNextG(b.ptr(), &bucket), c.ptr());
  drop(map, c.ptr());
  EXPECT_EQ(map.findNextG(c.ptr(), &bucket), nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(bucket), map.bucketCount());
}

TEST(HashMapGeneric, StartAtHashOnPresentAndAbsentKeys) {
  TMap map;
  std::int32_t bucket = -1;
  TKey const probe{5, 1};
  EXPECT_EQ(map.startAtHash(&probe, TMap::hashOf(probe), &bucket), nullptr);
  EXPECT_GE(static_cast<std::uint32_t>(bucket), map.bucketCount());
  EXPECT_EQ(TMap::IteratorConst(&map, probe).ptr(), nullptr);

  for (std::uint32_t raw : {1u, 5u, 9u, 12u, 0x80000000u}) {
    add(map, raw, 0);
  }
  for (std::int32_t order : {10, 20, 30}) {
    add(map, 5, order);
  }
  std::vector<TMember*> const all = walk(map);
  for (std::uint32_t raw = 0; raw < 16; ++raw) {
    for (std::int32_t order = -5; order <= 35; order += 5) {
      TKey const key{raw, order};
      auto const next = std::find_if(all.begin(), all.end(), [&key](TMember const* member) {
        return orderOf(member) >= orderOf(key);
      });
      TMember* const found =
          static_cast<TMember*>(map.startAtHash(&key, TMap::hashOf(key), &bucket));
      ASSERT_EQ(found, next == all.end() ? nullptr : *next) << raw << "/" << order;
      ASSERT_EQ(static_cast<std::uint32_t>(bucket),
                found == nullptr ? map.bucketCount() : map.bucketOf(found->kynHash()));
      // A walk resumed there runs on through the rest of the order.
      std::vector<TMember*> resumed;
      for (TMap::IteratorConst it(&map, key); it; ++it) {
        resumed.push_back(it.ptr());
      }
      ASSERT_EQ(resumed, std::vector<TMember*>(next, all.end()));
    }
  }
}

TEST(HashMapGeneric, EnumKeysOrderAsSignedNumbers) {
  using Interface::EthSpeed;
  auto const speed = [](std::int32_t value) { return static_cast<EthSpeed>(value); };
  Kyn::Ptr<SpeedMember> const negative = Kyn::make<SpeedMember>(speed(-5), 1);
  Kyn::Ptr<SpeedMember> const zero = Kyn::make<SpeedMember>(speed(0), 2);
  Kyn::HashMapVTableGeneric const& vtable = SpeedMap::kynVTable();
  EthSpeed const minusOne = speed(-1);
  EthSpeed const nothing = speed(0);
  EXPECT_TRUE(vtable.keyLessThan(&minusOne, zero.ptr(), nullptr));
  EXPECT_FALSE(vtable.keyLessThan(&nothing, negative.ptr(), nullptr));
  EXPECT_TRUE(vtable.keyLessThan(nullptr, zero.ptr(), negative.ptr()));  // -5 < 0
  EXPECT_FALSE(vtable.keyLessThan(nullptr, negative.ptr(), zero.ptr()));
  EXPECT_TRUE(vtable.keyLessThan(nullptr, zero.ptr(), nullptr));
  EXPECT_TRUE(vtable.keyEquals(&nothing, zero.ptr()));
  EXPECT_EQ(SpeedMap::hashOf(speed(-5)), Kyn::bitReverse(0xfffffffbu));  // the bit pattern

  SpeedMap map;
  map.kynInsert(negative);
  map.kynInsert(zero);
  map.kynInsert(Kyn::make<SpeedMember>(Interface::ethSpeed10Gbps, 3));
  EXPECT_EQ(map[speed(-5)], negative.ptr());
  EXPECT_EQ(map[Interface::ethSpeed10Gbps]->value(), 3);
  EXPECT_EQ(map[speed(-4)], nullptr);
}

TEST(HashMapGeneric, NewMemberOfAPresentKeyReplacesIt) {
  TMap map;
  for (std::int32_t order = 1; order <= 4; ++order) {
    add(map, 7, order);
  }
  ASSERT_EQ(map.bucketCount(), 4u);
  ASSERT_EQ(map.count(), map.bucketCount());  // a fifth member would grow the table
  for (std::int32_t order : {2, 1, 4}) {      // inside, at the head, at the tail
    TKey const key{7, order};
    Kyn::Ptr<TMember> const old = map[key];
    std::vector<TMember*> expected = walk(map);
    std::uint32_t const version = map.version();
    failNextArrayNew = true;  // replacing allocates nothing
    Kyn::Ptr<TMember> const replacement = add(map, 7, order);
    failNextArrayNew = false;
    std::replace(expected.begin(), expected.end(), old.ptr(), replacement.ptr());
    EXPECT_EQ(map[key], replacement.ptr());
    EXPECT_EQ(map.count(), 4u);
    EXPECT_EQ(map.bucketCount(), 4u);
    EXPECT_EQ(map.version(), version + 1);
    EXPECT_EQ(old->kynNext(), nullptr);  // the old member left, its link cleared
    EXPECT_EQ(old->references(), 1u);
    EXPECT_EQ(replacement->references(), 2u);
    EXPECT_EQ(walk(map), expected);
    ASSERT_NO_FATAL_FAILURE(audit(map));
  }
  // The member already held for its key: nothing changes.
  TMember* const held = map[TKey{7, 3}];
  std::uint32_t const version = map.version();
  map.kynInsert(Kyn::Ptr<TMember>(held));
  EXPECT_EQ(map.version(), version);
  EXPECT_EQ(map.count(), 4u);
  EXPECT_EQ(held->references(), 1u);
}

TEST(HashMapGeneric, DeleteMemberClearsTheLinkAndCounts) {
  TMap map;
  Kyn::Ptr<TMember> const head = add(map, 7, 1);
  Kyn::Ptr<TMember> const middle = add(map, 7, 2);
  Kyn::Ptr<TMember> const tail = add(map, 7, 3);
  Kyn::Ptr<TMember> const stranger = makeMember(7, 4);
  std::uint32_t version = map.version();
  drop(map, middle.ptr());
  EXPECT_EQ(middle->kynNext(), nullptr);
  EXPECT_EQ(middle->references(), 1u);
  EXPECT_EQ(head->kynNext(), tail.ptr());
  EXPECT_EQ(map.count(), 2u);
  EXPECT_EQ(map.version(), ++version);
  drop(map, middle.ptr());  // no longer a member: nothing changes
  drop(map, stranger.ptr());
  EXPECT_EQ(map.count(), 2u);
  EXPECT_EQ(map.version(), version);
  drop(map, head.ptr());
  EXPECT_EQ(head->kynNext(), nullptr);
  EXPECT_EQ(map.bucketHead(map.bucketOf(tail->kynHash())), tail.ptr());
  drop(map, tail.ptr());
  EXPECT_EQ(map.count(), 0u);
  EXPECT_EQ(map.version(), version + 2);
  EXPECT_EQ(tail->references(), 1u);
  EXPECT_EQ(map.begin().ptr(), nullptr);
}

TEST(HashMapGeneric, EmptyAllBucketsKeepsTheArray) {
  TMap map;
  for (std::uint32_t i = 0; i < 20; ++i) {
    add(map, i, 0);
  }
  Kyn::Ptr<TMember> const kept = map[TKey{3, 0}];
  std::uint32_t const buckets = map.bucketCount();
  std::uint32_t const version = map.version();
  int const gone = destroyed;
  map.emptyAllBuckets();
  EXPECT_EQ(destroyed, gone + 19);
  EXPECT_EQ(map.count(), 0u);
  EXPECT_NE(map.version(), version);
  EXPECT_EQ(map.bucketCount(), buckets);
  EXPECT_EQ(map.begin().ptr(), nullptr);
  EXPECT_EQ(kept->kynNext(), nullptr);
  EXPECT_EQ(kept->references(), 1u);
  add(map, 3, 0);
  EXPECT_EQ(map.count(), 1u);
  ASSERT_NO_FATAL_FAILURE(audit(map));
}

// A million members of one hash make one chain; its release must not run down the chain,
// which would need far more than the small stack that the thread has.
TEST(HashMapGeneric, EmptyingAMillionMemberChainDoesNotRecurse) {
  constexpr std::int32_t members = 1'000'000;
  struct Outcome {
    int destroyed = -1;
    std::uint32_t count = 1;
    Kyn::HashMapMemberBase* keptNext = nullptr;
    std::uint32_t keptReferences = 0;
    std::uint32_t bucketCount = 0;
  } outcome;
  auto const body = [](void* arg) -> void* {
    auto& out = *static_cast<Outcome*>(arg);
    Kyn::Ptr<TMember> kept;
    {
      TMap map;
      for (std::int32_t order = members - 1; order >= 0; --order) {  // each at the head
        Kyn::Ptr<TMember> member = add(map, 0x5a5a5a5au, order);
        if (order == members / 2) {
          kept = member;
        }
      }
      out.bucketCount = map.bucketCount();
      int const gone = destroyed;
      map.emptyAllBuckets();
      out.destroyed = destroyed - gone;
      out.count = map.count();
      for (std::int32_t order = members / 4 - 1; order >= 0; --order) {
        add(map, 0x5a5a5a5au, order);  // for the destructor
      }
    }
    out.keptNext = kept->kynNext();
    out.keptReferences = kept->references();
    return nullptr;
  };
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  int const gone = destroyed;
  ASSERT_EQ(pthread_create(&thread, &attributes, +body, &outcome), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(outcome.bucketCount, 1u << 20);
  EXPECT_EQ(outcome.destroyed, members - 1);
  EXPECT_EQ(outcome.count, 0u);
  EXPECT_EQ(outcome.keptNext, nullptr);
  EXPECT_EQ(outcome.keptReferences, 1u);
  EXPECT_EQ(destroyed, gone + members + members / 4);  // kept included, freed on return
}

TEST(HashMapGeneric, FailedAllocationLeavesTheTableUnchanged) {
  struct Reset {
    ~Reset() { failNextArrayNew = false; }
  } reset;
  TMap map;
  Kyn::Ptr<TMember> const first = makeMember(1, 0);
  failNextArrayNew = true;
  EXPECT_THROW(map.kynInsert(first), std::bad_alloc);
  EXPECT_EQ(map.bucketCount(), 0u);
  EXPECT_EQ(map.count(), 0u);
  EXPECT_EQ(map.version(), 0u);
  EXPECT_EQ(first->references(), 1u);
  map.kynInsert(first);
  for (std::uint32_t raw = 2; raw <= 4; ++raw) {
    add(map, raw, 0);
  }
  ASSERT_EQ(map.count(), 4u);
  ASSERT_EQ(map.bucketCount(), 4u);

  std::vector<TMember*> const before = walk(map);
  std::uint32_t const version = map.version();
  Kyn::Ptr<TMember> const fifth = makeMember(5, 0);  // would grow the table
  failNextArrayNew = true;
  EXPECT_THROW(map.kynInsert(fifth), std::bad_alloc);
  EXPECT_EQ(map.count(), 4u);
  EXPECT_EQ(map.bucketCount(), 4u);
  EXPECT_EQ(map.version(), version);
  EXPECT_EQ((map[TKey{5, 0}]), nullptr);
  EXPECT_EQ(fifth->references(), 1u);
  EXPECT_EQ(fifth->kynNext(), nullptr);
  EXPECT_EQ(walk(map), before);
  ASSERT_NO_FATAL_FAILURE(audit(map));

  map.kynInsert(fifth);
  EXPECT_EQ(map.bucketCount(), 8u);
  EXPECT_EQ((map[TKey{5, 0}]), fifth.ptr());
  ASSERT_NO_FATAL_FAILURE(audit(map));
}

}  // namespace
