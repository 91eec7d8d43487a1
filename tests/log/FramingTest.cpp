// Framing on the writing side: the bytes of a whole message, the sizes that writers plan
// with, messages that enter the log only whole, the order of header, tokens and items, and
// the buffer that the host empties.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/ConnectionOutSizeAnchor.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/Wire.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "LogBytes.h"

namespace {

using Kyn::InternalException;
using Kyn::RangeException;
using Kyn::String8;
using namespace LogTest;

// The example of docs/attribute-log.md: entity 7.1 sets the string of key 7 of its
// collection 258 to "et1", in one piece.
TEST(FramingTest, AKnownMessageByteForByte) {
  Out out;
  MsgHeader h;
  h.entityId = Kyn::EntityId(7, 1);
  h.attributeId = 258;
  h.firstFlag = 1;
  out.nextHeaderIs(h);
  String8::IteratorConst value(String8("et1"), 0);
  out << Token::message << std::uint16_t{7} << value << Token::end;
  EXPECT_EQ(hexOf(drain(out)), hexOf(hex("00 00 00 21"      // length of the rest: 33
                                         "00 00 00 07"      // entity id, first word
                                         "00 00 00 01"      //            second word
                                         "00 00 01 02"      // attribute id 258
                                         "01"               // first flag
                                         "00 00 00 00"      // first word
                                         "00 00 00 00"      // second word
                                         "00"               // last flag
                                         "01"               // token: a message
                                         "03 00 07"         // u16 7
                                         "09 00 03 657431"  // last piece "et1"
                                         "03")));           // token: end
  EXPECT_TRUE(value.eot());

  h.attributeId = -258;
  out.nextHeaderIs(h);
  out << Token::message << std::uint16_t{7} << Token::end;
  EXPECT_EQ(hexOf(drain(out)).substr(36, 11), "ff ff fe fe");
}

// The string writers decide from these sizes whether a message fits: a removal by a 16-bit
// key takes 31 bytes and one by an 8-bit key 30; a value of n bytes in one piece takes at
// most n + 35 and n + 34 bytes.
TEST(FramingTest, MessageSizesStayWithinWhatWritersPlanFor) {
  EXPECT_EQ(Kyn::NboAttrLog::Wire::framingBytes, 28u);
  struct Case {
    bool wideKey;
    bool removal;
    std::uint32_t length;
    std::size_t atMost;
  };
  Case const cases[] = {{true, true, 0, 31},         {false, true, 0, 30},
                        {true, false, 0, 35},        {false, false, 0, 34},
                        {true, false, 32000, 32035}, {false, false, 32000, 32034},
                        {true, false, 32702, 32737}};
  for (Case const& c : cases) {
    Out out;
    out.nextHeaderIs(header(3, c.removal ? -258 : 258));
    out << Token::message;
    if (c.wideKey) {
      out << std::uint16_t{9};
    } else {
      out << std::uint8_t{9};
    }
    if (!c.removal) {
      String8::IteratorConst value(String8(std::string(c.length, 'h')), 0);
      Kyn::ConnectionOutSizeAnchor const limit(out, 32737);
      out << value;
      EXPECT_TRUE(value.eot());
    }
    out << Token::end;
    std::size_t const size = out.pending().size();
    EXPECT_LE(size, c.atMost) << c.wideKey << " " << c.removal << " " << c.length;
    EXPECT_GE(size + 1, c.atMost) << c.wideKey << " " << c.removal << " " << c.length;
  }
}

TEST(FramingTest, AMessageCutShortByAnExceptionLeavesNoBytes) {
  Out reference;
  reference.nextHeaderIs(header(5, 262));
  reference << Token::message << true << Token::end;
  Bytes const alone = drain(reference);

  struct Case {
    char const* what;
    std::function<void(Out&)> cut;
  };
  Case const cases[] = {
      {"the caller throws between items",
       [](Out& out) {
         out << Token::message << std::uint16_t{1} << String8("partial");
         throw std::runtime_error("caller");
       }},
      {"a writer refuses an item",
       [](Out& out) {
         String8::IteratorConst before(String8("abc"), -1);
         out << Token::message << std::uint32_t{2} << before;
       }},
      {"a message grows longer than a frame may be",
       [](Out& out) {
         out << Token::message << String8(std::string(Kyn::NboAttrLog::Wire::maxFrameLength, 'x'))
             << Token::end;
       }},
      {"a new header comes before the end",
       [](Out& out) { out << Token::message << std::uint32_t{3}; }},
  };
  for (Case const& c : cases) {
    Out out;
    out.nextHeaderIs(header(5, 300));
    try {
      c.cut(out);
    } catch (std::exception const&) {
    }
    EXPECT_TRUE(out.pending().empty()) << c.what;
    out.nextHeaderIs(header(5, 262));
    out << Token::message << true << Token::end;
    EXPECT_EQ(hexOf(out.pending()), hexOf(alone)) << c.what;
  }
}

TEST(FramingTest, TokensAndItemsOnlyInTheirPlace) {
  struct Case {
    char const* what;
    std::function<void(Out&)> write;
    char const* reason;
  };
  Case const cases[] = {
      {"item outside a message", [](Out& o) { o << true; },
       "a bool item written outside a message"},
      {"item before the opening token",
       [](Out& o) {
         o.nextHeaderIs(header(1, 258));
         o << std::uint8_t{1};
       },
       "a u8 item written before the token that opens a payload"},
      {"end without a payload",
       [](Out& o) {
         o.nextHeaderIs(header(1, 258));
         o << Token::end;
       },
       "token 3 without an open payload"},
      {"two opening tokens",
       [](Out& o) {
         o.nextHeaderIs(header(1, 258));
         o << Token::message << Token::marker;
       },
       "token 2 without a header before it"},
      {"no such token",
       [](Out& o) {
         o.nextHeaderIs(header(1, 258));
         o << static_cast<Token>(9);
       },
       "no token 9"},
  };
  for (Case const& c : cases) {
    Out out;
    try {
      c.write(out);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (InternalException const& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_TRUE(out.pending().empty()) << c.what;
  }
}

// The host takes bytes in any amounts; the rest stays in order behind the messages
// written since, also when the buffer moves them to make room.
TEST(FramingTest, PendingBytesLeaveInOrderWhateverTheHostTakes) {
  Out out(String8("peer"), Out::maxMessageBytes);
  Bytes expected;
  Bytes received;
  for (std::uint32_t i = 0; i < 40; ++i) {
    out.nextHeaderIs(header(2, 258));
    out << Token::message << String8(std::string(1000 + i * 37, static_cast<char>('a' + i % 26)))
        << Token::end;
    std::span<std::byte const> const pending = out.pending();
    std::size_t const frame = Kyn::NboAttrLog::Wire::framingBytes + 5 + 1000 + i * 37;
    expected.insert(expected.end(), pending.end() - static_cast<std::ptrdiff_t>(frame),
                    pending.end());
    std::size_t const take = pending.size() * (i % 3) / 3;
    received.insert(received.end(), pending.begin(),
                    pending.begin() + static_cast<std::ptrdiff_t>(take));
    out.sent(take);
  }
  Bytes const rest = drain(out);
  received.insert(received.end(), rest.begin(), rest.end());
  EXPECT_EQ(received, expected);
  EXPECT_THROW(out.sent(1), RangeException);
}

TEST(FramingTest, RoomForAMessageOfTheMaximumSize) {
  EXPECT_THROW(Out(String8(), Out::maxMessageBytes - 1), RangeException);
  Out out(String8("peer"), 40000);
  EXPECT_EQ(out.freeBytes(), 40000u);
  EXPECT_TRUE(out.hasSufficientBuffer());
  out.nextHeaderIs(header(2, 258));
  out << Token::message << String8(std::string(10000, 'x')) << Token::end;
  EXPECT_EQ(out.freeBytes(), 40000u - 10033u);
  EXPECT_FALSE(out.hasSufficientBuffer());

  // A record larger than the room is taken whole.
  out.nextHeaderIs(header(2, 265));
  out << Token::message << String8(std::string(100000, 'w')) << Token::end;
  EXPECT_EQ(out.pending().size(), 10033u + 100033u);
  EXPECT_EQ(out.freeBytes(), 0u);
  out.sent(out.pending().size());
  EXPECT_TRUE(out.hasSufficientBuffer());
}

// A message far larger than the buffer takes little more memory than itself, and once it
// has left the buffer is back to its nominal size, the bytes behind it kept in order.
TEST(FramingTest, ALargeMessageGivesItsMemoryBackOnceItHasLeft) {
  Out out(String8("peer"));
  std::size_t const nominal = out.bufferBytes();
  ASSERT_EQ(out.storageBytes(), nominal);
  std::size_t const large = 12u << 20;
  out.nextHeaderIs(header(2, 265));
  out << Token::message << String8(std::string(large, 'w')) << Token::end;
  std::size_t const largeFrame = out.pending().size();
  EXPECT_GE(out.storageBytes(), largeFrame);
  EXPECT_LE(out.storageBytes(), largeFrame + 2 * Out::maxMessageBytes);

  out.nextHeaderIs(header(2, 258));
  out << Token::message << String8("behind") << Token::end;
  Bytes const all(out.pending().begin(), out.pending().end());
  // Part of the large message left: more than the nominal size is still held.
  out.sent(largeFrame / 2);
  EXPECT_GT(out.storageBytes(), nominal);
  out.sent(largeFrame - largeFrame / 2);
  EXPECT_EQ(out.storageBytes(), nominal);
  EXPECT_EQ(Bytes(out.pending().begin(), out.pending().end()),
            Bytes(all.begin() + static_cast<std::ptrdiff_t>(largeFrame), all.end()));
  out.sent(out.pending().size());
  EXPECT_EQ(out.storageBytes(), nominal);
}

// A message that grew the buffer and is then refused for its size never leaves: the memory
// it took goes back at once, even when nothing else is ever written.
TEST(FramingTest, AMessageRefusedForItsSizeGivesItsMemoryBack) {
  Out out(String8("peer"));
  std::size_t const nominal = out.bufferBytes();
  String8 const half(std::string(Kyn::NboAttrLog::Wire::maxFrameLength / 2 + 1, 'w'));
  out.nextHeaderIs(header(2, 265));
  out << Token::message << half;
  ASSERT_GT(out.storageBytes(), nominal);
  EXPECT_THROW(out << half, RangeException);
  EXPECT_TRUE(out.pending().empty());
  EXPECT_EQ(out.storageBytes(), nominal);
}

TEST(FramingTest, AStringInPiecesUnderTheSizeLimit) {
  std::string text(70 * 1024, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(i % 5 == 0 ? 0 : 'a' + i % 26);
  }
  Out out(String8("peer"), 512 * 1024);
  String8::IteratorConst at(String8(text), 0);
  int pieces = 0;
  while (pieces == 0 || !at.eot()) {
    std::size_t const before = out.pending().size();
    out.nextHeaderIs(header(6, 258));
    out << Token::message << std::uint16_t{7};
    {
      Kyn::ConnectionOutSizeAnchor const limit(out, 32737);
      out << at;
      EXPECT_EQ(out.sizeLimit(), 32737u);
    }
    out << Token::end;
    EXPECT_LE(out.pending().size() - before, 32737u);
    ++pieces;
  }
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(out.sizeLimit(), Out::maxMessageBytes);

  // Read back whole, and missing pieces until the last.
  In in;
  in.received(out.pending());
  String8::Iterator into;
  for (int i = 0; i < pieces; ++i) {
    ASSERT_TRUE(in.nextMessage());
    EXPECT_EQ(in.nextU16(), 7u);
    in >> into;
    EXPECT_EQ(Kyn::NboAttrLog::piecesMissing(into), i + 1 < pieces) << i;
  }
  EXPECT_EQ(String8(into), String8(text));
}

TEST(FramingTest, TheStringWriterRefusesWhatCannotProgress) {
  Out out;
  out.nextHeaderIs(header(6, 258));
  out << Token::message << std::uint16_t{7};
  String8::IteratorConst at(String8("abc"), 0);
  try {
    Kyn::ConnectionOutSizeAnchor const limit(out, out.messageBytes() + 4);
    out << at;
    ADD_FAILURE() << "no exception";
  } catch (InternalException const& e) {
    EXPECT_NE(std::string(e.what()).find("leaves no room for a string piece"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(out.sizeLimit(), Out::maxMessageBytes);
  EXPECT_EQ(at.position(), 0);
  // An empty rest still fits as an empty last piece.
  String8::IteratorConst end(String8("abc"), 3);
  {
    Kyn::ConnectionOutSizeAnchor const limit(out, out.messageBytes() + 4);
    out << end;
  }
  out << Token::end;
  EXPECT_EQ(hexOf(out.pending()).substr(3 * 30), "09 00 00 03");
}

}  // namespace
