// Bytes for the attribute log's tests: written out as hex, taken from an output, and
// handed to an input.
#pragma once

#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/MsgHeader.h>
#include <OstraVorn/platform/log/Out.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace LogTest {

using Bytes = std::vector<std::byte>;
using Kyn::NboAttrLog::In;
using Kyn::NboAttrLog::MsgHeader;
using Kyn::NboAttrLog::Out;
using Token = Out::TransactToken;

// Hex digits in pairs; anything else between them is ignored.
inline Bytes hex(std::string_view digits) {
  Bytes bytes;
  int high = -1;
  for (char const c : digits) {
    int value = -1;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    }
    if (value < 0) {
      continue;
    }
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::byte>(high * 16 + value));
      high = -1;
    }
  }
  return bytes;
}

inline std::string hexOf(std::span<std::byte const> bytes) {
  static char const digits[] = "0123456789abcdef";
  std::string text;
  for (std::byte const b : bytes) {
    auto const value = std::to_integer<unsigned>(b);
    if (!text.empty()) {
      text += ' ';
    }
    text += digits[value >> 4];
    text += digits[value & 15];
  }
  return text;
}

inline Bytes asBytes(std::string_view text) {
  Bytes bytes;
  for (char const c : text) {
    bytes.push_back(static_cast<std::byte>(c));
  }
  return bytes;
}

// Takes every pending byte out of the output.
inline Bytes drain(Out& out) {
  std::span<std::byte const> const pending = out.pending();
  Bytes bytes(pending.begin(), pending.end());
  out.sent(bytes.size());
  return bytes;
}

inline MsgHeader header(std::uint32_t entity, Kyn::AttributeId attribute) {
  MsgHeader h;
  h.entityId = Kyn::EntityId(entity, 0);
  h.attributeId = attribute;
  h.firstFlag = 1;
  return h;
}

}  // namespace LogTest
