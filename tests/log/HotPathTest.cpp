// A change must not allocate to be sent: writing messages of every item kind into a buffer
// with room allocates nothing, and neither do taking bytes in and reading numbers back.
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/ConnectionOutSizeAnchor.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/TypeId.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Allocations.h"
#include "LogBytes.h"

namespace {

using Kyn::EntityId;
using Kyn::String8;
using Kyn::TypeId;
using Kyn::NboAttrLog::AttrTransactionType;
using namespace LogTest;

// The messages mix plain items, a long value sent through an iterator, and a transaction marker.
// The strings come from the caller, so building them stays out of what gets measured.
void writeChange(Out& out, String8 const& name, TypeId const& type, String8 const& hostname) {
  out.nextHeaderIs(header(5, 258));
  out << Token::message << name << std::uint32_t{10} << std::uint32_t{5} << true << false
      << std::uint8_t{1} << std::int32_t{-3} << 0.25 << EntityId(5, 0) << type << Token::end;
  out.nextHeaderIs(header(5, 281));
  String8::IteratorConst value(hostname, 0);
  {
    // The block ends the size limit before the marker is written. The 3000 bytes of the test's
    // hostname fit under 32737, so the value goes out in one message.
    Kyn::ConnectionOutSizeAnchor const limit(out, 32737);
    out << Token::message << std::uint16_t{7} << value << Token::end;
  }
  out.transactionMarkerIs(header(5, 258), AttrTransactionType::end, 0);
}

TEST(HotPathTest, WritingAndReadingChangesAllocatesNothing) {
  auto const out = Kyn::make<Out>();
  String8 const name("Ethernet12/34");
  TypeId const type(String8("Acme::Widget"));
  String8 const hostname(std::string(3000, 'h'));
  auto const in = Kyn::make<In>();
  // Once, so that the input's buffer has grown to what it needs.
  writeChange(*out, name, type, hostname);
  in->received(out->pending());
  out->sent(out->pending().size());
  while (in->nextMessage()) {
  }

  Allocations const written = allocationsOf([&] {
    for (int i = 0; i < 1000; ++i) {
      writeChange(*out, name, type, hostname);
      // Dropping what is pending makes room again; without it a thousand rounds of 3000-byte
      // values would pile up about 3 MB.
      if (!out->hasSufficientBuffer()) {
        out->sent(out->pending().size());
      }
    }
  });
  EXPECT_EQ(written.count, 0);

  // Empties the output, so that the input next receives just the two messages written below.
  out->sent(out->pending().size());
  out->nextHeaderIs(header(5, 262));
  *out << Token::message << true << std::uint8_t{1} << std::uint16_t{2} << std::uint32_t{3}
       << std::int32_t{-4} << 0.5 << EntityId(6, 7) << Token::end;
  out->transactionMarkerIs(header(5, 258), AttrTransactionType::begin, 9);
  // The checks run inside the measured call, so a passing one must not allocate either. A failing
  // ASSERT_TRUE leaves just the lambda, and the count is still compared afterwards.
  Allocations const read = allocationsOf([&] {
    in->received(out->pending());
    ASSERT_TRUE(in->nextMessage());
    EXPECT_TRUE(in->nextbool());
    EXPECT_EQ(in->nextU8(), 1u);
    EXPECT_EQ(in->nextU16(), 2u);
    EXPECT_EQ(in->nextU32(), 3u);
    EXPECT_EQ(in->nextint(), -4);
    EXPECT_EQ(in->nextSeconds(), 0.5);
    EXPECT_EQ(in->nextEntityId(), EntityId(6, 7));
    ASSERT_TRUE(in->nextMessage());
    EXPECT_EQ(in->nextMarker().number, 9u);
  });
  EXPECT_EQ(read.count, 0);
}

}  // namespace
