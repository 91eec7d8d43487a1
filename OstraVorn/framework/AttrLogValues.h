// How an attribute's value, or a collection's key, travels in an attribute-log message: the
// items written, the two header fields that the payload selects, and the reading back with
// the checks on receipt. One table for every type, read by the adapters' writers and by
// their incoming handler alike.
//
//   bool            bool item                          header 0, 1
//   std::uint16_t   u16 item                           header 0, 2
//   std::uint8_t    u8 item                            header 1, 0
//   double          double item                        header 1, 0
//   String8         string item                        header 1, 0
//   an enumeration  its number as an int item, read back as a u32 and converted by the
//                   type's kynEnumInstance; a number that names no enumerator is kept as it
//                   came (the caller counts it)       header 1, 0
//   a bounded number  the type's encoder; read back as a number of its width and checked
//                   by the type's number constructor   header 1, 0
//   any other type  (records, names) the type's encoder, `out << value`; read back with
//                   its decoding constructor T(In*, StreamBogon), or, for a type made from a
//                   string, from a string item through that constructor's checks
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/MsgHeader.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/StreamBogon.h>

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace Kyn::AttrLogValue {

template <class T>
concept Bounded = requires {
  typename T::Number;
  T::lowest;
  T::highest;
};

template <class T>
concept MadeFromString = std::is_constructible_v<T, String8> && !std::same_as<T, String8> &&
                         !std::is_constructible_v<T, NboAttrLog::In*, StreamBogon>;

template <class T>
concept Builtin =
    std::same_as<T, bool> || std::same_as<T, std::uint16_t> || std::same_as<T, std::uint8_t> ||
    std::same_as<T, double> || std::same_as<T, String8>;

// The types above: a built-in item, an enumeration, a bounded number, or a type with an
// encoder and a way back.
template <class T>
concept HasLogForm =
    Builtin<T> || std::is_enum_v<T> ||
    (requires(Ptr<NboAttrLog::Out> const& out, T const& value) { out << value; } &&
     (Bounded<T> || MadeFromString<T> || std::is_constructible_v<T, NboAttrLog::In*, StreamBogon>));

// Header fields 3 and 4 for a message whose payload is one value of T.
template <class T>
constexpr void headerFieldsIs(NboAttrLog::MsgHeader& header) noexcept {
  if constexpr (std::same_as<T, bool>) {
    header.firstFlag = 0;
    header.firstWord = 1;
  } else if constexpr (std::same_as<T, std::uint16_t>) {
    header.firstFlag = 0;
    header.firstWord = 2;
  } else {
    header.firstFlag = 1;
    header.firstWord = 0;
  }
}

template <class T>
void write(Ptr<NboAttrLog::Out> const& out, T const& value) {
  static_assert(HasLogForm<T>,
                "an attribute's type has no log form: the log carries bool, std::uint16_t, "
                "std::uint8_t, double, Kyn::String8, an enumeration, a bounded integer, and a "
                "type with an encoder `out << value` and a decoding constructor "
                "T(NboAttrLog::In*, StreamBogon) or a constructor from Kyn::String8");
  if constexpr (Builtin<T>) {
    *out << value;
  } else if constexpr (std::is_enum_v<T>) {
    *out << static_cast<std::int32_t>(value);
  } else if constexpr (HasLogForm<T>) {
    out << value;
  }
}

// Reads a value of T; an enumeration's number is returned as it came, with `unknown` set
// when it names no enumerator.
template <class T>
T read(NboAttrLog::In& in, bool* unknown = nullptr) {
  if constexpr (std::same_as<T, bool>) {
    return in.nextbool();
  } else if constexpr (std::same_as<T, std::uint16_t>) {
    return in.nextU16();
  } else if constexpr (std::same_as<T, std::uint8_t>) {
    return in.nextU8();
  } else if constexpr (std::same_as<T, double>) {
    return in.nextSeconds();
  } else if constexpr (std::same_as<T, String8>) {
    return in.nextString();
  } else if constexpr (std::is_enum_v<T>) {
    std::uint32_t const number = in.nextU32();
    try {
      Expect const scope(RangeException::id);
      return kynEnumInstance(static_cast<T const*>(nullptr), number);
    } catch (RangeException const&) {
      if (unknown != nullptr) {
        *unknown = true;
      }
      return static_cast<T>(number);
    }
  } else if constexpr (Bounded<T>) {
    using Number = typename T::Number;
    if constexpr (sizeof(Number) == 1) {
      return T(in.nextU8());
    } else if constexpr (sizeof(Number) == 2) {
      return T(in.nextU16());
    } else {
      return T(in.nextU32());
    }
  } else if constexpr (MadeFromString<T>) {
    return T(in.nextString());
  } else if constexpr (HasLogForm<T>) {
    return T(&in, StreamBogon{});
  } else {
    static_assert(HasLogForm<T>, "an attribute's type has no log form: see AttrLogValue::write");
  }
}

}  // namespace Kyn::AttrLogValue
