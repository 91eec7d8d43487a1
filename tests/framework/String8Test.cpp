// Counted byte strings: shared data, comparison with C text, positions and concatenation.
#include <OstraVorn/framework/String8.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using Kyn::String8;

TEST(String8Test, NullAndEmptyTextShareTheEmptyBlock) {
  String8 const fromNull(static_cast<char const*>(nullptr));
  String8 const fromEmpty("");
  String8 const byDefault;
  for (String8 const* s : {&fromNull, &fromEmpty, &byDefault}) {
    EXPECT_TRUE(s->empty());
    EXPECT_EQ(s->size(), 0u);
    // Compares addresses, since equal contents would not show that the block is shared.
    EXPECT_EQ(s->data(), &String8::nullStringData());
    EXPECT_STREQ(s->charPtr(), "");
  }
}

TEST(String8Test, CopySharesTheDataAndCountsIt) {
  String8 const a("queue");
  // Measured and not assumed to be 1; the test relies only on the copy adding one and giving it
  // back.
  std::uint32_t const alone = a.data()->references();
  {
    String8 const b = a;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(b.data(), a.data());
    EXPECT_EQ(a.data()->references(), alone + 1);
  }
  EXPECT_EQ(a.data()->references(), alone);
  EXPECT_EQ(a, "queue");
}

// Length counts as much as content. The three bytes "ab\0" differ from the text "ab", which a
// comparison that stops at the first NUL would call equal. Null text equals the empty string and
// nothing longer.
TEST(String8Test, ComparesWithCTextByExactBytes) {
  struct Case {
    std::string_view bytes;
    char const* text;
    bool equal;
  };
  Case const cases[] = {
      {"abc", "abc", true},  {"abc", "ab", false},  {"abc", "abcd", false},
      {"abc", "abd", false}, {"abc", "ABC", false}, {{"ab\0", 3}, "ab", false},
      {"", nullptr, true},   {"a", nullptr, false}, {"", "", true},
  };
  for (Case const& c : cases) {
    // The message replaces null text with a word, because streaming a null char pointer is
    // undefined.
    EXPECT_EQ(String8(c.bytes) == c.text, c.equal)
        << '"' << c.bytes << "\" against " << (c.text != nullptr ? c.text : "null");
  }
}

TEST(String8Test, EqualContentsInSeparateBlocksAreEqualAndHashAlike) {
  String8 const a("eth1");
  // The view covers four bytes followed by an x and not by a NUL, so the string must go by the
  // given length.
  String8 const b(std::string_view("eth1x").substr(0, 4));
  // Makes sure that the equality below compares bytes and does not merely find one shared block.
  ASSERT_NE(a.data(), b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_LT(String8("eth1"), String8("eth2"));
  EXPECT_LT(String8(""), String8("a"));
}

TEST(String8Test, KeepsBytesPastANul) {
  // The length 3 is given explicitly; a view made from the literal alone would end at the NUL and
  // hold just "a".
  String8 const s(std::string_view("a\0b", 3));
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.view(), std::string_view("a\0b", 3));
  EXPECT_NE(s, String8("a"));
}

// Positions are signed and taken as given. For "abc" the end starts at 3 and covers anything
// larger, while negative positions are not the end; an unsigned comparison would get -1 wrong.
TEST(String8IteratorTest, EndOfTextAtTheLengthAndBeyond) {
  struct Case {
    std::int32_t position;
    bool eot;
  };
  Case const cases[] = {{-1, false}, {-2147483647 - 1, false}, {0, false}, {2, false}, {3, true},
                        {4, true},   {2147483647, true}};
  for (Case const& c : cases) {
    String8::IteratorConst const at(String8("abc"), c.position);
    EXPECT_EQ(at.eot(), c.eot) << c.position;
  }
  EXPECT_TRUE(String8::IteratorConst(String8(), 0).eot());
}

TEST(String8IteratorTest, DefaultIteratorStandsAtTheStartOfTheEmptyString) {
  String8::Iterator const at;
  EXPECT_EQ(at.position(), 0);
  EXPECT_TRUE(at.string().empty());
  EXPECT_TRUE(at.eot());
}

// Position 4 is the length of "vorn" and 9 lies beyond it; both leave an empty rest instead of
// failing.
TEST(String8IteratorTest, StringFromAPositionIsTheRest) {
  String8 const whole("vorn");
  EXPECT_EQ(String8(String8::IteratorConst(whole, 0)), whole);
  EXPECT_EQ(String8(String8::IteratorConst(whole, 1)), "orn");
  EXPECT_EQ(String8(String8::IteratorConst(whole, 4)), "");
  EXPECT_EQ(String8(String8::IteratorConst(whole, 9)), "");
}

TEST(String8IteratorTest, PositionKeepsTheStringAlive) {
  String8::IteratorConst at;
  {
    String8 const text("transient");
    // The iterator shares in the string, so the text is still there after the inner scope ends;
    // from position 5 "transient" reads "ient".
    at = String8::IteratorConst(text, 5);
  }
  EXPECT_EQ(String8(at), "ient");
}

TEST(String8Test, ConcatenatesTextBeforeAndAfter) {
  String8 const s("mid");
  EXPECT_EQ("pre-" + s, "pre-mid");
  EXPECT_EQ(s + "-post", "mid-post");
  EXPECT_EQ("" + s, "mid");
  // Adding nothing gives back the same block and not an equal copy.
  EXPECT_EQ((s + "").data(), s.data());
  String8 grown("a");
  grown += String8("b");
  EXPECT_EQ(grown, "ab");
}

// A count left out means up to the end. The whole string shares its block, and a start at the
// length or at -1 gives an empty string, not an exception.
TEST(String8Test, SubstringsClampToTheString) {
  String8 const s("abcdef");
  EXPECT_EQ(s.substr(2, 3), "cde");
  EXPECT_EQ(s.substr(4), "ef");
  EXPECT_EQ(s.substr(0).data(), s.data());
  EXPECT_EQ(s.substr(6), "");
  EXPECT_EQ(s.substr(-1), "");
}

}  // namespace
