/*
 * Collects arriving bytes in one buffer and steps through it frame by frame: nextMessage passes
 * the current frame, checks the next and records its header and payload bounds, and the readers
 * then decode items inside those bounds. Two kinds of offset are shared throughout: head_ and
 * payloadStart_ count from the start of the buffer, position_ and limit_ from the start of the
 * payload. Readers test an item's kind and length before moving past it, so a refusal leaves the
 * stream usable. Bad framing goes through breakWith instead, which empties the buffer and makes
 * later calls to received and nextMessage throw.
 */
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/InternalException.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace Kyn::NboAttrLog {

namespace {

// Once emptied, a buffer that a long message made larger than this is given back.
constexpr std::size_t keptBufferBytes = std::size_t{1} << 20;

// A view into the buffer, not a copy: it holds only until the buffer is changed, so callers copy
// what they keep.
std::string_view chars(std::byte const* at, std::uint32_t length) noexcept {
  return {reinterpret_cast<char const*>(at), length};
}

}  // namespace

// The limit is raised to the smallest legal frame if needed, so the two length checks in
// frameArrived can both be met.
In::In(std::uint32_t maxFrameLength)
    : maxFrameLength_(std::max(maxFrameLength, Wire::minFrameLength)) {}

void In::received(std::span<std::byte const> bytes) {
  if (broken()) {
    throwBroken();
  }
  if (bytes.empty()) {
    return;
  }
  // The bytes already passed make room before the buffer grows.
  if (head_ > 0 && bytes_.size() + bytes.size() > bytes_.capacity()) {
    // Erasing shifts the kept bytes to the front, so the current payload's start must shift
    // equally: with head_ 40 and payloadStart_ 70 they become 0 and 30. position_ and limit_ count
    // from the payload and stay as they are.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    payloadStart_ -= current_ ? head_ : 0;
    head_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

bool In::nextMessage() {
  if (broken()) {
    throwBroken();
  }
  // The known string was tied to a position in the message being left, and the same number could
  // occur in the next one.
  known_ = nullptr;
  passCurrent();
  std::size_t const available = bytes_.size() - head_;
  if (available < Wire::lengthBytes) {
    return false;
  }
  std::byte const* const frame = bytes_.data() + head_;
  std::uint32_t const length = Wire::load32(frame);
  if (!frameArrived(frame, length, available)) {
    return false;
  }
  takeFrame(frame, length);
  return true;
}

void In::passCurrent() {
  if (current_) {
    // The 1 is the end token after the payload. The jump uses the payload's bounds, not position_,
    // so unread items are passed too.
    head_ = payloadStart_ + payloadBytes_ + 1;
    current_ = false;
    payloadStart_ = 0;
    payloadBytes_ = 0;
    position_ = 0;
    limit_ = 0;
  }
  if (head_ == bytes_.size()) {
    head_ = 0;
    bytes_.clear();
    if (bytes_.capacity() > keptBufferBytes) {
      bytes_.shrink_to_fit();
    }
  }
}

bool In::frameArrived(std::byte const* frame, std::uint32_t length, std::size_t available) {
  // The stated length leaves out the length field itself. This lower bound must come first: it
  // keeps length - 1 below and the payload size in takeFrame from wrapping under zero.
  if (length < Wire::minFrameLength) {
    breakWith(
        format("a frame states %u bytes, fewer than the %u of a header and "
               "its tokens",
               length, Wire::minFrameLength));
  }
  if (length > maxFrameLength_) {
    breakWith(
        format("a frame states %u bytes, more than the %u the log takes", length, maxFrameLength_));
  }
  // The token that opens the payload is checked as soon as it is there, so that garbage
  // is found before its stated length has arrived.
  if (available > Wire::tokenOffset) {
    auto const token = static_cast<TransactToken>(Wire::load8(frame + Wire::tokenOffset));
    if (token != TransactToken::message && token != TransactToken::marker) {
      breakWith(format("token %u after a header, where 1 or 2 belongs",
                       Wire::load8(frame + Wire::tokenOffset)));
    }
  }
  // The caller has made sure that available covers the length field, so the subtraction cannot
  // wrap.
  if (available - Wire::lengthBytes < length) {
    return false;
  }
  std::uint8_t const last = Wire::load8(frame + Wire::lengthBytes + length - 1);
  if (last != static_cast<std::uint8_t>(TransactToken::end)) {
    breakWith(
        format("a frame of %u bytes ends in %u, where the end token 3 "
               "belongs",
               length, last));
  }
  return true;
}

void In::takeFrame(std::byte const* frame, std::uint32_t length) {
  header_.entityId = EntityId(Wire::load32(frame + Wire::entityFirstOffset),
                              Wire::load32(frame + Wire::entitySecondOffset));
  header_.attributeId = static_cast<AttributeId>(Wire::load32(frame + Wire::attributeIdOffset));
  header_.firstFlag = Wire::load8(frame + Wire::firstFlagOffset);
  header_.firstWord = Wire::load32(frame + Wire::firstWordOffset);
  header_.secondWord = Wire::load32(frame + Wire::secondWordOffset);
  header_.lastFlag = Wire::load8(frame + Wire::lastFlagOffset);
  kind_ = static_cast<TransactToken>(Wire::load8(frame + Wire::tokenOffset));
  payloadStart_ = head_ + Wire::payloadOffset;
  // A frame of exactly minFrameLength has an empty payload; one stating 10 bytes more has a
  // payload of 10.
  payloadBytes_ = length - Wire::minFrameLength;
  position_ = 0;
  limit_ = payloadBytes_;
  current_ = true;
  // Lets a LimitAnchor tell whether the message it narrowed is still the current one.
  ++message_;
}

void In::positionIs(std::uint32_t position) {
  // A position equal to the limit is allowed and means that nothing remains to be read.
  if (position > limit_) {
    throwInternalException(format("attribute log: read position %u is past the read limit %u%s",
                                  position, limit_, where().charPtr()));
  }
  position_ = position;
}

void In::limitIs(std::uint32_t limit) {
  // Keeping the limit at or above the position is what lets remaining() subtract unsigned numbers
  // without wrapping.
  if (limit > payloadBytes_ || limit < position_) {
    throwInternalException(
        format("attribute log: read limit %u lies outside the %u bytes from "
               "the read position %u to the payload's end%s",
               limit, payloadBytes_ - position_, position_, where().charPtr()));
  }
  limit_ = limit;
}

In::LimitAnchor::LimitAnchor(In& in, std::uint32_t bytes)
    : in_(in), previous_(in.limit_), message_(in.message_) {
  if (bytes > in.payloadBytes_ - in.position_) {
    throwInternalException(
        format("attribute log: %u bytes to read, but the payload holds %u "
               "more%s",
               bytes, in.payloadBytes_ - in.position_, in.where().charPtr()));
  }
  // With the read position at 4, an anchor of 6 bytes sets the limit to 10.
  in.limit_ = in.position_ + bytes;
}

In::LimitAnchor::~LimitAnchor() {
  // The saved limit means nothing for another payload. Within the same message the position may
  // have moved past it, and the larger of the two keeps remaining() from wrapping.
  if (in_.current_ && in_.message_ == message_) {
    in_.limit_ = std::max(previous_, in_.position_);
  }
}

std::string_view In::lengthPrefixed(Wire::Tag tag) {
  std::byte const* const body = item(tag, 4);
  std::uint32_t const length = Wire::load32(body);
  // item() has already found the tag and the 4 length bytes before the limit, so remaining() is at
  // least 5 here. Comparing this way round avoids adding to an untested length, which could
  // overflow 32 bits.
  if (remaining() - 5 < length) {
    throwRefused(tag, tag, std::uint64_t{length} + 5);
  }
  position_ += 5 + length;
  return chars(body + 4, length);
}

String8 In::nextString() {
  std::uint32_t const at = position_;
  std::string_view const bytes = lengthPrefixed(Wire::Tag::string);
  // The exchange forgets the known string even when it was set for another position; it is used
  // only if the item just read began where it was announced.
  String8 const* const known = std::exchange(known_, nullptr);
  return known != nullptr && knownAt_ == at ? *known : String8(bytes);
}

TypeId In::nextTypeId() { return TypeId(String8(lengthPrefixed(Wire::Tag::typeId))); }

In::Marker In::nextMarker() {
  std::uint32_t const start = position_;
  std::uint8_t const type = nextU8();
  if (type > static_cast<std::uint8_t>(AttrTransactionType::end)) {
    // nextU8 has already moved past the type, so the position is put back on the refused item.
    position_ = start;
    throw RangeException(
        format("attribute log: transaction type %u, above end (2)%s", type, where().charPtr()));
  }
  std::uint32_t const number = nextU32();
  return {static_cast<AttrTransactionType>(type), number};
}

In& In::operator>>(String8::Iterator& into) {
  std::byte const* const body =
      item(Wire::Tag::stringLastPiece, Wire::pieceHeadBytes - 1, Wire::Tag::stringPiece);
  // item() accepts either piece tag and returns the body, so the tag that was found is the byte
  // just before it.
  bool const last = body[-1] == static_cast<std::byte>(Wire::Tag::stringLastPiece);
  std::uint32_t const length = Wire::load16(body);
  if (remaining() - Wire::pieceHeadBytes < length) {
    throwRefused(Wire::Tag::stringLastPiece, Wire::Tag::stringPiece,
                 std::uint64_t{length} + Wire::pieceHeadBytes);
  }
  std::string_view const piece = chars(body + 2, length);

  String8 const& held = into.string();
  std::uint64_t received = 0;
  if (piecesMissing(into)) {
    // Undoes the encoding -1 - received: position -1 means 0 bytes so far, -6 means 5.
    received = static_cast<std::uint64_t>(-(std::int64_t{into.position()} + 1));
    if (received > held.size()) {
      throwInternalException(
          format("attribute log: a string position claims %llu bytes of a value, but its string "
                 "holds %u",
                 static_cast<unsigned long long>(received), held.size()));
    }
  }
  std::uint64_t const total = received + length;
  if (total > Wire::maxPiecedStringBytes) {
    throwInternalException(format("attribute log: a value in pieces grows past %u bytes%s",
                                  Wire::maxPiecedStringBytes, where().charPtr()));
  }
  // Moved only after the checks above, so a refused piece stays unread and the target position is
  // unchanged.
  position_ += Wire::pieceHeadBytes + length;

  // A value that comes in a single piece needs no building room.
  if (received == 0 && last) {
    into = String8::Iterator(String8(piece), 0);
    return *this;
  }
  // A block that only this position holds is still being built and has not been handed
  // out: the piece is copied into its room. Otherwise a new block is made, with room for
  // as much again, so that a value of n bytes costs a few blocks of up to 2n bytes.
  if (piecesMissing(into) && total <= held.size() && held.data()->countWord() == 1) {
    std::memcpy(const_cast<char*>(held.charPtr()) + received, piece.data(), length);
  } else {
    // For example, a first piece of 3 bytes makes a block of 6 and leaves position -4. A last
    // piece of 2 then fits in place, making 5 bytes, and the unused byte is cut off below.
    std::uint64_t const room =
        last ? total : std::min<std::uint64_t>(2 * total, Wire::maxPiecedStringBytes);
    std::string built(static_cast<std::size_t>(room), '\0');
    std::memcpy(built.data(), held.charPtr(), static_cast<std::size_t>(received));
    std::memcpy(built.data() + received, piece.data(), length);
    into = String8::Iterator(String8(std::string_view(built)), into.position());
  }
  if (last) {
    String8 const& whole = into.string();
    into = String8::Iterator(
        whole.size() == total ? whole : whole.substr(0, static_cast<std::uint32_t>(total)), 0);
  } else {
    into.positionIs(static_cast<std::int32_t>(-1 - static_cast<std::int64_t>(total)));
  }
  return *this;
}

String8 In::where() const {
  // An empty text lets callers append this whether or not a message is current.
  if (!current_) {
    return {};
  }
  return format(" (message of entity %u.%u, attribute %d)", header_.entityId.first(),
                header_.entityId.second(), header_.attributeId);
}

void In::throwRefused(Wire::Tag wanted, Wire::Tag alike, std::uint64_t bytes) const {
  if (!current_) {
    throwInternalException("attribute log: no message is current");
  }
  // At the limit there is no item byte to look at. A wrong kind is reported before a short
  // payload, as the size needed would describe an item that is not there.
  if (remaining() > 0) {
    std::byte const found = bytes_[payloadStart_ + position_];
    if (found != static_cast<std::byte>(wanted) && found != static_cast<std::byte>(alike)) {
      throwInternalException(format("attribute log: wrong item: found %s (tag %u), expected %s%s",
                                    Wire::tagName(found), std::to_integer<unsigned>(found),
                                    Wire::tagName(static_cast<std::byte>(wanted)),
                                    where().charPtr()));
    }
  }
  throwInternalException(
      format("attribute log: short payload: the next %s item needs %llu "
             "bytes, %u remain%s",
             Wire::tagName(static_cast<std::byte>(wanted)), static_cast<unsigned long long>(bytes),
             remaining(), where().charPtr()));
}

void In::throwBadBool(std::uint8_t value) const {
  throw RangeException(
      format("attribute log: a bool item holds %u, not 0 or 1%s", value, where().charPtr()));
}

void In::throwBroken() const { throwInternalException("attribute log broken: " + brokenReason_); }

// The reason must not be empty, because broken() tests just that.
void In::breakWith(String8 reason) {
  brokenReason_ = std::move(reason);
  current_ = false;
  head_ = 0;
  payloadStart_ = 0;
  payloadBytes_ = 0;
  position_ = 0;
  limit_ = 0;
  // Swapping with an empty vector gives the storage back, which clear() would keep.
  std::vector<std::byte>().swap(bytes_);
  throwInternalException("attribute log: " + brokenReason_);
}

}  // namespace Kyn::NboAttrLog
