// The byte form of the attribute log, which docs/attribute-log.md describes: the tokens and
// markers that writers name, and the layout of a frame and of its items. Every number is in
// network byte order and has a fixed width, so a log reads the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kyn::NboAttrLog {

// Written after a message's header, and after its payload. A message enters the log when
// its end token is written.
enum class TransactToken : std::uint8_t {
  message = 1,  // a message's payload follows
  marker = 2,   // a transaction marker follows
  end = 3,
};

// The transaction a marker frames, the first item of its payload.
enum class AttrTransactionType : std::uint8_t {
  begin = 0,
  abort = 1,
  end = 2,
};

// A section of a payload, opened by a section item; a reader finds them in the order in
// which they were written.
enum class PayloadSection : std::uint8_t {
  first = 1,
  second = 2,
  third = 3,
  fourth = 4,
};

namespace Wire {

// The first byte of every item; zero is none, so that zeroed bytes are never an item.
enum class Tag : std::uint8_t {
  boolean = 0x01,          // one byte, 0 or 1
  u8 = 0x02,               // one byte
  u16 = 0x03,              // two bytes
  u32 = 0x04,              // four bytes
  int32 = 0x05,            // four bytes, two's complement
  float64 = 0x06,          // eight bytes, IEEE 754 binary64
  string = 0x07,           // 32-bit length, then the bytes
  stringPiece = 0x08,      // 16-bit length, then the bytes; more pieces follow
  stringLastPiece = 0x09,  // 16-bit length, then the bytes; the value is complete
  entityId = 0x0a,         // two 32-bit words
  typeId = 0x0b,           // 32-bit length, then the qualified type name
  payloadSection = 0x0c,   // one byte, the section's number
};

// The item's kind as error messages name it, for any byte.
char const* tagName(std::byte tag) noexcept;

// A frame: the length of the rest of the frame, the header, the token that opens the
// payload, the payload's items and the end token.
inline constexpr std::uint32_t lengthBytes = 4;
inline constexpr std::uint32_t entityFirstOffset = 4;
inline constexpr std::uint32_t entitySecondOffset = 8;
inline constexpr std::uint32_t attributeIdOffset = 12;
inline constexpr std::uint32_t firstFlagOffset = 16;
inline constexpr std::uint32_t firstWordOffset = 17;
inline constexpr std::uint32_t secondWordOffset = 21;
inline constexpr std::uint32_t lastFlagOffset = 25;
inline constexpr std::uint32_t tokenOffset = 26;
inline constexpr std::uint32_t payloadOffset = 27;
// The bytes of a frame that are not items.
inline constexpr std::uint32_t framingBytes = payloadOffset + 1;
// The lengths a frame may state: an empty payload at least, and at most 16 MiB, so that no
// peer makes the other end hold more than that for one message.
inline constexpr std::uint32_t minFrameLength = framingBytes - lengthBytes;
inline constexpr std::uint32_t maxFrameLength = 1u << 24;

// The tag and the length of a string piece.
inline constexpr std::uint32_t pieceHeadBytes = 3;
inline constexpr std::uint32_t maxPieceBytes = 0xffff;
// The longest value that pieces may build up.
inline constexpr std::uint32_t maxPiecedStringBytes = maxFrameLength;

inline void store8(std::byte* at, std::uint8_t value) noexcept { at[0] = std::byte{value}; }
inline void store16(std::byte* at, std::uint16_t value) noexcept {
  at[0] = static_cast<std::byte>(value >> 8);
  at[1] = static_cast<std::byte>(value);
}
inline void store32(std::byte* at, std::uint32_t value) noexcept {
  at[0] = static_cast<std::byte>(value >> 24);
  at[1] = static_cast<std::byte>(value >> 16);
  at[2] = static_cast<std::byte>(value >> 8);
  at[3] = static_cast<std::byte>(value);
}
inline void store64(std::byte* at, std::uint64_t value) noexcept {
  store32(at, static_cast<std::uint32_t>(value >> 32));
  store32(at + 4, static_cast<std::uint32_t>(value));
}

inline std::uint8_t load8(std::byte const* at) noexcept {
  return std::to_integer<std::uint8_t>(at[0]);
}
inline std::uint16_t load16(std::byte const* at) noexcept {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(at[0]) << 8 |
                                    std::to_integer<unsigned>(at[1]));
}
inline std::uint32_t load32(std::byte const* at) noexcept {
  return std::to_integer<std::uint32_t>(at[0]) << 24 | std::to_integer<std::uint32_t>(at[1]) << 16 |
         std::to_integer<std::uint32_t>(at[2]) << 8 | std::to_integer<std::uint32_t>(at[3]);
}
inline std::uint64_t load64(std::byte const* at) noexcept {
  return std::uint64_t{load32(at)} << 32 | load32(at + 4);
}

}  // namespace Wire
}  // namespace Kyn::NboAttrLog
