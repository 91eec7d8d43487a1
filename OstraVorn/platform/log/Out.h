// The output of an attribute log: frames messages into a byte buffer that the host empties.
//
// A message is a header, the token that opens its payload, typed items, and the end token:
//
//   out.nextHeaderIs(header);
//   out << Out::TransactToken::message << key << value << Out::TransactToken::end;
//
// A message enters the log only with its end token. Until then its bytes are nobody's: a
// message that an exception cuts short leaves no bytes, and the next header starts afresh
// in their place. pending() shows the bytes of whole messages only.
//
// The buffer has a nominal size, of which freeBytes() tells what is left. A writer never
// fails for lack of room: a message larger than what is left, a long record say, is taken
// whole and the buffer grows for it, by little more than the message; once the bytes held
// fit the nominal size again, sent() gives the memory back, as does the refusal of a message
// longer than a frame may be. Within the nominal size, writing allocates nothing.
// The output opens no connection and starts no thread; the host takes pending() bytes and
// says with sent() how many have left. One thread at a time.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/EntityId.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/MsgHeader.h>
#include <OstraVorn/platform/log/TypeId.h>
#include <OstraVorn/platform/log/Wire.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace Kyn::NboAttrLog {

class Out : public PtrInterface {
 public:
  using TransactToken = NboAttrLog::TransactToken;
  using PayloadSection = NboAttrLog::PayloadSection;

  // The largest message that a flush writes in one go: a flush starts only with room for
  // one, and long strings travel in pieces that keep under it.
  static constexpr std::uint32_t maxMessageBytes = 32768;
  static constexpr std::uint32_t defaultBufferBytes = 256 * 1024;

  // A buffer smaller than one message of the maximum size is refused with a RangeException.
  explicit Out(String8 peerName = {}, std::uint32_t bufferBytes = defaultBufferBytes);

  // The other end, as errors about it name it.
  String8 const& peerName() const noexcept { return peerName_; }
  // The input of the other direction of the same link, when the owner of the log gave one.
  Ptr<In> const& reverseLog() const noexcept { return reverseLog_; }
  void reverseLogIs(Ptr<In> in) noexcept { reverseLog_ = std::move(in); }

  // Starts a message, dropping what was written of one that was never ended.
  void nextHeaderIs(MsgHeader const& header);
  // message or marker directly after the header; end after the payload. Out of order, or
  // any other value, is an InternalException. A message whose frame would state more than
  // Wire::maxFrameLength bytes is dropped with a RangeException.
  Out& operator<<(TransactToken token) {
    // The usual cases here; every other one, and the checks that refuse, out of line.
    if (end_ < storageBytes_) [[likely]] {
      if (token == TransactToken::message && state_ == State::header) {
        Wire::store8(storage_.get() + end_, static_cast<std::uint8_t>(token));
        ++end_;
        state_ = State::payload;
        return *this;
      }
      if (token == TransactToken::end && state_ == State::payload &&
          end_ + 1 - committed_ - Wire::lengthBytes <= Wire::maxFrameLength) {
        Wire::store8(storage_.get() + end_, static_cast<std::uint8_t>(token));
        ++end_;
        Wire::store32(storage_.get() + committed_,
                      static_cast<std::uint32_t>(end_ - committed_ - Wire::lengthBytes));
        committed_ = end_;
        state_ = State::idle;
        return *this;
      }
    }
    return tokenIs(token);
  }
  // Writes a whole marker message.
  void transactionMarkerIs(MsgHeader const& header, AttrTransactionType type, std::uint32_t number);
  // Opens a section of the payload with a section item.
  void currentPayloadSectionIs(PayloadSection section) {
    Wire::store8(itemSpace(Wire::Tag::payloadSection, 1), static_cast<std::uint8_t>(section));
  }
  bool messageOpen() const noexcept { return state_ != State::idle; }
  // The bytes of the open message so far, from the start of its frame.
  std::uint32_t messageBytes() const noexcept {
    return state_ == State::idle ? 0 : static_cast<std::uint32_t>(end_ - committed_);
  }

  // Item writers. Each writes one item into the open payload, and refuses with an
  // InternalException when no payload is open. Any other type is a compile error, so that
  // no width depends on the machine.
  Out& operator<<(bool value) {
    Wire::store8(itemSpace(Wire::Tag::boolean, 1), value ? 1 : 0);
    return *this;
  }
  Out& operator<<(std::uint8_t value) {
    Wire::store8(itemSpace(Wire::Tag::u8, 1), value);
    return *this;
  }
  Out& operator<<(std::uint16_t value) {
    Wire::store16(itemSpace(Wire::Tag::u16, 2), value);
    return *this;
  }
  Out& operator<<(std::uint32_t value) {
    Wire::store32(itemSpace(Wire::Tag::u32, 4), value);
    return *this;
  }
  Out& operator<<(std::int32_t value) {
    Wire::store32(itemSpace(Wire::Tag::int32, 4), static_cast<std::uint32_t>(value));
    return *this;
  }
  Out& operator<<(double value) {
    Wire::store64(itemSpace(Wire::Tag::float64, 8), std::bit_cast<std::uint64_t>(value));
    return *this;
  }
  Out& operator<<(String8 const& value) {
    lengthPrefixed(Wire::Tag::string, value);
    return *this;
  }
  Out& operator<<(EntityId const& value) {
    std::byte* const body = itemSpace(Wire::Tag::entityId, 8);
    Wire::store32(body, value.first());
    Wire::store32(body + 4, value.second());
    return *this;
  }
  Out& operator<<(TypeId const& value) {
    lengthPrefixed(Wire::Tag::typeId, value.name());
    return *this;
  }
  // Writes as much of the rest of the string from the position as one piece holds and the
  // size limit leaves room for, and moves the position past it; the piece is the last one
  // when it reaches the end, and a position at the end writes an empty last piece. A
  // position before the start, or a string longer than Wire::maxPiecedStringBytes, is a
  // RangeException; a size limit that leaves no room for a byte of what is left is an
  // InternalException.
  Out& operator<<(String8::IteratorConst& from);

  Out& operator<<(char) = delete;
  template <class T>
  Out& operator<<(T*) = delete;

  // The bytes of whole messages that have not yet left. Valid until the next write or
  // sent().
  std::span<std::byte const> pending() const noexcept {
    return {storage_.get() + begin_, committed_ - begin_};
  }
  // The first `count` pending bytes have left; more than are pending is a RangeException.
  void sent(std::size_t count);

  std::uint32_t bufferBytes() const noexcept { return bufferBytes_; }
  // The memory that the buffer takes: its nominal size, more while it holds more.
  std::size_t storageBytes() const noexcept { return storageBytes_; }
  // What the nominal size leaves beside the pending bytes; zero when they exceed it.
  std::uint32_t freeBytes() const noexcept {
    std::size_t const held = committed_ - begin_;
    return held >= bufferBytes_ ? 0 : static_cast<std::uint32_t>(bufferBytes_ - held);
  }
  bool hasSufficientBuffer() const noexcept { return freeBytes() >= maxMessageBytes; }
  static constexpr std::uint32_t maxMessageSize() noexcept { return maxMessageBytes; }
  // The size, end token included, up to which the string-position writer fills a message;
  // maxMessageBytes unless set.
  std::uint32_t sizeLimit() const noexcept { return sizeLimit_; }
  void sizeLimitIs(std::uint32_t limit) noexcept { sizeLimit_ = limit; }

 private:
  enum class State : std::uint8_t {
    idle,     // no message open
    header,   // a header written, its opening token due
    payload,  // items may follow, or the end token
  };

  // Room for an item of `bodyBytes` after its tag in the open payload; writes the tag and
  // returns where the body goes.
  std::byte* itemSpace(Wire::Tag tag, std::size_t bodyBytes) {
    if (state_ != State::payload) [[unlikely]] {
      throwNoPayload(tag);
    }
    std::size_t const bytes = 1 + bodyBytes;
    if (storageBytes_ - end_ < bytes) [[unlikely]] {
      makeRoom(bytes);
    }
    std::byte* const at = storage_.get() + end_;
    at[0] = static_cast<std::byte>(tag);
    end_ += bytes;
    return at + 1;
  }
  void lengthPrefixed(Wire::Tag tag, String8 const& value) {
    std::byte* const body = itemSpace(tag, std::size_t{4} + value.size());
    Wire::store32(body, value.size());
    if (!value.empty()) {
      std::memcpy(body + 4, value.charPtr(), value.size());
    }
  }
  // Makes room for `bytes` more at the end, moving the held bytes to the front or growing
  // the storage; refuses to let an open message grow past the largest frame.
  void makeRoom(std::size_t bytes);
  // Moves what is held to the front of new storage of `bytes`, at least as many.
  void storageIs(std::unique_ptr<std::byte[]> storage, std::size_t bytes) noexcept;
  // Back to storage of the nominal size once what is held fits it. Inline, defined beside
  // sent, which calls it for every message, so that it compiles into it.
  inline void giveBack() noexcept;
  // Drops the open message.
  void abandon() noexcept {
    end_ = committed_;
    state_ = State::idle;
  }
  // operator<<(TransactToken) in full.
  Out& tokenIs(TransactToken token);
  [[noreturn]] void throwNoPayload(Wire::Tag tag) const;
  [[noreturn]] void throwTooLong(std::size_t frameBytes);

  String8 peerName_;
  Ptr<In> reverseLog_;
  std::uint32_t bufferBytes_;
  std::uint32_t sizeLimit_ = maxMessageBytes;
  State state_ = State::idle;
  std::unique_ptr<std::byte[]> storage_;
  std::size_t storageBytes_ = 0;
  // storage_ holds the pending bytes [begin_, committed_) and the open message's bytes
  // [committed_, end_).
  std::size_t begin_ = 0;
  std::size_t committed_ = 0;
  std::size_t end_ = 0;
};

}  // namespace Kyn::NboAttrLog

namespace Kyn::Connection {
// The runtime's name of the writing side of a log.
using Out = NboAttrLog::Out;
}  // namespace Kyn::Connection
