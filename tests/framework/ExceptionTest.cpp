// Framework errors: the range error's identifiers and message, copies, and the per-thread
// expectation scopes.
#include <OstraVorn/framework/Exception.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Kyn::Exception;
using Kyn::RangeException;

TEST(RangeExceptionTest, CarriesIdentifier12AndNothingElseFromAnEmptySet) {
  RangeException const e(Kyn::String8("refused"));
  EXPECT_EQ(e.ids(), Exception::IdBitArray().add(12));
  for (Exception::Id id = 0; id < 64; ++id) {
    EXPECT_EQ(e.ids().has(id), id == 12) << id;
  }
  EXPECT_STREQ(e.what(), "refused");
}

TEST(RangeExceptionTest, KeepsTheIdentifiersItIsGiven) {
  RangeException const e(Kyn::String8("x"), Exception::IdBitArray().add(48).add(3));
  EXPECT_TRUE(e.ids().has(48));
  EXPECT_TRUE(e.ids().has(3));
  EXPECT_TRUE(e.ids().has(12));
  EXPECT_FALSE(e.ids().has(0));
}

TEST(IdBitArrayTest, IdentifierBeyondTheSetIsNotTakenForAnother) {
  Exception::IdBitArray const ids = Exception::IdBitArray().add(76).add(64);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(ids.has(12));
  EXPECT_FALSE(ids.has(0));
  EXPECT_TRUE(Exception::IdBitArray().add(63).has(63));
  EXPECT_FALSE(Exception::IdBitArray().add(63).has(31));
}

TEST(RangeExceptionTest, ThrowersRaiseItWithTheirText) {
  try {
    Kyn::throwRangeException("from text");
  } catch (RangeException const& e) {
    EXPECT_EQ(e.message(), "from text");
  }
  try {
    Kyn::throwRangeException(Kyn::String8("from string"));
  } catch (Exception const& e) {  // also caught as the base
    EXPECT_EQ(e.message(), "from string");
    EXPECT_TRUE(e.ids().has(RangeException::id));
  }
}

TEST(RangeExceptionTest, CopySharesTheMessageAndLeavesTheSourceIntact) {
  RangeException const source(Kyn::String8("shared message"));
  {
    RangeException const copy = source;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.message().data(), source.message().data());
    EXPECT_EQ(copy.ids(), source.ids());
  }
  EXPECT_EQ(source.message(), "shared message");
}

TEST(FormatTest, PrintsLikePrintf) {
  EXPECT_EQ(Kyn::format("QueueLenUnit(%d)", 7), "QueueLenUnit(7)");
  EXPECT_EQ(Kyn::format("%s", ""), "");
  EXPECT_EQ(Kyn::format("%lld at %s", 42LL, "x"), "42 at x");
}

TEST(ExpectTest, ScopesNestAndRestore) {
  ASSERT_FALSE(Kyn::Expect::inScope());
  {
    Kyn::Expect const outer(12);
    EXPECT_TRUE(Kyn::Expect::inScope());
    EXPECT_EQ(Kyn::Expect::current(), 12u);
    {
      Kyn::Expect const inner(0);
      EXPECT_EQ(Kyn::Expect::current(), 0u);
    }
    EXPECT_EQ(Kyn::Expect::current(), 12u);
  }
  EXPECT_FALSE(Kyn::Expect::inScope());
}

TEST(ExpectTest, ScopeBelongsToItsThread) {
  Kyn::Expect const here(48);
  bool otherInScope = true;
  std::thread([&otherInScope] { otherInScope = Kyn::Expect::inScope(); }).join();
  EXPECT_FALSE(otherInScope);
  EXPECT_EQ(Kyn::Expect::current(), 48u);
}

TEST(ExpectTest, ScopeClosesWhenAnExceptionLeavesIt) {
  try {
    Kyn::Expect const scope(0);
    Kyn::throwRangeException("leaving");
  } catch (RangeException const&) {
    EXPECT_FALSE(Kyn::Expect::inScope());
  }
}

}  // namespace
