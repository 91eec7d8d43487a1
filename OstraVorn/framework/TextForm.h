// The text of built-in values. A value's text is a Python expression that evaluates to
// the value:
//
//   bool      True, False
//   integers  decimal digits, with a minus sign when negative
//   double    the shortest digits that read back to the same double, always with a point
//             or an exponent (-0.0, 1e+300, 5e-324); float('inf'), float('-inf'),
//             float('nan') and float('-nan') for the values without digits
//   strings   single quotes around the bytes; \\, \' and \n for a backslash, a quote and
//             a line feed, \xNN (two lower-case hex digits) for every other byte outside
//             printable ASCII
//
// Every value reads back as it was written; a NaN reads back as a NaN of the same sign.
// Nothing here depends on the locale.
//
// The readers start at `at`, skip white space in front of the value, advance `at` past the
// value and leave the rest. They read nothing at or past `end`, take time linear in what
// they read, and refuse a text that does not hold a value with a Kyn::RangeException whose
// message says what was expected and what was found. They also take a little more than
// the writers give: a sign in front of a number, float('...') around any number or any
// spelling of an infinity, double quotes around a string, and the escapes \", \t and \r.
#pragma once

#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/String8.h>

#include <concepts>
#include <cstdint>
#include <typeinfo>
#include <utility>

namespace Kyn {

class Entity;

// A value of the wrong type, such as a text naming an object of another type than the one
// asked for. It is not a range error, so field readers pass it on unchanged.
class ConversionException : public Exception {
 public:
  static constexpr Id id = 13;
  ConversionException(String8 message, String8 typeName, IdBitArray ids = {}) noexcept
      : Exception(std::move(message), ids.add(id)), typeName_(std::move(typeName)) {}

  // The type that the value could not be converted to, as the language spells it.
  String8 const& typeName() const noexcept { return typeName_; }

 private:
  String8 typeName_;
};

// Writers.

String8 valueToStrep(unsigned long long value);
String8 valueToStrep(long long value);
String8 valueToStrep(double value);
String8 valueToStrep(String8 const& value);
// A literal would otherwise turn into a bool; say String8("...") for a string.
String8 valueToStrep(char const* text) = delete;

String8 kynStrepOfBool(bool value);
template <class B>
  requires std::same_as<B, bool>
String8 valueToStrep(B value) {
  return kynStrepOfBool(value);
}

// Every other integer, widened; a char is text, not a number, and has no overload.
template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>)
String8 valueToStrep(I value) {
  if constexpr (std::signed_integral<I>) {
    return valueToStrep(static_cast<long long>(value));
  } else {
    return valueToStrep(static_cast<unsigned long long>(value));
  }
}

// Readers over [at, end). The last argument only selects the type.

// Consumes a fixed token: every blank in it stands for optional white space, a run of any
// length, and every other character must be there exactly.
void needString(char const*& at, char const* end, char const* token);
// Also reads a name in single quotes, which is a string like any other.
String8 sequenceToValue(char const*& at, char const* end, String8*);
bool sequenceToValue(char const*& at, char const* end, bool*);
// A number that does not fit is refused, never wrapped.
std::int64_t sequenceToValue(char const*& at, char const* end, std::int64_t*);
std::uint64_t sequenceToValue(char const*& at, char const* end, std::uint64_t*);
// A number beyond the range of a double, either way, is refused.
double sequenceToValue(char const*& at, char const* end, double*);

// The same over a position in a string and the end position. Both must be positions in
// the same string, the end not before the start and not past the string's end.
void needString(String8::IteratorConst& at, String8::IteratorConst const& end, char const* token);
String8 sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, String8*);
bool sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, bool*);
std::int64_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                             std::int64_t*);
std::uint64_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                              std::uint64_t*);
double sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, double*);
// The narrow unsigned numbers refuse a number that does not fit their width.
std::uint8_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                             std::uint8_t*);
std::uint16_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                              std::uint16_t*);
std::uint32_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                              std::uint32_t*);
// A name is read as a string.
Name sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, Name*);

// Errors of readers.

// Raises a range error like the given one whose message names the field that was being
// read: "key: message".
[[noreturn]] void rethrowFromDeserializeAttr(RangeException const& error, String8 const& key);
// Raises Kyn::ConversionException for the text in [begin, end), which holds no value of
// the type.
[[noreturn]] void cannotConvert(char const* begin, char const* end, std::type_info const& type);
[[noreturn]] void cannotConvert(String8::IteratorConst const& begin,
                                String8::IteratorConst const& end, std::type_info const& type);
// Raises the range error for text left after a whole value: "junk at column C
// deserializing TEXT", with the 0-based byte offset where the value ended.
[[noreturn]] void throwTrailingText(std::int64_t column, String8 const& text);

// A field of a record, read with T's reader: a range error of that reader reaches the caller
// through rethrowFromDeserializeAttr, naming the field by its key; other errors pass
// unchanged.
template <class T>
T deserializeAttr(String8::IteratorConst& at, String8::IteratorConst const& end, T* selector,
                  String8 const& key) {
  try {
    return sequenceToValue(at, end, selector);
  } catch (RangeException const& error) {
    rethrowFromDeserializeAttr(error, key);
  }
}

// References to entities.
//
// The text of a reference names the entity's type, as the language spells it, for the
// reader, and the entity's serial number (Entity::serial) for the lookup:
//
//   Entity('Net::Port', 17)      None for a null reference
//
// The reader looks the number up in the runtime's record of live entities and never takes
// an address from the text, so a reference outlives what it names: once the entity has
// ended, its text reads as null.

// The reference to the object, which must be an entity or null; any other object has no
// text and is refused with Kyn::RangeException.
String8 valueToStrepOfRawPtr(PtrInterface const* object);
// Reads one reference at `at` and leaves `at` after it. The result is the entity named, with
// a reference of its own, or null: for None, for an entity that has ended or that no counted
// reference holds, and for a live entity whose type is not the one named. A text that is no
// reference is refused with Kyn::RangeException. Resolving a reference races with another
// thread dropping the last reference to the entity named; see EntityRecord::entity.
Ptr<PtrInterface> sequenceToValueOfPtr(String8::IteratorConst& at,
                                       String8::IteratorConst const& end,
                                       Entity* selector = nullptr);

// A reference to an entity of type X: null for a text that names no entity, and
// Kyn::ConversionException quoting the reference read for an entity of another type.
template <class X>
  requires std::derived_from<X, PtrInterface>
Ptr<X> sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, Ptr<X>*) {
  String8::IteratorConst const from = at;
  Ptr<PtrInterface> const object = sequenceToValueOfPtr(at, end);
  if (!object) {
    return nullptr;
  }
  auto* const typed = dynamic_cast<X*>(object.ptr());
  if (typed == nullptr) {
    cannotConvert(from, at, typeid(X));
  }
  return typed;
}

// Reads the whole text as one T with the reader that sequenceToValue(at, end, T*) names,
// found here or beside T; text left after the value is refused with throwTrailingText.
template <class T>
T strepToValue(String8 const& text, T* selector = nullptr);

// A text too long for a string position.
[[noreturn]] void kynThrowTextTooLong();

template <class T>
T strepToValue(String8 const& text, T* selector) {
  if (text.size() > 0x7fffffffu) {
    kynThrowTextTooLong();
  }
  String8::IteratorConst at(text, 0);
  String8::IteratorConst const end(text, static_cast<std::int32_t>(text.size()));
  T value = sequenceToValue(at, end, selector);
  if (at.position() != end.position()) {
    throwTrailingText(at.position(), text);
  }
  return value;
}

}  // namespace Kyn
