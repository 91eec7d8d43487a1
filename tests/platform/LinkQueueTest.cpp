// Keyed link queues: walks in queue order, across a wrap of the keys, and walks that go on
// after the queue changed under them.
#include <OstraVorn/framework/LinkQueue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace {

struct Item {
  std::uint32_t key;
};

// The key is stored twice: in the base class, where the queue looks, and in the item, which is
// what a walk returns. Reading the item's key thus tells which member a walk stands on.
class Member final : public Kyn::LinkQueueMember<Member, std::uint32_t> {
 public:
  explicit Member(std::uint32_t key) : LinkQueueMember(key), item_{key} {}
  // The item is part of the member, so the pointer is valid for as long as the member is alive.
  Item* value() const noexcept { return const_cast<Item*>(&item_); }

 private:
  Item item_;
};

using Queue = Kyn::LinkQueue<Member, std::uint32_t, Item>;

// Hands each member to the queue and keeps no handle, so the queue decides how long it lives.
void fill(Queue& queue, std::initializer_list<std::uint32_t> keys) {
  for (std::uint32_t const key : keys) {
    queue.enq(Kyn::make<Member>(key));
  }
}

// Searches from the head and returns null if the key is not queued. The result is a raw pointer
// that does not keep the member alive.
Member* memberOf(Queue const& queue, std::uint32_t key) {
  for (Member* at = queue.head(); at != nullptr; at = at->kynQNext()) {
    if (at->fwkQkey() == key) {
      return at;
    }
  }
  return nullptr;
}

// Reads from the member the walk stands on, that one included, to the end. The iterator is taken
// by reference and is used up afterwards.
std::vector<std::uint32_t> rest(Queue::IteratorConst& at) {
  std::vector<std::uint32_t> keys;
  for (; at; at.advance()) {
    keys.push_back(at.ptr()->key);
  }
  return keys;
}

// The largest 32-bit key. The tests let the next key be 1 and leave out 0, because a key of 0
// gives a walk no bookmark.
constexpr std::uint32_t top = 0xffffffffu;

TEST(LinkQueueTest, WalksInQueueOrderAcrossAWrapOfTheKeys) {
  Queue queue;
  fill(queue, {top - 1, top, 1, 2});
  Queue::IteratorConst at(&queue);
  EXPECT_EQ(rest(at), (std::vector<std::uint32_t>{top - 1, top, 1, 2}));

  Queue empty;
  Queue::IteratorConst none(&empty);
  EXPECT_FALSE(none);
  Queue::IteratorConst noQueue(nullptr);
  EXPECT_FALSE(noQueue);
}

// A walk stands on `standOn`, the queue changes, and the walk goes on.
struct ChangeCase {
  char const* what;
  std::vector<std::uint32_t> keys;
  std::uint32_t standOn;
  std::vector<std::uint32_t> removed;
  std::vector<std::uint32_t> appended;
  std::vector<std::uint32_t> expected;  // what the walk reads after its step
};

void PrintTo(ChangeCase const& c, std::ostream* out) { *out << c.what; }

class LinkQueueChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(LinkQueueChangeTest, GoesOnByKey) {
  ChangeCase const& c = GetParam();
  Queue queue;
  for (std::uint32_t const key : c.keys) {
    queue.enq(Kyn::make<Member>(key));
  }
  Queue::IteratorConst at(&queue, memberOf(queue, c.standOn));
  ASSERT_TRUE(at);
  for (std::uint32_t const key : c.removed) {
    // Drops the queue's hold on the member, which for the current member leaves the walk's own.
    ASSERT_TRUE(queue.del(memberOf(queue, key)));
  }
  for (std::uint32_t const key : c.appended) {
    queue.enq(Kyn::make<Member>(key));
  }
  EXPECT_EQ(at.ptr()->key, c.standOn);  // the member it stands on stays alive
  // Standing on 2 in 1, 2, 3, 4 with 2 and 3 removed, the step looks for the next key after 2 and
  // finds 4. Across the wrap, 1 counts as 2 steps after the largest key, not as a smaller one.
  at.advance();
  EXPECT_EQ(rest(at), c.expected) << c.what;
}

// Fields in order: title, keys, position, removed, appended, expected rest. For a key in the gap,
// take the largest key less 1, removed as head: it lies 1 before the new head and 4 from tail 2,
// so the whole queue is still to come. Key 2, removed as tail, lies 1 past the new tail and 4 from
// the head, so the walk is over.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkQueueChangeTest,
    testing::Values(
        ChangeCase{"another member removed", {1, 2, 3, 4}, 2, {3}, {}, {4}},
        ChangeCase{"current member removed", {1, 2, 3, 4}, 2, {2}, {}, {3, 4}},
        ChangeCase{"current and next removed", {1, 2, 3, 4}, 2, {2, 3}, {}, {4}},
        ChangeCase{"head removed under the walk", {1, 2, 3}, 1, {1}, {}, {2, 3}},
        ChangeCase{"tail removed under the walk", {1, 2, 3}, 3, {3}, {}, {}},
        ChangeCase{"beyond the last key", {1, 2, 3, 4}, 3, {3, 4}, {}, {}},
        ChangeCase{"appended after the tail", {1, 2}, 2, {}, {3}, {3}},
        ChangeCase{"emptied", {1, 2, 3}, 2, {1, 2, 3}, {}, {}},
        ChangeCase{
            "wrapped, removed before the wrap", {top - 1, top, 1, 2}, top, {top}, {}, {1, 2}},
        ChangeCase{"wrapped, removed after the wrap", {top - 1, top, 1, 2}, 1, {1}, {}, {2}},
        ChangeCase{"wrapped, still there", {top - 1, top, 1, 2}, top, {2}, {}, {1}},
        ChangeCase{"wrapped, appended", {top - 1, top}, top, {}, {1}, {1}},
        // Keys in the gap between tail and head: the side they lie nearer to decides.
        ChangeCase{
            "wrapped, head removed", {top - 1, top, 1, 2}, top - 1, {top - 1}, {}, {top, 1, 2}},
        ChangeCase{"wrapped, tail removed", {top - 1, top, 1, 2}, 2, {2}, {}, {}},
        ChangeCase{"first wrapped key removed", {top - 1, top, 1}, 1, {1}, {}, {}}));

TEST(LinkQueueTest, BookmarkIsANonZeroKey) {
  Queue queue;
  fill(queue, {0, 1});
  // The walk starts on key 0, which counts as no bookmark, moves to key 1, which does, and then
  // runs off the end, where there is none.
  Queue::IteratorConst at(&queue);
  EXPECT_FALSE(at.hasBookmark());
  at.advance();
  EXPECT_TRUE(at.hasBookmark());
  at.advance();
  EXPECT_FALSE(at.hasBookmark());
}

TEST(LinkQueueTest, ReleasingALongQueueDoesNotNest) {
  // If releasing a member released the next one from inside its destructor, a chain of this length
  // would need 200000 nested calls and could exhaust the stack.
  constexpr std::uint32_t many = 200000;
  Queue queue;
  for (std::uint32_t key = 1; key <= many; ++key) {
    queue.enq(Kyn::make<Member>(key));
  }
  EXPECT_EQ(queue.count(), many);
  // Keeps the first member alive across deleteAll, so the step below starts from a member that is
  // no longer linked to anything.
  Queue::IteratorConst held(&queue, memberOf(queue, 1));
  queue.deleteAll();
  EXPECT_EQ(queue.count(), 0u);
  EXPECT_EQ(queue.head(), nullptr);
  held.advance();  // the member it held lost its link, and the queue is empty
  EXPECT_FALSE(held);
}

}  // namespace
