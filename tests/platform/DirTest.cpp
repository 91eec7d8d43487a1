// Directories and parent links: a parent link never closes a loop, so walking up from any
// entity ends, and a refused link changes nothing.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/platform/runtime/Dir.h>

#include <gtest/gtest.h>

namespace {

using Kyn::Dir;
using Kyn::make;
using Kyn::Ptr;

TEST(DirTest, NoEntityStandsBelowItself) {
  Ptr<Dir> const top = make<Dir>("top");
  Ptr<Dir> const middle = make<Dir>("middle");
  Ptr<Dir> const bottom = make<Dir>("bottom");
  top->entryIs(middle);
  middle->entryIs(bottom);
  ASSERT_EQ(bottom->fullName(), "/top/middle/bottom");

  // Into itself, or into one below it, by a directory or by the parent link alone.
  EXPECT_THROW(top->entryIs(top), Kyn::RangeException);
  EXPECT_THROW(bottom->entryIs(top), Kyn::RangeException);
  EXPECT_THROW(top->parentIs(top), Kyn::RangeException);
  EXPECT_THROW(top->parentIs(bottom), Kyn::RangeException);

  EXPECT_EQ(top->parent(), nullptr);
  EXPECT_EQ(top->entries(), 1u);
  EXPECT_EQ(bottom->entries(), 0u);
  EXPECT_EQ(bottom->fullName(), "/top/middle/bottom");

  // Moving an entity elsewhere in the same tree is no loop.
  top->entryIs(bottom);
  EXPECT_EQ(bottom->fullName(), "/top/bottom");
  EXPECT_EQ(top->entries(), 2u);
}

}  // namespace
