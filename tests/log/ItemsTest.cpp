// Typed items: the bytes of each kind, every kind read back as written across its whole
// range, and readers that refuse an item of another kind or one cut short.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/TypeId.h>
#include <OstraVorn/platform/log/Wire.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "LogBytes.h"

namespace {

using Kyn::EntityId;
using Kyn::InternalException;
using Kyn::RangeException;
using Kyn::String8;
using Kyn::TypeId;
using Kyn::NboAttrLog::AttrTransactionType;
using Kyn::NboAttrLog::PayloadSection;
using namespace LogTest;

// One message whose payload `write` fills, as an input holding it.
Kyn::Ptr<In> messageOf(std::function<void(Out&)> const& write,
                       MsgHeader const& h = header(9, 300)) {
  auto const out = Kyn::make<Out>();
  out->nextHeaderIs(h);
  *out << Token::message;
  write(*out);
  *out << Token::end;
  auto in = Kyn::make<In>();
  in->received(out->pending());
  // EXPECT_TRUE and not ASSERT_TRUE, which cannot stand in a function that returns a value. The
  // message is open on return, so callers read items straight away.
  EXPECT_TRUE(in->nextMessage());
  return in;
}

// The payload bytes of a message that `write` fills.
std::string payloadOf(std::function<void(Out&)> const& write) {
  auto const out = Kyn::make<Out>();
  out->nextHeaderIs(header(9, 300));
  *out << Token::message;
  write(*out);
  *out << Token::end;
  std::span<std::byte const> const frame = out->pending();
  // framingBytes takes in the length, the header and both tokens, so the count stops before the
  // end token and the items alone are compared. The span looks into the output's bytes, so the hex
  // text is made before `out` goes.
  return hexOf(frame.subspan(Kyn::NboAttrLog::Wire::payloadOffset,
                             frame.size() - Kyn::NboAttrLog::Wire::framingBytes));
}

// Fixed widths and network byte order: these bytes are the same on every machine.
TEST(ItemBytesTest, EachKindHasItsTagAndBigEndianBody) {
  struct Case {
    char const* what;
    std::function<void(Out&)> write;
    char const* bytes;
  };
  // The tag comes first, then the body with its high byte first: 0x1234 gives 12 34, and -2 is ff
  // ff ff fe in two's complement. Strings and type ids put a 4-byte length before their bytes, so
  // an empty string is its tag and a zero length.
  Case const cases[] = {
      {"bool false", [](Out& o) { o << false; }, "01 00"},
      {"bool true", [](Out& o) { o << true; }, "01 01"},
      {"u8", [](Out& o) { o << std::uint8_t{0xab}; }, "02 ab"},
      {"u16", [](Out& o) { o << std::uint16_t{0x1234}; }, "03 12 34"},
      {"u32", [](Out& o) { o << std::uint32_t{0x89abcdef}; }, "04 89 ab cd ef"},
      {"int", [](Out& o) { o << std::int32_t{-2}; }, "05 ff ff ff fe"},
      {"double 1", [](Out& o) { o << 1.0; }, "06 3f f0 00 00 00 00 00 00"},
      {"double -0", [](Out& o) { o << -0.0; }, "06 80 00 00 00 00 00 00 00"},
      {"string", [](Out& o) { o << String8("a"); }, "07 00 00 00 01 61"},
      {"string with nul", [](Out& o) { o << String8(std::string_view("a\0b", 3)); },
       "07 00 00 00 03 61 00 62"},
      {"empty string", [](Out& o) { o << String8(); }, "07 00 00 00 00"},
      {"entity id", [](Out& o) { o << EntityId(1, 0x01020304); }, "0a 00 00 00 01 01 02 03 04"},
      {"type id", [](Out& o) { o << TypeId(String8("A::B")); }, "0b 00 00 00 04 41 3a 3a 42"},
      {"section", [](Out& o) { o.currentPayloadSectionIs(PayloadSection::third); }, "0c 03"},
      {"last piece",
       [](Out& o) {
         // Starting at index 1 of "xyz" leaves 2 bytes. They fit, so they go out as the last
         // piece, whose length takes 2 bytes and not 4.
         String8::IteratorConst at(String8("xyz"), 1);
         o << at;
       },
       "09 00 02 79 7a"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(payloadOf(c.write), c.bytes) << c.what;
  }
}

// Writes the values into a single message and reads them back in order, so a reader that takes too
// much or too little upsets the value after it, or shows up in remaining() if it was the last.
template <class T, class Read>
void expectRoundTrip(std::vector<T> const& values, Read read) {
  auto const in = messageOf([&](Out& out) {
    for (T const& value : values) {
      out << value;
    }
  });
  for (T const& value : values) {
    EXPECT_EQ(read(*in), value);
  }
  EXPECT_EQ(in->remaining(), 0u);
}

TEST(ItemRoundTripTest, NumbersAcrossTheirRange) {
  // The type is spelled out because a braced list gives the compiler nothing to deduce T from. The
  // integer values sit at the ends of each range and around the sign bit.
  expectRoundTrip<bool>({false, true}, [](In& in) { return in.nextbool(); });
  expectRoundTrip<std::uint8_t>({0, 1, 127, 128, 255}, [](In& in) { return in.nextU8(); });
  expectRoundTrip<std::uint16_t>({0, 1, 0x7fff, 0x8000, 0xffff},
                                 [](In& in) { return in.nextU16(); });
  expectRoundTrip<std::uint32_t>({0, 1, 0x7fffffff, 0x80000000, 0xffffffff},
                                 [](In& in) { return in.nextU32(); });
  expectRoundTrip<std::int32_t>({std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                                 std::numeric_limits<std::int32_t>::max()},
                                [](In& in) { return in.nextint(); });
  expectRoundTrip<EntityId>({EntityId(), EntityId(1, 0), EntityId(0xffffffff, 0xffffffff)},
                            [](In& in) { return in.nextEntityId(); });
}

TEST(ItemRoundTripTest, DoublesKeepTheirBits) {
  using Limits = std::numeric_limits<double>;
  // expectRoundTrip cannot serve here, since == finds a NaN unequal to itself and takes 0.0 and
  // -0.0 as equal. The bits are compared instead, so the sign and the payload of a NaN count too.
  std::vector<double> const values = {0.0,
                                      -0.0,
                                      1.5,
                                      -1e308,
                                      Limits::max(),
                                      Limits::denorm_min(),
                                      Limits::infinity(),
                                      -Limits::infinity(),
                                      Limits::quiet_NaN(),
                                      -Limits::quiet_NaN(),
                                      std::bit_cast<double>(std::uint64_t{0x7ff0000000000001})};
  auto const in = messageOf([&](Out& out) {
    for (double const value : values) {
      out << value;
    }
  });
  for (double const value : values) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(in->nextSeconds()), std::bit_cast<std::uint64_t>(value))
        << value;
  }
}

TEST(ItemRoundTripTest, StringsAndTypeIdsKeepEveryByte) {
  // 70 * 1024 = 71680 bytes is more than a 16-bit length could state, so this needs the 4-byte
  // length of a string item. The zeros at each seventh index would cut the text short if a nul
  // ended it.
  std::string big(70 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i % 7 == 0 ? 0 : i * 31);
  }
  std::vector<String8> const values = {String8(), String8("a"),
                                       String8(std::string_view("\0\0x\0", 4)), String8(big)};
  expectRoundTrip<String8>(values, [](In& in) { return in.nextString(); });
  expectRoundTrip<TypeId>({TypeId(String8("Acme::Widget")), TypeId()},
                          [](In& in) { return in.nextTypeId(); });
}

// Numbers that a writer sends as an int item, such as enumerators, read back with nextU32.
TEST(ItemRoundTripTest, AThirtyTwoBitItemReadsAsEitherSignedness) {
  // The int item has tag 5 and the u32 item tag 4. Both readers take either and reinterpret the 32
  // bits, so -1 reads as 0xffffffff and 0x80000000 as the smallest int.
  auto const in = messageOf([](Out& out) { out << std::int32_t{-1} << std::uint32_t{0x80000000}; });
  EXPECT_EQ(in->nextU32(), 0xffffffffu);
  EXPECT_EQ(in->nextint(), std::numeric_limits<std::int32_t>::min());
}

TEST(ItemRoundTripTest, MarkersCarryTheirTypeAndNumber) {
  auto const out = Kyn::make<Out>();
  // The call is given its header and writes a whole message, without nextHeaderIs or tokens from
  // the caller.
  out->transactionMarkerIs(header(4, 258), AttrTransactionType::abort, 77);
  In in;
  in.received(out->pending());
  ASSERT_TRUE(in.nextMessage());
  // The kind is known before the body is read, which lets a reader choose nextMarker.
  EXPECT_EQ(in.kind(), Token::marker);
  EXPECT_EQ(in.header(), header(4, 258));
  In::Marker const marker = in.nextMarker();
  EXPECT_EQ(marker.type, AttrTransactionType::abort);
  EXPECT_EQ(marker.number, 77u);
}

// Each refusal names what was wrong and leaves the read position on the item.
TEST(ItemRefusalTest, WrongKindShortPayloadAndImpossibleValues) {
  struct Case {
    char const* what;
    std::function<void(Out&)> write;
    std::function<void(In&)> read;
    bool range;  // a RangeException, else an InternalException
    char const* reason;
  };
  // The kind is checked before the size: a u8 item has 2 bytes where a u16 needs 3, and the reason
  // still names the wrong kind. The marker case writes by hand the u8 type and u32 number that
  // nextMarker reads, with 3 lying above the highest type, 2.
  Case const cases[] = {
      {"u16 for a u8", [](Out& o) { o << std::uint16_t{1}; }, [](In& i) { i.nextU8(); }, false,
       "wrong item: found u16 (tag 3), expected u8"},
      {"string for a piece", [](Out& o) { o << String8("s"); },
       [](In& i) {
         String8::Iterator at;
         i >> at;
       },
       false, "wrong item: found string (tag 7), expected last string piece"},
      {"bool for a u32", [](Out& o) { o << true; }, [](In& i) { i.nextU32(); }, false,
       "wrong item: found bool (tag 1), expected u32"},
      {"nothing left", [](Out&) {}, [](In& i) { i.nextEntityId(); }, false,
       "short payload: the next entity id item needs 9 bytes, 0 remain"},
      {"u8 for a u16", [](Out& o) { o << std::uint8_t{1}; }, [](In& i) { i.nextU16(); }, false,
       "wrong item: found u8 (tag 2), expected u16"},
      {"an item past the read limit", [](Out& o) { o << std::uint8_t{5}; },
       [](In& i) {
         // Cuts the 2-byte item in half although the payload holds it whole; the limit, not the
         // payload's end, decides what remains.
         i.limitIs(1);
         i.nextU8();
       },
       false, "short payload: the next u8 item needs 2 bytes, 1 remain"},
      {"bad marker type", [](Out& o) { o << std::uint8_t{3} << std::uint32_t{0}; },
       [](In& i) { i.nextMarker(); }, true, "transaction type 3, above end (2)"},
  };
  for (Case const& c : cases) {
    auto const in = messageOf(c.write);
    try {
      c.read(*in);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (RangeException const& e) {
      EXPECT_TRUE(c.range) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    } catch (InternalException const& e) {
      EXPECT_FALSE(c.range) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // This holds for the marker too, whose type has to be looked at before it can be refused, so a
    // caller may try another reader on the same item.
    EXPECT_EQ(in->position(), 0u) << c.what;
  }
}

}  // namespace
