// A log for the replication tests: an output with its reverse input and their demultiplexer,
// the entities' adapters on it, the messages written read back in a compact form, and bytes
// handed to the input.
//
//   ReplTest::Log log;
//   auto config = Kyn::make<Vorn::Config>("config");
//   auto adapter = log.adapter(config);        // on the output, bound to a fresh entity id
//   config->enabledIs(Vorn::enabledByCli);
//   EXPECT_EQ(log.taken(), ReplTest::Texts{"261 1,0,0,0: int 1"});
//
// A message reads "<attribute id> <header fields 3 to 6>: <items>", a marker
// "<attribute id> marker <begin|abort|end> <number>". Items: "bool 1", "u8 7", "u16 10",
// "u32 5", "int -1", "dbl 0.5", "str 'eth1'", "piece 'ab'" and "last 'ab'" (string pieces),
// "eid 3.0", "type 'Vorn::Config'", "sec 1" (a payload section). A string longer than 32
// bytes shows as its length: "str (40000)".
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/MsgHeader.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/log/Wire.h>
#include <OstraVorn/replication/Adapters.h>
#include <OstraVorn/replication/AttributeHandles.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ReplTest {

using Bytes = std::vector<std::byte>;
using Texts = std::vector<std::string>;
using Kyn::NboAttrLog::Demuxer;
using Kyn::NboAttrLog::In;
using Kyn::NboAttrLog::MsgHeader;
using Kyn::NboAttrLog::Out;
using Token = Out::TransactToken;
namespace Flag = Kyn::AttrLogFlag;

// One message read back from the bytes of an output.
struct Message {
  MsgHeader header;
  bool marker = false;
  std::string text;        // the compact form above
  std::size_t frameBytes;  // the whole frame, its length field included
};

namespace detail {
inline std::string quoted(std::byte const* at, std::size_t bytes) {
  if (bytes > 32) {
    return "(" + std::to_string(bytes) + ")";
  }
  return "'" + std::string(reinterpret_cast<char const*>(at), bytes) + "'";
}
}  // namespace detail

// Every whole frame of the bytes, in order.
inline std::vector<Message> parse(std::span<std::byte const> bytes) {
  namespace Wire = Kyn::NboAttrLog::Wire;
  using Tag = Wire::Tag;
  std::vector<Message> messages;
  std::size_t at = 0;
  while (bytes.size() - at >= Wire::framingBytes) {
    std::byte const* const frame = bytes.data() + at;
    std::size_t const frameBytes = Wire::lengthBytes + Wire::load32(frame);
    if (frameBytes > bytes.size() - at) {
      break;
    }
    Message message;
    message.frameBytes = frameBytes;
    message.header.entityId = Kyn::EntityId(Wire::load32(frame + Wire::entityFirstOffset),
                                            Wire::load32(frame + Wire::entitySecondOffset));
    message.header.attributeId =
        static_cast<Kyn::AttributeId>(Wire::load32(frame + Wire::attributeIdOffset));
    message.header.firstFlag = Wire::load8(frame + Wire::firstFlagOffset);
    message.header.firstWord = Wire::load32(frame + Wire::firstWordOffset);
    message.header.secondWord = Wire::load32(frame + Wire::secondWordOffset);
    message.header.lastFlag = Wire::load8(frame + Wire::lastFlagOffset);
    message.marker =
        Wire::load8(frame + Wire::tokenOffset) == static_cast<std::uint8_t>(Token::marker);

    std::ostringstream text;
    text << message.header.attributeId;
    std::vector<std::string> items;
    std::byte const* item = frame + Wire::payloadOffset;
    std::byte const* const end = frame + frameBytes - 1;
    while (item < end) {
      auto const tag = static_cast<Tag>(Wire::load8(item));
      std::byte const* const body = item + 1;
      std::ostringstream one;
      switch (tag) {
        case Tag::boolean:
          one << "bool " << unsigned{Wire::load8(body)};
          item = body + 1;
          break;
        case Tag::u8:
          one << "u8 " << unsigned{Wire::load8(body)};
          item = body + 1;
          break;
        case Tag::u16:
          one << "u16 " << Wire::load16(body);
          item = body + 2;
          break;
        case Tag::u32:
          one << "u32 " << Wire::load32(body);
          item = body + 4;
          break;
        case Tag::int32:
          one << "int " << static_cast<std::int32_t>(Wire::load32(body));
          item = body + 4;
          break;
        case Tag::float64: {
          std::uint64_t const raw = Wire::load64(body);
          double value = 0;
          static_assert(sizeof value == sizeof raw);
          std::memcpy(&value, &raw, sizeof value);
          one << "dbl " << value;
          item = body + 8;
          break;
        }
        case Tag::string:
        case Tag::typeId: {
          std::uint32_t const n = Wire::load32(body);
          one << (tag == Tag::string ? "str " : "type ") << detail::quoted(body + 4, n);
          item = body + 4 + n;
          break;
        }
        case Tag::stringPiece:
        case Tag::stringLastPiece: {
          std::uint16_t const n = Wire::load16(body);
          one << (tag == Tag::stringPiece ? "piece " : "last ") << detail::quoted(body + 2, n);
          item = body + 2 + n;
          break;
        }
        case Tag::entityId:
          one << "eid " << Wire::load32(body) << "." << Wire::load32(body + 4);
          item = body + 8;
          break;
        case Tag::payloadSection:
          one << "sec " << unsigned{Wire::load8(body)};
          item = body + 1;
          break;
        default:
          one << "?" << unsigned{Wire::load8(item)};
          item = end;
          break;
      }
      items.push_back(one.str());
    }
    if (message.marker) {
      static char const* const types[] = {"begin", "abort", "end"};
      // A marker's payload is "u8 <type> u32 <number>".
      std::string type = items.size() == 2 ? items[0].substr(3) : "?";
      std::string const number = items.size() == 2 ? items[1].substr(4) : "?";
      if (type.size() == 1 && type[0] >= '0' && type[0] <= '2') {
        type = types[type[0] - '0'];
      }
      text << " marker " << type << " " << number;
    } else {
      text << " " << unsigned{message.header.firstFlag} << "," << message.header.firstWord << ","
           << message.header.secondWord << "," << unsigned{message.header.lastFlag} << ":";
      for (std::string const& one : items) {
        text << " " << one;
      }
    }
    message.text = text.str();
    messages.push_back(std::move(message));
    at += frameBytes;
  }
  return messages;
}

// A hand-made message: the header, the opening token, what `items` writes, the end token.
inline Bytes frame(MsgHeader const& header,
                   std::function<void(Kyn::Ptr<Out> const&)> const& items = {}) {
  auto const out = Kyn::make<Out>();
  out->nextHeaderIs(header);
  *out << Token::message;
  if (items) {
    items(out);
  }
  *out << Token::end;
  std::span<std::byte const> const pending = out->pending();
  return Bytes(pending.begin(), pending.end());
}

// A hand-made transaction marker.
inline Bytes marker(MsgHeader const& header, Kyn::NboAttrLog::AttrTransactionType type,
                    std::uint32_t number = 0) {
  auto const out = Kyn::make<Out>();
  out->transactionMarkerIs(header, type, number);
  std::span<std::byte const> const pending = out->pending();
  return Bytes(pending.begin(), pending.end());
}

// Writes one field of a record as the record's log form does: a field of a bounded type
// through that type's encoder, a string or a bool as its item.
template <class V>
void writeField(Kyn::Ptr<Out> const& out, V const& value) {
  if constexpr (requires { out << value; }) {
    out << value;
  } else {
    *out << value;
  }
}

// Writes the fields of R after the one named `last`, each at its default: the fields that a
// table gained after a hand-made payload was written.
template <class R>
void writeFieldsAfter(Kyn::Ptr<Out> const& out, std::string_view last) {
  bool after = false;
  R::forEachField([&]<class F>(F) {
    if (after) {
      writeField(out, R().*F::field);
    }
    after = after || F::text == last;
  });
}

// The items of a value's log form in the compact form, as a message carries them.
template <class V>
std::string itemsOf(V const& value) {
  std::string const text =
      parse(frame(MsgHeader{Kyn::EntityId(), 258}, [&](auto const& out) { out << value; }))
          .at(0)
          .text;
  return text.substr(text.find(": ") + 2);
}

// The entity id under which the filler of Log::clog travels.
inline constexpr Kyn::EntityId fillerId{0xfffffff1u, 0};

// One end of a log.
class Log {
 public:
  explicit Log(std::uint32_t bufferBytes = Out::defaultBufferBytes)
      : out(Kyn::make<Out>(Kyn::String8("peer"), bufferBytes)),
        in(Kyn::make<In>()),
        demuxer(Kyn::make<Demuxer>(out, in)) {
    out->reverseLogIs(in);
  }

  // The entity's adapter on this output, made with the notification bits; bound to a fresh
  // entity id of this end unless `bind` is false.
  template <class E>
  Kyn::Ptr<typename E::KynNboAttrLogSa> adapter(Kyn::Ptr<E> const& entity, std::uint32_t bits = 0,
                                                bool bind = true) {
    Kyn::Ptr<Kyn::Entity::KynNboAttrLogSa> const made = entity->kynNboAttrLogSaIs(
        Kyn::PtrInterface::NotifieeConst::Kyn_BitSet(bits), 0, out, nullptr);
    Kyn::Ptr<typename E::KynNboAttrLogSa> typed(
        dynamic_cast<typename E::KynNboAttrLogSa*>(made.ptr()));
    if (bind && typed) {
      typed->doEntityIdIs(demuxer->newEntityId(), demuxer.ptr(), false);
    }
    return typed;
  }

  // The messages written and not yet taken, filler left out; taken out of the output.
  std::vector<Message> messages() {
    std::span<std::byte const> const pending = out->pending();
    std::vector<Message> all = parse(pending);
    out->sent(pending.size());
    std::vector<Message> kept;
    for (Message& message : all) {
      if (message.header.entityId != fillerId) {
        kept.push_back(std::move(message));
      }
    }
    return kept;
  }
  // The same in the compact form.
  Texts taken() {
    Texts texts;
    for (Message const& message : messages()) {
      texts.push_back(message.text);
    }
    return texts;
  }
  // The pending bytes, taken out of the output.
  Bytes bytes() {
    std::span<std::byte const> const pending = out->pending();
    Bytes taken(pending.begin(), pending.end());
    out->sent(pending.size());
    return taken;
  }

  // Fills the output until it no longer has room for a message of the maximum size; the
  // filler stays pending until the bytes are taken.
  void clog() {
    while (out->hasSufficientBuffer()) {
      out->nextHeaderIs(MsgHeader{fillerId, 1});
      *out << Token::message << Kyn::String8(std::string(1024, 'f')) << Token::end;
    }
  }

  // Hands the bytes to the input and each whole message that has arrived to the
  // demultiplexer.
  void deliver(std::span<std::byte const> bytes) {
    in->received(bytes);
    while (in->nextMessage()) {
      demuxer->deliver();
    }
  }
  // What the other end wrote, taken out of its output.
  void deliverFrom(Log& other) { deliver(other.bytes()); }

  Kyn::Ptr<Out> out;
  Kyn::Ptr<In> in;
  Kyn::Ptr<Demuxer> demuxer;
};

}  // namespace ReplTest
