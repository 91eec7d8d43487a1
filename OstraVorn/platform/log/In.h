// The input of an attribute log: takes the bytes that arrive from the other end, cut
// anywhere, cuts them into messages, and reads a message's typed items.
//
// A message becomes current through nextMessage() and stays current, read in full or not,
// until the next call; so a reader that is stopped by an exception leaves the rest of the
// message behind it, and the next call goes on with the message after it. Bytes that break
// the framing (a length out of bounds, a wrong token where the header ends or where the frame
// ends) cannot be skipped, since nothing tells where the next frame starts: they break the
// log for good.
//
// Readers refuse an item with an InternalException when the payload holds too few bytes
// for it before the read limit, or an item of another kind, and with a RangeException when
// the item holds a value that its kind does not have; either leaves the read position on
// the item refused. A 32-bit item reads as either signedness, so that a number written as an int
// item reads back with nextU32 and the other way round, bit for bit.
//
// The input holds the bytes of the current message and those after it that have arrived,
// in one buffer that grows to twice that at most; nothing is reserved for a length that a
// frame states before its bytes are there. The readers of numbers are inline and allocate
// nothing. One thread at a time.
#pragma once

#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/MsgHeader.h>
#include <OstraVorn/platform/log/TypeId.h>
#include <OstraVorn/platform/log/Wire.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Kyn::NboAttrLog {

class Demuxer;

// A string position that operator>> read pieces into: while pieces of its value are still
// missing it stands at no place in its string (a negative position, -1 less the number of
// bytes received); once the value is complete it stands at the start of the whole value, so
// String8(position) is the value.
inline bool piecesMissing(String8::IteratorConst const& at) noexcept { return at.position() < 0; }

class In : public PtrInterface {
 public:
  struct Marker {
    AttrTransactionType type;
    std::uint32_t number;
  };

  // A frame that states a length above maxFrameLength breaks the log.
  explicit In(std::uint32_t maxFrameLength = Wire::maxFrameLength);

  // The demultiplexer that routes what this input reads, or null; it holds the input.
  Demuxer* demuxer() const noexcept { return demuxer_; }
  void demuxerIs(Demuxer* demuxer) noexcept { demuxer_ = demuxer; }

  // Takes bytes from the other end; they are copied. Throws the reason once the log is
  // broken.
  void received(std::span<std::byte const> bytes);
  // Leaves the current message and makes the next one current: true when one has arrived
  // whole, false while its rest has not. Broken framing drops every byte held and throws
  // an InternalException that names it; from then on this and received() throw it again.
  bool nextMessage();
  bool broken() const noexcept { return !brokenReason_.empty(); }
  // Breaks the log for good, as broken framing does, and throws the InternalException that
  // names the reason: for bytes that frame well but contradict what the log has read before,
  // so that they cannot be the stream it was reading.
  [[noreturn]] void breakWith(String8 reason);
  // The bytes received that belong to the current message or come after it.
  std::size_t bytesHeld() const noexcept { return bytes_.size() - head_; }

  bool hasMessage() const noexcept { return current_; }
  MsgHeader const& header() const noexcept { return header_; }
  // TransactToken::message or TransactToken::marker.
  TransactToken kind() const noexcept { return kind_; }
  std::uint32_t payloadBytes() const noexcept { return payloadBytes_; }

  // The read position and the read limit, in bytes from the start of the payload. Readers
  // read nothing at or past the limit, which is the payload's end unless narrowed. A
  // position or a limit outside the message, or a position past the limit, is refused
  // with an InternalException and changes nothing.
  std::uint32_t position() const noexcept { return position_; }
  void positionIs(std::uint32_t position);
  std::uint32_t limit() const noexcept { return limit_; }
  void limitIs(std::uint32_t limit);
  std::uint32_t remaining() const noexcept { return limit_ - position_; }

  // Narrows the read limit to `bytes` past the read position for its lifetime, and puts
  // the previous limit back unless another message has become current meanwhile.
  class LimitAnchor {
   public:
    LimitAnchor(In& in, std::uint32_t bytes);
    ~LimitAnchor();
    LimitAnchor(LimitAnchor const&) = delete;
    LimitAnchor& operator=(LimitAnchor const&) = delete;

   private:
    In& in_;
    std::uint32_t previous_;
    std::uint64_t message_;
  };

  bool nextbool() {
    std::byte const* const body = item(Wire::Tag::boolean, 1);
    std::uint8_t const value = Wire::load8(body);
    if (value > 1) [[unlikely]] {
      throwBadBool(value);
    }
    position_ += 2;
    return value == 1;
  }
  std::uint8_t nextU8() {
    std::uint8_t const value = Wire::load8(item(Wire::Tag::u8, 1));
    position_ += 2;
    return value;
  }
  std::uint16_t nextU16() {
    std::uint16_t const value = Wire::load16(item(Wire::Tag::u16, 2));
    position_ += 3;
    return value;
  }
  std::uint32_t nextU32() {
    std::uint32_t const value = Wire::load32(number32(Wire::Tag::u32));
    position_ += 5;
    return value;
  }
  std::int32_t nextint() {
    auto const value = static_cast<std::int32_t>(Wire::load32(number32(Wire::Tag::int32)));
    position_ += 5;
    return value;
  }
  // A double item; its bits come back as they were written, those of a NaN included.
  double nextSeconds() {
    auto const value = std::bit_cast<double>(Wire::load64(item(Wire::Tag::float64, 8)));
    position_ += 9;
    return value;
  }
  EntityId nextEntityId() {
    std::byte const* const body = item(Wire::Tag::entityId, 8);
    EntityId const value(Wire::load32(body), Wire::load32(body + 4));
    position_ += 9;
    return value;
  }
  PayloadSection nextPayloadSection() {
    auto const value = static_cast<PayloadSection>(Wire::load8(item(Wire::Tag::payloadSection, 1)));
    position_ += 2;
    return value;
  }
  String8 nextString();
  // The bytes of the string item at the read position, which stays there; false when no
  // whole string item stands there. Valid while the message is current.
  bool peekString(std::string_view& bytes) const noexcept {
    if (!current_ || remaining() < 5) {
      return false;
    }
    std::byte const* const at = bytes_.data() + payloadStart_ + position_;
    std::uint32_t const length = Wire::load32(at + 1);
    if (at[0] != static_cast<std::byte>(Wire::Tag::string) || remaining() - 5 < length) {
      return false;
    }
    bytes = {reinterpret_cast<char const*>(at + 5), length};
    return true;
  }
  // The string that the string item at the read position reads as, so that it is shared
  // rather than made anew; it holds the item's bytes, as peekString gave them. Forgotten once
  // a string item is read or another message becomes current; null forgets it now. It must
  // live until then.
  void knownStringIs(String8 const* known) noexcept {
    known_ = known;
    knownAt_ = position_;
  }
  TypeId nextTypeId();
  // The payload of a marker; a transaction type above end is a RangeException.
  Marker nextMarker();

  // Reads the next piece of a string value into a position. A position whose pieces are
  // missing (piecesMissing) takes the piece after the bytes it holds; any other starts a
  // new value. A value that pieces would make longer than Wire::maxPiecedStringBytes is
  // refused. Building a value of n bytes takes time linear in n: while the position alone
  // holds its string, later pieces fill the room it was made with.
  In& operator>>(String8::Iterator& into);

 private:
  // nextMessage's steps: passes the current message, giving back a buffer that emptied;
  // whether the frame at the head has arrived whole, breaking the log on bad framing; and
  // makes the arrived frame current. Inline, defined beside nextMessage, their one caller:
  // an exported function that another library could replace is never inlined, and every
  // message goes through these.
  inline void passCurrent();
  inline bool frameArrived(std::byte const* frame, std::uint32_t length, std::size_t available);
  inline void takeFrame(std::byte const* frame, std::uint32_t length);

  // The item at the read position, which must be of `tag` (or of `alike`) and hold
  // `bodyBytes` after its tag; returns its body without moving the read position.
  std::byte const* item(Wire::Tag tag, std::uint32_t bodyBytes, Wire::Tag alike) const {
    std::byte const* const at = bytes_.data() + payloadStart_ + position_;
    if (limit_ - position_ < 1 + bodyBytes ||
        (at[0] != static_cast<std::byte>(tag) && at[0] != static_cast<std::byte>(alike)))
        [[unlikely]] {
      throwRefused(tag, alike, std::uint64_t{1} + bodyBytes);
    }
    return at + 1;
  }
  std::byte const* item(Wire::Tag tag, std::uint32_t bodyBytes) const {
    return item(tag, bodyBytes, tag);
  }
  std::byte const* number32(Wire::Tag wanted) const {
    return item(wanted, 4, wanted == Wire::Tag::u32 ? Wire::Tag::int32 : Wire::Tag::u32);
  }
  // The bytes of a string or type id item at the read position, which it moves past. Inline
  // and defined in In.cpp, its one file, as are nextMessage's steps.
  inline std::string_view lengthPrefixed(Wire::Tag tag);

  // Refuses the item at the read position: of another kind than `wanted` and `alike`, or
  // shorter than `bytes` before the limit.
  [[noreturn]] void throwRefused(Wire::Tag wanted, Wire::Tag alike, std::uint64_t bytes) const;
  [[noreturn]] void throwBadBool(std::uint8_t value) const;
  [[noreturn]] void throwBroken() const;
  String8 where() const;

  std::uint32_t maxFrameLength_;
  std::vector<std::byte> bytes_;
  // The first byte not yet passed: the current message's frame, or the next frame.
  std::size_t head_ = 0;
  // The current message.
  bool current_ = false;
  std::uint64_t message_ = 0;  // counts the messages made current
  MsgHeader header_;
  TransactToken kind_ = TransactToken::message;
  std::size_t payloadStart_ = 0;
  std::uint32_t payloadBytes_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t limit_ = 0;
  String8 brokenReason_;
  Demuxer* demuxer_ = nullptr;
  String8 const* known_ = nullptr;
  std::uint32_t knownAt_ = 0;
};

}  // namespace Kyn::NboAttrLog

namespace Kyn::ByteConnection {
// The runtime's name of the reading side of a log.
using In = NboAttrLog::In;
}  // namespace Kyn::ByteConnection
