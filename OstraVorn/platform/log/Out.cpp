/*
 * Appends framed messages to one block of storage that three offsets divide, begin_ <= committed_
 * <= end_. The header, token and item writers add at end_ while state_ goes from idle through
 * header to payload; the end token fills in the frame's length and moves committed_ up, which
 * makes the message pending. sent moves begin_ forward, while makeRoom and storageIs shift or
 * replace the storage, so a pointer into it holds only until the next call that may need room.
 */
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>

#include <algorithm>
#include <new>

namespace Kyn::NboAttrLog {

Out::Out(String8 peerName, std::uint32_t bufferBytes)
    : peerName_(std::move(peerName)), bufferBytes_(bufferBytes) {
  if (bufferBytes < maxMessageBytes) {
    throwRangeException(
        format("attribute log: a buffer of %u bytes cannot hold a message of "
               "the maximum size, %u bytes",
               bufferBytes, maxMessageBytes));
  }
  // Only written bytes are ever read: the buffer need not be cleared first.
  storage_ = std::make_unique_for_overwrite<std::byte[]>(bufferBytes);
  storageBytes_ = bufferBytes;
}

void Out::nextHeaderIs(MsgHeader const& header) {
  abandon();
  if (storageBytes_ - end_ < Wire::payloadOffset) {
    makeRoom(Wire::payloadOffset);
  }
  // Taken only after makeRoom, which may move the bytes or replace the storage.
  std::byte* const frame = storage_.get() + end_;
  Wire::store32(frame, 0);  // the length, known at the end token
  Wire::store32(frame + Wire::entityFirstOffset, header.entityId.first());
  Wire::store32(frame + Wire::entitySecondOffset, header.entityId.second());
  Wire::store32(frame + Wire::attributeIdOffset, static_cast<std::uint32_t>(header.attributeId));
  Wire::store8(frame + Wire::firstFlagOffset, header.firstFlag);
  Wire::store32(frame + Wire::firstWordOffset, header.firstWord);
  Wire::store32(frame + Wire::secondWordOffset, header.secondWord);
  Wire::store8(frame + Wire::lastFlagOffset, header.lastFlag);
  end_ += Wire::tokenOffset;
  state_ = State::header;
}

// Takes what the inline operator passes on: a marker, full storage, a frame too long or a token
// out of order.
Out& Out::tokenIs(TransactToken token) {
  bool const opening = token == TransactToken::message || token == TransactToken::marker;
  if (!opening && token != TransactToken::end) {
    throwInternalException(format("attribute log: no token %u", static_cast<unsigned>(token)));
  }
  if (opening ? state_ != State::header : state_ != State::payload) {
    throwInternalException(
        format("attribute log: token %u %s", static_cast<unsigned>(token),
               opening ? "without a header before it" : "without an open payload"));
  }
  if (storageBytes_ - end_ < 1) {
    makeRoom(1);
  }
  Wire::store8(storage_.get() + end_, static_cast<std::uint8_t>(token));
  ++end_;
  if (opening) {
    state_ = State::payload;
    return *this;
  }
  std::size_t const frameBytes = end_ - committed_;
  if (frameBytes - Wire::lengthBytes > Wire::maxFrameLength) {
    throwTooLong(frameBytes);
  }
  // committed_ still marks the start of this frame, so the length goes in before committed_ moves
  // on.
  Wire::store32(storage_.get() + committed_,
                static_cast<std::uint32_t>(frameBytes - Wire::lengthBytes));
  committed_ = end_;
  state_ = State::idle;
  return *this;
}

void Out::transactionMarkerIs(MsgHeader const& header, AttrTransactionType type,
                              std::uint32_t number) {
  // Drops a message left open, so a marker never lands inside another one.
  nextHeaderIs(header);
  *this << TransactToken::marker << static_cast<std::uint8_t>(type) << number << TransactToken::end;
}

Out& Out::operator<<(String8::IteratorConst& from) {
  // itemSpace checks this too, but here the wrong state is reported ahead of a bad position or
  // limit.
  if (state_ != State::payload) {
    throwNoPayload(Wire::Tag::stringLastPiece);
  }
  String8 const& string = from.string();
  if (from.position() < 0) {
    throwRangeException(
        format("attribute log: string position %d lies before the string", from.position()));
  }
  if (string.size() > Wire::maxPiecedStringBytes) {
    throwRangeException(
        format("attribute log: a string of %u bytes is longer than the %u that "
               "pieces may carry",
               string.size(), Wire::maxPiecedStringBytes));
  }
  auto const start = static_cast<std::uint32_t>(from.position());
  std::uint32_t const rest = start < string.size() ? string.size() - start : 0;
  // The piece's head and the end token must fit under the limit beside what is written.
  std::size_t const fixed = (end_ - committed_) + Wire::pieceHeadBytes + 1;
  // The comparison keeps the unsigned subtraction from wrapping. An empty last piece may fill the
  // message exactly to the limit; a piece without bytes while some remain is refused, as the
  // position would never advance.
  std::size_t const budget = sizeLimit_ > fixed ? sizeLimit_ - fixed : 0;
  if (sizeLimit_ < fixed || (budget == 0 && rest > 0)) {
    throwInternalException(
        format("attribute log: the size limit of %u bytes leaves no room for "
               "a string piece in a message of %zu bytes",
               sizeLimit_, end_ - committed_));
  }
  // With a limit of 32768 and fixed at 32700, budget is 68: a rest of 50 goes as the last piece, a
  // rest of 100 leaves 32 for a later message, if maxPieceBytes allows 68.
  auto const length = static_cast<std::uint32_t>(
      std::min<std::size_t>({rest, budget, std::size_t{Wire::maxPieceBytes}}));
  bool const last = length == rest;
  std::byte* const body =
      itemSpace(last ? Wire::Tag::stringLastPiece : Wire::Tag::stringPiece, 2 + length);
  Wire::store16(body, static_cast<std::uint16_t>(length));
  // start may lie past the string's end when length is 0, so no source pointer is formed then.
  if (length > 0) {
    std::memcpy(body + 2, string.charPtr() + start, length);
  }
  // Moved last, so a throw from itemSpace leaves the position unchanged.
  from.positionIs(static_cast<std::int32_t>(start + length));
  return *this;
}

void Out::sent(std::size_t count) {
  if (count > committed_ - begin_) {
    throwRangeException(
        format("attribute log: %zu bytes sent, but %zu are pending", count, committed_ - begin_));
  }
  begin_ += count;
  // With nothing held, the offsets return to the front without a copy. An open message rules this
  // out, since its bytes lie after committed_.
  if (begin_ == committed_ && state_ == State::idle) {
    begin_ = 0;
    committed_ = 0;
    end_ = 0;
  }
  giveBack();
}

// The open message counts as held. With a nominal 262144 bytes, larger storage stays while 300000
// are held and goes once 250000 are.
void Out::giveBack() noexcept {
  // A large message has left, or was refused: the memory it took goes back. Without memory
  // for the smaller storage, the larger one is kept until the next time.
  if (storageBytes_ > bufferBytes_ && end_ - begin_ <= bufferBytes_) {
    if (std::unique_ptr<std::byte[]> smaller(new (std::nothrow) std::byte[bufferBytes_]); smaller) {
      storageIs(std::move(smaller), bufferBytes_);
    }
  }
}

void Out::makeRoom(std::size_t bytes) {
  // An idle log is about to start a new frame, so the limit applies only to an open one, and
  // before any memory is taken for it.
  if (state_ != State::idle &&
      end_ - committed_ + bytes > Wire::lengthBytes + Wire::maxFrameLength) {
    throwTooLong(end_ - committed_ + bytes);
  }
  if (begin_ > 0) {
    // The ranges may overlap, hence memmove; begin_ is cleared last because both subtractions need
    // it.
    std::memmove(storage_.get(), storage_.get() + begin_, end_ - begin_);
    committed_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (storageBytes_ - end_ >= bytes) {
    return;
  }
  // An item larger than the storage grows it to what the message needs and a message of the
  // maximum size more, for the items and the end token after it; else it doubles.
  std::size_t const grown = std::max(2 * storageBytes_, end_ + bytes + maxMessageBytes);
  // With 262144 bytes of storage and 200000 held, an item of 100000 doubles it to 524288, while
  // one of 400000 takes 632768. If the allocation throws, the held bytes are still in place.
  storageIs(std::make_unique_for_overwrite<std::byte[]>(grown), grown);
}

void Out::storageIs(std::unique_ptr<std::byte[]> storage, std::size_t bytes) noexcept {
  std::memcpy(storage.get(), storage_.get() + begin_, end_ - begin_);
  storage_ = std::move(storage);
  storageBytes_ = bytes;
  committed_ -= begin_;
  end_ -= begin_;
  begin_ = 0;
}

void Out::throwNoPayload(Wire::Tag tag) const {
  throwInternalException(format(
      "attribute log: a %s item written %s", Wire::tagName(static_cast<std::byte>(tag)),
      state_ == State::idle ? "outside a message" : "before the token that opens a payload"));
}

// Dropping the message first lets giveBack count only the pending bytes, which survive. The size
// comes as an argument because abandon resets end_.
void Out::throwTooLong(std::size_t frameBytes) {
  abandon();
  giveBack();
  throwRangeException(
      format("attribute log: a message of %zu bytes is longer than a frame may "
             "be, %u bytes",
             frameBytes, Wire::lengthBytes + Wire::maxFrameLength));
}

}  // namespace Kyn::NboAttrLog
