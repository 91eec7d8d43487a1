// The reading side: a stream cut anywhere reads as a whole, damaged bytes are refused with
// their reason (a bad message is skipped, bad framing ends the log), random bytes never
// get further than an exception, and values in pieces are built up in linear time.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/ConnectionOutSizeAnchor.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/TypeId.h>
#include <OstraVorn/platform/log/Wire.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Allocations.h"
#include "LogBytes.h"

namespace {

using Kyn::EntityId;
using Kyn::InternalException;
using Kyn::RangeException;
using Kyn::String8;
using Kyn::TypeId;
using Kyn::NboAttrLog::AttrTransactionType;
using Kyn::NboAttrLog::PayloadSection;
using Kyn::NboAttrLog::piecesMissing;
using namespace LogTest;

// Messages of every shape: plain items, a marker, a value in three pieces, an empty
// payload, and payload sections.
Bytes sampleStream() {
  Out out;
  out.nextHeaderIs(header(1, 258));
  out << Token::message << true << std::uint16_t{500} << String8("eth1") << 2.5 << Token::end;
  out.transactionMarkerIs(header(1, 269), AttrTransactionType::begin, 0);
  // The length 17 is given because the text holds a nul, at which a plain literal would be cut
  // off.
  String8::IteratorConst value(String8(std::string_view("pieces\0of a value", 17)), 0);
  while (!value.eot()) {
    out.nextHeaderIs(header(2, 281));
    out << Token::message << std::uint8_t{3};
    // A piece costs 3 bytes of tag and length, and the end token 1, hence the 4. That leaves 6
    // bytes of value per message, so 17 bytes go out as 6, 6 and 5. The limit starts from
    // messageBytes() because the key item is already written.
    Kyn::ConnectionOutSizeAnchor const limit(out, out.messageBytes() + 4 + 6);
    out << value << Token::end;
  }
  MsgHeader gone = header(1, -273);
  gone.firstFlag = 0;
  out.nextHeaderIs(gone);
  out << Token::message << Token::end;
  out.nextHeaderIs(header(1, 136));
  out << Token::message;
  // Selecting a section writes an item of its own, which readAll has to take with
  // nextPayloadSection before the value. The second section is left out, so 1, 3 and 4 are read
  // back.
  out.currentPayloadSectionIs(PayloadSection::first);
  out << TypeId(String8("Acme::Widget"));
  out.currentPayloadSectionIs(PayloadSection::third);
  out << String8("w1");
  out.currentPayloadSectionIs(PayloadSection::fourth);
  out << EntityId(8, 2) << Token::end;
  return drain(out);
}

// Reads every message that has arrived whole, in the words of a log line each.
void readAll(In& in, std::vector<std::string>& log, String8::Iterator& partial) {
  // Ends once what is left is less than a whole frame; the caller may then hand over more bytes
  // and call again. For this reason `partial` belongs to the caller: the pieces of a value can be
  // spread over several calls.
  while (in.nextMessage()) {
    MsgHeader const& h = in.header();
    std::string line = std::to_string(h.entityId.first()) + "/" + std::to_string(h.attributeId);
    // The kind is tested before the attribute id because a marker has an attribute id in its
    // header too, but a different payload.
    if (in.kind() == Token::marker) {
      In::Marker const marker = in.nextMarker();
      line += " marker " + std::to_string(static_cast<int>(marker.type)) + " " +
              std::to_string(marker.number);
    } else if (h.attributeId == 258) {
      line += in.nextbool() ? " true " : " false ";
      line += std::to_string(in.nextU16()) + " ";
      line += std::string(in.nextString().view()) + " ";
      line += std::to_string(in.nextSeconds());
    } else if (h.attributeId == 281) {
      line += " key " + std::to_string(in.nextU8());
      in >> partial;
      line += piecesMissing(partial) ? " more" : " = " + std::string(String8(partial).view());
    } else if (h.attributeId == 136) {
      for (int i = 0; i < 3; ++i) {
        line += " section " + std::to_string(static_cast<int>(in.nextPayloadSection())) + " ";
        if (i == 0) {
          line += std::string(in.nextTypeId().name().view());
        } else if (i == 1) {
          line += std::string(in.nextString().view());
        } else {
          EntityId const id = in.nextEntityId();
          line += std::to_string(id.first()) + "." + std::to_string(id.second());
        }
      }
    } else {
      line +=
          " flag " + std::to_string(h.firstFlag) + " bytes " + std::to_string(in.payloadBytes());
    }
    log.push_back(line);
  }
}

TEST(InputTest, AStreamCutAnywhereReadsAsAWhole) {
  Bytes const stream = sampleStream();
  std::vector<std::string> whole;
  {
    In in;
    String8::Iterator partial;
    in.received(stream);
    readAll(in, whole, partial);
    EXPECT_EQ(in.bytesHeld(), 0u);
  }
  std::string const value("pieces\0of a value", 17);
  std::vector<std::string> const expected = {
      "1/258 true 500 eth1 2.500000",
      "1/269 marker 0 0",
      "2/281 key 3 more",
      "2/281 key 3 more",
      "2/281 key 3 = " + value,
      "1/-273 flag 0 bytes 0",
      "1/136 section 1 Acme::Widget section 3 w1 section 4 8.2"};
  ASSERT_EQ(whole, expected);

  std::span<std::byte const> const bytes(stream);
  // Both ends are included: cut 0 hands over an empty span first, cut bytes.size() an empty span
  // last, and reading must cope with either.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    In in;
    // A cut between two messages of the value leaves it half built, so the iterator has to outlive
    // both reads.
    String8::Iterator partial;
    std::vector<std::string> log;
    in.received(bytes.first(cut));
    readAll(in, log, partial);
    in.received(bytes.subspan(cut));
    readAll(in, log, partial);
    ASSERT_EQ(log, expected) << "cut at " << cut;
  }
  In in;
  String8::Iterator partial;
  std::vector<std::string> log;
  // Lengths, headers and items are split at each byte, and readAll runs after every one, so a
  // message must appear no earlier than its end token.
  for (std::byte const b : stream) {
    in.received(std::span<std::byte const>(&b, 1));
    readAll(in, log, partial);
  }
  EXPECT_EQ(log, expected);
}

// A frame around a payload given in hex, with its opening and end tokens.
Bytes frame(std::string_view payload, unsigned token = 1, unsigned end = 3) {
  // These 22 header bytes name entity 9.0 and attribute 0x102, which is 258, as the expected
  // reasons say. With the two tokens they make the 24 bytes that a frame with an empty payload
  // states.
  Bytes body = hex("00000009 00000000 00000102 01 00000000 00000000 00");
  body.push_back(static_cast<std::byte>(token));
  Bytes const items = hex(payload);
  body.insert(body.end(), items.begin(), items.end());
  body.push_back(static_cast<std::byte>(end));
  // The length leaves out its own 4 bytes: a payload of 3 bytes gives 22 + 1 + 3 + 1 = 27.
  Bytes bytes(4);
  Kyn::NboAttrLog::Wire::store32(bytes.data(), static_cast<std::uint32_t>(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST(InputTest, DamagedBytesAreRefusedWithTheirReason) {
  // `range` expects a RangeException, the other two an InternalException. After `range` and
  // `refused` the next message can be read; after `broken` the input is finished.
  enum class Outcome { range, refused, broken };
  struct Case {
    char const* what;
    Bytes bytes;
    std::function<void(In&)> read;
    Outcome outcome;
    char const* reason;
  };
  auto const u16 = [](In& in) { in.nextU16(); };
  // The needed sizes count the tag and the length field: the string states 0x10 bytes, so 1 + 4 +
  // 16 = 21 with 7 there, and the piece needs 1 + 2 + 16 = 19 with 4 there. In the garbage case
  // the four characters "GET " are taken as the length.
  Case const cases[] = {
      {"payload cut inside an item", frame("03 00"), u16, Outcome::refused,
       "short payload: the next u16 item needs 3 bytes, 2 remain (message of entity 9.0, "
       "attribute 258)"},
      {"string longer than the payload", frame("07 00000010 6162"), [](In& in) { in.nextString(); },
       Outcome::refused, "short payload: the next string item needs 21 bytes, 7 remain"},
      {"piece longer than the payload", frame("09 0010 61"),
       [](In& in) {
         String8::Iterator at;
         in >> at;
       },
       Outcome::refused, "short payload: the next last string piece item needs 19 bytes, 4 remain"},
      {"item of another kind", frame("07 00000001 61"), u16, Outcome::refused,
       "wrong item: found string (tag 7), expected u16"},
      {"unknown item tag", frame("ee 00 00"), u16, Outcome::refused,
       "wrong item: found unknown (tag 238), expected u16"},
      {"bool neither 0 nor 1", frame("01 02"), [](In& in) { in.nextbool(); }, Outcome::range,
       "a bool item holds 2, not 0 or 1"},
      {"length shorter than a header", hex("00000005 0000000000"), u16, Outcome::broken,
       "a frame states 5 bytes, fewer than the 24 of a header and its tokens"},
      {"length over the limit", hex("01000001 00000009"), u16, Outcome::broken,
       "a frame states 16777217 bytes, more than the 16777216 the log takes"},
      {"wrong opening token", frame("03 0001", 7), u16, Outcome::broken,
       "token 7 after a header, where 1 or 2 belongs"},
      {"no end token", frame("03 0001", 1, 0), u16, Outcome::broken,
       "a frame of 27 bytes ends in 0, where the end token 3 belongs"},
      {"garbage", asBytes("GET / HTTP/1.1\r\nHost: log\r\n\r\n"), u16, Outcome::broken,
       "a frame states 1195725856 bytes, more than the 16777216 the log takes"},
  };
  Bytes const good = frame("03 002a");
  for (Case const& c : cases) {
    In in;
    Bytes bytes = c.bytes;
    // The good frame behind the damaged one shows whether the input finds the next message again;
    // its 0x2a is the 42 read below.
    bytes.insert(bytes.end(), good.begin(), good.end());
    // Looks for the reason as a part of the text, so details such as the entity may follow it.
    // Refused and broken cases throw the same type, so they are told apart by what the input does
    // next.
    auto const expectReason = [&](std::function<void()> const& call, Outcome outcome,
                                  std::string const& reason) {
      try {
        call();
        ADD_FAILURE() << c.what << ": no exception";
      } catch (RangeException const& e) {
        EXPECT_EQ(outcome, Outcome::range) << c.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
      } catch (InternalException const& e) {
        EXPECT_NE(outcome, Outcome::range) << c.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
      }
    };
    in.received(bytes);
    // Here nextMessage itself throws, since without a sound frame the start of the next one is
    // unknown. The held bytes are dropped, and later calls repeat the first reason behind a
    // prefix, even when handed a good frame.
    if (c.outcome == Outcome::broken) {
      expectReason([&] { in.nextMessage(); }, c.outcome, c.reason);
      EXPECT_TRUE(in.broken());
      EXPECT_EQ(in.bytesHeld(), 0u);
      std::string const later = std::string("attribute log broken: ") + c.reason;
      expectReason([&] { in.nextMessage(); }, c.outcome, later);
      expectReason([&] { in.received(good); }, c.outcome, later);
      continue;
    }
    // A refused message is skipped whole, and the log goes on with the one after it.
    ASSERT_TRUE(in.nextMessage()) << c.what;
    // The failed read leaves the payload unread. The next call to nextMessage still lands on the
    // good frame, because the stated length, not the items, says where a message ends.
    expectReason([&] { c.read(in); }, c.outcome, c.reason);
    ASSERT_TRUE(in.nextMessage()) << c.what;
    EXPECT_EQ(in.nextU16(), 42u) << c.what;
    EXPECT_FALSE(in.nextMessage()) << c.what;
  }
}

// Random bytes, with or without a well-formed frame around them, end in a value, in
// waiting for more, or in one of the log's exceptions: never in anything else.
TEST(InputTest, RandomBytesNeverGetPastAnException) {
  // A fixed seed keeps the runs the same from one execution to the next, so a failure can be
  // repeated.
  std::mt19937 random(20240601);
  for (int run = 0; run < 3000; ++run) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes noise(static_cast<std::size_t>(random() % 64));
    // About half of the bytes come from the full range and half from 0 to 12, which takes in the
    // item tags up to the section tag 0c.
    for (std::byte& b : noise) {
      // Mostly the tags and small lengths that readers look at.
      b = static_cast<std::byte>(random() % 2 == 0 ? byte(random) : random() % 13);
    }
    // Even runs wrap the noise in a frame, so it reaches the item readers; odd runs hand it over
    // bare, so its first four bytes are taken as a length.
    Bytes const bytes = run % 2 == 0 ? frame(hexOf(noise)) : noise;
    In in;
    try {
      in.received(bytes);
      while (in.nextMessage()) {
        // The reads are picked without regard to what the payload holds. The first one to throw
        // leaves both loops, as the handler stands outside them.
        for (int read = 0; read < 8; ++read) {
          String8::Iterator at;
          switch (random() % 9) {
            case 0:
              in.nextbool();
              break;
            case 1:
              in.nextU8();
              break;
            case 2:
              in.nextU16();
              break;
            case 3:
              in.nextU32();
              break;
            case 4:
              in.nextSeconds();
              break;
            case 5:
              in.nextString();
              break;
            case 6:
              in.nextEntityId();
              break;
            case 7:
              in >> at;
              break;
            default:
              in.nextTypeId();
              break;
          }
        }
      }
    } catch (Kyn::Exception const&) {
    }
    // Checked after an exception as well: a run may not leave more held than it was given.
    EXPECT_LE(in.bytesHeld(), bytes.size());
  }
}

// A string item peeked at reads as the string it is known as, there and only there; the
// knowledge goes with the item read or with the message.
TEST(InputTest, AKnownStringIsSharedAtItsItemOnly) {
  Out out;
  for (int i = 0; i < 3; ++i) {
    out.nextHeaderIs(header(1, 258));
    out << Token::message << String8("eth1") << String8("eth1") << std::uint16_t{7} << Token::end;
  }
  Bytes bytes = drain(out);
  // States 16 bytes of string where 2 follow; peekString has to answer false for it instead of
  // throwing.
  Bytes const damaged = frame("07 00000010 6162");
  bytes.insert(bytes.end(), damaged.begin(), damaged.end());
  In in;
  in.received(bytes);
  String8 const known("eth1");
  std::string_view peeked;

  ASSERT_TRUE(in.nextMessage());
  ASSERT_TRUE(in.peekString(peeked));
  EXPECT_EQ(peeked, "eth1");
  EXPECT_EQ(in.position(), 0u);
  in.knownStringIs(&known);
  // Equal data pointers show that the string was shared; equal contents would not tell a share
  // from a copy.
  EXPECT_EQ(in.nextString().data(), known.data());
  String8 const second = in.nextString();  // the next item: known no more
  EXPECT_EQ(second, known);
  EXPECT_NE(second.data(), known.data());
  EXPECT_FALSE(in.peekString(peeked));  // a u16 item

  ASSERT_TRUE(in.nextMessage());
  in.knownStringIs(&known);
  // The first string item takes 1 + 4 + 4 = 9 bytes. The string was made known at position 0, so
  // the item at 9 must not use it, although its bytes are the same.
  in.positionIs(9);  // the second string item: the first is not read
  EXPECT_NE(in.nextString().data(), known.data());

  in.knownStringIs(&known);
  ASSERT_TRUE(in.nextMessage());  // the next message's first item is not the one known
  EXPECT_NE(in.nextString().data(), known.data());

  ASSERT_TRUE(in.nextMessage());
  EXPECT_FALSE(in.peekString(peeked));  // its stated length runs past the payload
}

TEST(InputTest, ReadPositionAndLimitStayInsideTheMessage) {
  Out out;
  out.nextHeaderIs(header(4, 259));
  out << Token::message << std::uint16_t{7} << EntityId(3, 4) << std::uint32_t{9} << Token::end;
  out.nextHeaderIs(header(4, 262));
  out << Token::message << std::uint32_t{1} << std::uint32_t{2} << Token::end;
  In in;
  in.received(out.pending());
  ASSERT_TRUE(in.nextMessage());
  std::uint32_t const size = in.payloadBytes();
  EXPECT_EQ(size, 3u + 9u + 5u);
  {
    // The limit covers the u16 item alone, so the entity id behind it counts as missing although
    // its bytes are in the payload.
    In::LimitAnchor const key(in, 3);
    EXPECT_EQ(in.nextU16(), 7u);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_THROW(in.nextEntityId(), InternalException);
  }
  EXPECT_EQ(in.limit(), size);

  // Read an entity id without taking it.
  std::uint32_t const at = in.position();
  EXPECT_EQ(in.nextEntityId(), EntityId(3, 4));
  in.positionIs(at);
  EXPECT_EQ(in.nextEntityId(), EntityId(3, 4));

  struct Case {
    char const* what;
    std::function<void()> call;
    char const* reason;
  };
  // The position is 12 and the payload 17 bytes, so 18 is one too far, 3 lies behind what was
  // read, and an anchor of 6 exceeds the 5 left.
  Case const cases[] = {
      {"position past the limit", [&] { in.positionIs(size + 1); },
       "read position 18 is past the read limit 17"},
      {"limit past the payload", [&] { in.limitIs(size + 1); },
       "read limit 18 lies outside the 5 bytes from the read position 12 to the payload's end"},
      {"limit before the position", [&] { in.limitIs(3); }, "read limit 3 lies outside"},
      {"anchor past the payload", [&] { In::LimitAnchor const anchor(in, 6); },
       "6 bytes to read, but the payload holds 5 more"},
  };
  for (Case const& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (InternalException const& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // A refused call must change neither value, or the next case would start from a wrong state.
    EXPECT_EQ(in.position(), 12u) << c.what;
    EXPECT_EQ(in.limit(), size) << c.what;
  }

  // A limit set for one message does not outlive it.
  {
    // The anchor is still in force when the next message opens, and ends after that. Putting back
    // its old limit of 17 would run past the second payload, which has 5 + 5 = 10 bytes.
    In::LimitAnchor const anchor(in, 1);
    ASSERT_TRUE(in.nextMessage());
  }
  EXPECT_EQ(in.limit(), in.payloadBytes());
  EXPECT_EQ(in.nextU32(), 1u);
  EXPECT_EQ(in.nextU32(), 2u);
}

// A value in pieces of one byte each: the copies of what has arrived double in size, so
// they are few, and a copy of the string taken on the way never changes.
TEST(InputTest, PiecesBuildAValueInLinearTime) {
  std::string text(20000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>('a' + i % 26);
  }
  // The 20000 messages are pending together: each takes 4 + 24 + 4 = 32 bytes, 640000 in sum,
  // which stays below 1024 * 1024.
  Out out(String8("peer"), 1024 * 1024);
  String8::IteratorConst value(String8(text), 0);
  while (!value.eot()) {
    out.nextHeaderIs(header(2, 281));
    out << Token::message;
    Kyn::ConnectionOutSizeAnchor const limit(out, out.messageBytes() + 4 + 1);
    out << value << Token::end;
  }
  In in;
  in.received(out.pending());
  String8::Iterator into;
  String8 snapshot;
  std::string snapshotBytes;
  Allocations const made = allocationsOf([&] {
    for (std::size_t i = 0; i < text.size(); ++i) {
      in.nextMessage();
      in >> into;
      // Taken after 5001 pieces, while `into` goes on growing. The std::string is an independent
      // record of the bytes at that moment; making it counts towards the limits below.
      if (i == 5000) {
        snapshot = into.string();
        snapshotBytes = std::string(snapshot.view());
      }
    }
  });
  EXPECT_FALSE(piecesMissing(into));
  EXPECT_EQ(String8(into), String8(text));
  EXPECT_EQ(std::string(snapshot.view()), snapshotBytes);
  // Doubling up to 20000 bytes takes about 15 steps, well under 80, and 16 times the length is
  // 320000 bytes. Copying the value anew for each piece would come to about 200 million.
  EXPECT_LT(made.count, 80);
  EXPECT_LT(made.bytes, 16 * text.size());

  // A position whose value is complete starts a new one.
  Out again;
  again.nextHeaderIs(header(2, 281));
  String8::IteratorConst next(String8("new"), 0);
  again << Token::message << next << Token::end;
  in.received(again.pending());
  ASSERT_TRUE(in.nextMessage());
  in >> into;
  EXPECT_EQ(String8(into), String8("new"));
}

// What a peer states costs nothing until its bytes arrive.
TEST(InputTest, HeldMemoryFollowsTheBytesThatArrived) {
  In in;
  // States 0xffffff bytes, just under the accepted 16777216, so the length passes, but no more
  // than the header and opening token follow. An input that reserved the stated size would ask for
  // 16 MB here.
  Bytes const head = hex("00ffffff 00000009 00000000 00000102 01 00000000 00000000 00 01");
  Allocations const stated = allocationsOf([&] {
    in.received(head);
    EXPECT_FALSE(in.nextMessage());
  });
  EXPECT_LT(stated.bytes, 1024u);

  Bytes const chunk(1024, std::byte{0});
  Allocations const trickled = allocationsOf([&] {
    for (int i = 0; i < 100; ++i) {
      in.received(chunk);
      EXPECT_FALSE(in.nextMessage());
    }
  });
  // The 100 chunks are 102400 bytes, and growth by doubling stays within four times that. Growing
  // by one chunk at a time would sum to about 5 MB.
  EXPECT_LT(trickled.bytes, 4u * 100u * 1024u);
}

}  // namespace
