// Generic values and their lists: copies share values in nodes of their own, emptying
// never nests node destructors, and iterators keep what they stand on alive.
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using List = Kyn::GenericIf::List;

// A generic value that counts the live ones.
class Probe final : public Kyn::GenericIf {
 public:
  explicit Probe(int tag, bool readOnly = false) : GenericIf(readOnly), tag(tag) { ++live; }
  ~Probe() override { --live; }
  int const tag;
  // One counter serves all tests of this file, and they compare it with plain numbers. A Probe
  // that outlives its test would therefore upset the counts of a later one.
  static inline int live = 0;
};

Kyn::Ptr<Kyn::GenericIf> probe(int tag) { return Kyn::make<Probe>(tag); }

std::vector<int> tags(List const& list) {
  std::vector<int> seen;
  for (Kyn::Ptr<Kyn::GenericIf> const& value : list) {
    // The cast is unchecked, so the list may hold nothing but Probes and nulls. Null is reported
    // as -1, which leaves only other numbers usable as tags.
    seen.push_back(value ? static_cast<Probe&>(*value).tag : -1);
  }
  return seen;
}

TEST(GenericIfListTest, CopySharesTheValuesInNodesOfItsOwn) {
  List source;
  source.enq(probe(1));
  source.enq(nullptr);
  source.enq(probe(3));
  // Three nodes but two Probes: the null takes a place in the list without a value behind it.
  ASSERT_EQ(Probe::live, 2);
  {
    List copy(source);
    EXPECT_EQ(copy.count(), 3u);
    // The version is not copied: the source has been changed three times, yet the copy starts at
    // 0.
    EXPECT_EQ(copy.version(), 0u);
    EXPECT_EQ(tags(copy), (std::vector<int>{1, -1, 3}));
    EXPECT_NE(copy.head(), source.head());
    EXPECT_NE(copy.tail(), source.tail());
    EXPECT_EQ(copy.head()->value(), source.head()->value());
    // One reference comes from the source's node and one from the copy's.
    EXPECT_EQ(source.head()->value()->references(), 2u);
    copy.deleteAll();
    EXPECT_EQ(copy.count(), 0u);
    EXPECT_EQ(copy.head(), nullptr);
    EXPECT_EQ(copy.tail(), nullptr);
    copy = source;  // and once more, destroyed at the end of the scope
    EXPECT_EQ(tags(copy), (std::vector<int>{1, -1, 3}));
  }
  EXPECT_EQ(Probe::live, 2);
  EXPECT_EQ(tags(source), (std::vector<int>{1, -1, 3}));
  // The copy's reference went with its node, and the source kept its own.
  EXPECT_EQ(source.head()->value()->references(), 1u);
  source.deleteAll();
  EXPECT_EQ(Probe::live, 0);
}

TEST(GenericIfListTest, EveryChangeRaisesTheVersion) {
  List list;
  std::uint32_t const before = list.version();
  list.deleteAll();
  EXPECT_EQ(list.version(), before + 1);  // also when there was nothing to empty
  list.enq(probe(1));
  EXPECT_EQ(list.version(), before + 2);
  List moved(std::move(list));
  EXPECT_EQ(moved.count(), 1u);
  EXPECT_EQ(list.count(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  // The move must change the version of the list it empties, but by how much is left open.
  EXPECT_NE(list.version(), before + 2);
}

TEST(GenericIfListTest, ReleasingALongListDoesNotNest) {
  constexpr int many = 300000;
  auto* list = new List();
  // All nodes share this one value, so its reference count, 300001 while the list is full, tells
  // whether every node was released.
  Kyn::Ptr<Kyn::GenericIf> const shared = probe(7);
  for (int i = 0; i < many; ++i) {
    list->enq(shared);
  }
  EXPECT_EQ(list->count(), static_cast<std::uint32_t>(many));
  // If each node's destructor released the next node, this would nest 300000 calls deep and could
  // exhaust the stack.
  delete list;
  EXPECT_EQ(shared->references(), 1u);
}

TEST(GenericIfListTest, StepKeepsTheNodeItLeavesAlive) {
  List list;
  list.enq(probe(1));
  list.enq(probe(2));
  List::Iterator at(&list);
  EXPECT_EQ(at.previous(), nullptr);
  ++at;
  // A plain pointer holds no reference, so the node must be kept alive by the iterator.
  List::KynGenericIf* const left = at.previous();
  ASSERT_NE(left, nullptr);
  list.deleteAll();
  // Both nodes now live by the iterator alone.
  EXPECT_EQ(static_cast<Probe&>(*left->value()).tag, 1);
  EXPECT_EQ(static_cast<Probe&>(**at).tag, 2);
  EXPECT_EQ(Probe::live, 2);
  // After this step previous() is the second node, so the iterator no longer answers for left,
  // which is not read again.
  ++at;
  EXPECT_FALSE(at);
  EXPECT_EQ(static_cast<Probe&>(*at.previous()->value()).tag, 2);
}

TEST(GenericIfListTest, TravelsAsOneGenericValue) {
  List list;
  list.enq(probe(1));
  Kyn::Ptr<Kyn::GenericIf::List_> const arguments = Kyn::make<Kyn::GenericIf::List_>(list);
  EXPECT_FALSE(arguments->isReadOnly());
  EXPECT_EQ(tags(arguments->list()), (std::vector<int>{1}));
  // The second argument is the read-only flag. Left out, as above, it is false.
  EXPECT_TRUE(Kyn::make<Kyn::GenericIf::List_>(List(), true)->isReadOnly());
  EXPECT_TRUE(Kyn::make<Probe>(0, true)->isReadOnly());

  Kyn::KynType const* const type = List::_fwkType();
  ASSERT_NE(type, nullptr);
  // Types are compared by address, so repeated calls and the lookup by name must all give the same
  // object.
  EXPECT_EQ(type, List::_fwkType());
  EXPECT_EQ(Kyn::KynType::typeNode("Kyn::GenericIf::List"), type);
}

TEST(GenericIfListTest, TextSeparatesEveryElementAlsoAfterAnEmptyText) {
  List list;
  list.enq(probe(1));  // a generic value without a text form
  list.enq(nullptr);
  list.enq(probe(3));
  // Three elements need two separators. Adding one only when some text is already written would
  // skip the first and give "[None, ]".
  EXPECT_EQ(Kyn::make<Kyn::GenericIf::List_>(list)->strRep().view(), "[, None, ]");
  EXPECT_EQ(Kyn::make<Kyn::GenericIf::List_>(List())->strRep().view(), "[]");
}

}  // namespace
