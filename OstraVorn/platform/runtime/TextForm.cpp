#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/platform/runtime/EntityRecord.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace Kyn {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// White space as the C locale has it, whatever the process's locale is.
constexpr bool isBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isPrintable(unsigned char c) noexcept { return c >= 0x20 && c < 0x7f; }

int hexValue(char c) noexcept {
  if (isDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

void skipBlanks(char const*& at, char const* end) noexcept {
  while (at != end && isBlank(*at)) {
    ++at;
  }
}

// What a message shows of the text at a position: a few bytes as a string's text, so
// that every byte is visible and none is taken for a format.
String8 excerpt(char const* at, char const* end) {
  if (at == end) {
    return "the end of the text";
  }
  constexpr std::ptrdiff_t shown = 16;
  std::ptrdiff_t const length = end - at < shown ? end - at : shown;
  String8 const text =
      valueToStrep(String8(std::string_view(at, static_cast<std::size_t>(length))));
  return length < end - at ? text + "..." : text;
}

[[noreturn]] void refuse(char const* expected, char const* at, char const* end) {
  throwRangeException("expected " + String8(expected) + " but found " + excerpt(at, end));
}

// Matches `word` exactly at `at`, advancing past it on a match only.
bool consume(char const*& at, char const* end, std::string_view word) noexcept {
  if (static_cast<std::size_t>(end - at) < word.size() ||
      std::string_view(at, word.size()) != word) {
    return false;
  }
  at += word.size();
  return true;
}

// The bytes of a string literal after its opening quote, up to and past its closing one.
String8 readQuoted(char const*& at, char const* end, char quote) {
  char const* const start = at - 1;
  std::string bytes;
  for (;;) {
    char const* run = at;
    while (at != end && *at != quote && *at != '\\') {
      ++at;
    }
    bytes.append(run, at);
    if (at == end) {
      throwRangeException("unterminated string " + excerpt(start, end));
    }
    if (*at++ == quote) {
      return {std::string_view(bytes)};
    }
    if (at == end) {
      throwRangeException("unterminated string " + excerpt(start, end));
    }
    char const escape = *at++;
    switch (escape) {
      case '\\':
      case '\'':
      case '"':
        bytes += escape;
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'x': {
        int const high = at != end ? hexValue(at[0]) : -1;
        int const low = end - at >= 2 ? hexValue(at[1]) : -1;
        if (high < 0 || low < 0) {
          refuse("two hex digits after \\x", at, end);
        }
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
        break;
      }
      default:
        refuse(R"(an escape of \\, \', \", \n, \t, \r or \xNN)", at - 2, end);
    }
  }
}

String8 readString(char const*& at, char const* end) {
  skipBlanks(at, end);
  if (at == end || (*at != '\'' && *at != '"')) {
    refuse("a string in quotes", at, end);
  }
  char const quote = *at++;
  return readQuoted(at, end, quote);
}

// The magnitude of a decimal number of at most `limit`; at stands on its first digit.
std::uint64_t readMagnitude(char const*& at, char const* end, std::uint64_t limit,
                            char const* start) {
  std::uint64_t magnitude = 0;
  bool fits = true;
  for (; at != end && isDigit(*at); ++at) {
    auto const digit = static_cast<std::uint64_t>(*at - '0');
    if (fits && magnitude > (limit - digit) / 10) {
      fits = false;  // read on to the end of the number, then refuse it
    }
    if (fits) {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (!fits) {
    throwRangeException("integer out of range: " + excerpt(start, at));
  }
  return magnitude;
}

std::int64_t readInt64(char const*& at, char const* end) {
  skipBlanks(at, end);
  char const* const start = at;
  bool negative = false;
  if (at != end && (*at == '-' || *at == '+')) {
    negative = *at++ == '-';
  }
  if (at == end || !isDigit(*at)) {
    refuse("an integer", start, end);
  }
  constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t const magnitude = readMagnitude(at, end, negative ? maximum + 1 : maximum, start);
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::uint64_t readUint64(char const*& at, char const* end) {
  skipBlanks(at, end);
  char const* const start = at;
  if (at != end && *at == '+') {
    ++at;
  }
  if (at == end || !isDigit(*at)) {
    refuse("an unsigned integer", start, end);
  }
  return readMagnitude(at, end, std::numeric_limits<std::uint64_t>::max(), start);
}

bool readBool(char const*& at, char const* end) {
  skipBlanks(at, end);
  if (consume(at, end, "True")) {
    return true;
  }
  if (consume(at, end, "False")) {
    return false;
  }
  refuse("True or False", at, end);
}

// A number in digits, with an optional sign, point and exponent.
double readDigits(char const*& at, char const* end) {
  char const* const start = at;
  char const* from = at;  // where the conversion starts, which takes a minus but no plus
  char const* mantissa = at;
  if (at != end && *at == '+') {
    from = mantissa = at + 1;
  } else if (at != end && *at == '-') {
    mantissa = at + 1;
  }
  if (mantissa == end || !(isDigit(*mantissa) || *mantissa == '.')) {
    refuse("a number", start, end);
  }
  double value = 0;
  auto const [stop, error] = std::from_chars(from, end, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    throwRangeException("number out of range: " + excerpt(start, stop));
  }
  if (error != std::errc()) {
    refuse("a number", start, end);
  }
  at = stop;
  return value;
}

// float('...') around a number or a spelling of an infinity or a NaN.
double readFloatCall(char const*& at, char const* end) {
  char const* const start = at;
  if (!consume(at, end, "float(")) {
    refuse("a number", start, end);
  }
  skipBlanks(at, end);
  String8 const inner = readString(at, end);
  skipBlanks(at, end);
  if (!consume(at, end, ")")) {
    refuse("')' after float('...", at, end);
  }
  std::string_view text = inner.view();
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto const spelled = [text](std::string_view word) {
    if (text.size() != word.size()) {
      return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
      char const c =
          text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
      if (c != word[i]) {
        return false;
      }
    }
    return true;
  };
  if (spelled("inf") || spelled("infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (spelled("nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
  }
  char const* digits = inner.charPtr();
  char const* const digitsEnd = digits + inner.size();
  double const value = readDigits(digits, digitsEnd);
  if (digits != digitsEnd) {
    refuse("a number inside float('...')", start, end);
  }
  return value;
}

double readDouble(char const*& at, char const* end) {
  skipBlanks(at, end);
  if (at != end && *at == 'f') {
    return readFloatCall(at, end);
  }
  return readDigits(at, end);
}

void needToken(char const*& at, char const* end, char const* token) {
  if (token == nullptr) {
    return;
  }
  std::string_view rest(token);
  while (!rest.empty()) {
    if (rest.front() == ' ') {
      skipBlanks(at, end);
      rest.remove_prefix(1);
      continue;
    }
    std::size_t const length = rest.find(' ');
    std::string_view const word = rest.substr(0, length);
    if (!consume(at, end, word)) {
      throwRangeException("expected " + valueToStrep(String8(word)) + " but found " +
                          excerpt(at, end));
    }
    rest.remove_prefix(word.size());
  }
}

// The range that two positions in one string stand for.
struct Range {
  char const* base;
  char const* at;
  char const* end;
};

Range rangeOf(String8::IteratorConst const& at, String8::IteratorConst const& end) {
  if (at.string().data() != end.string().data()) {
    throwRangeException("a text is read between two positions of the same string");
  }
  std::int64_t const size = at.string().size();
  if (at.position() < 0 || end.position() < at.position() || end.position() > size) {
    throwRangeException("a text is read between positions inside the string, in order");
  }
  char const* const base = at.string().charPtr();
  return {base, base + at.position(), base + end.position()};
}

template <class Read>
auto readAt(String8::IteratorConst& at, String8::IteratorConst const& end, Read const& read) {
  Range const range = rangeOf(at, end);
  char const* position = range.at;
  auto value = read(position, range.end);
  at.positionIs(static_cast<std::int32_t>(position - range.base));
  return value;
}

String8 demangled(std::type_info const& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> const name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return {status == 0 && name ? name.get() : type.name()};
}

}  // namespace

// Writers.

String8 valueToStrep(unsigned long long value) {
  char digits[24];
  auto const result = std::to_chars(digits, digits + sizeof digits, value);
  return {std::string_view(digits, static_cast<std::size_t>(result.ptr - digits))};
}

String8 valueToStrep(long long value) {
  char digits[24];
  auto const result = std::to_chars(digits, digits + sizeof digits, value);
  return {std::string_view(digits, static_cast<std::size_t>(result.ptr - digits))};
}

String8 valueToStrep(double value) {
  if (std::isnan(value)) {
    return std::signbit(value) ? "float('-nan')" : "float('nan')";
  }
  if (std::isinf(value)) {
    return value < 0 ? "float('-inf')" : "float('inf')";
  }
  char digits[40];
  auto const result = std::to_chars(digits, digits + sizeof digits, value);
  std::string_view const text(digits, static_cast<std::size_t>(result.ptr - digits));
  // Digits alone would be an integer to Python.
  if (text.find_first_of(".e") == std::string_view::npos) {
    return String8(text) + ".0";
  }
  return {text};
}

String8 valueToStrep(String8 const& value) {
  std::string text;
  text.reserve(std::size_t{value.size()} + 2);
  text += '\'';
  for (char const c : value.view()) {
    auto const byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (isPrintable(byte)) {
      text += c;
    } else {
      text += "\\x";
      text += hexDigits[byte >> 4];
      text += hexDigits[byte & 0xf];
    }
  }
  text += '\'';
  return {std::string_view(text)};
}

String8 kynStrepOfBool(bool value) { return value ? "True" : "False"; }

// Readers.

void needString(char const*& at, char const* end, char const* token) { needToken(at, end, token); }

String8 sequenceToValue(char const*& at, char const* end, String8*) { return readString(at, end); }

bool sequenceToValue(char const*& at, char const* end, bool*) { return readBool(at, end); }

std::int64_t sequenceToValue(char const*& at, char const* end, std::int64_t*) {
  return readInt64(at, end);
}

std::uint64_t sequenceToValue(char const*& at, char const* end, std::uint64_t*) {
  return readUint64(at, end);
}

double sequenceToValue(char const*& at, char const* end, double*) { return readDouble(at, end); }

void needString(String8::IteratorConst& at, String8::IteratorConst const& end, char const* token) {
  readAt(at, end, [token](char const*& from, char const* to) {
    needToken(from, to, token);
    return true;
  });
}

String8 sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, String8*) {
  return readAt(at, end, readString);
}

bool sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, bool*) {
  return readAt(at, end, readBool);
}

std::int64_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                             std::int64_t*) {
  return readAt(at, end, readInt64);
}

std::uint64_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                              std::uint64_t*) {
  return readAt(at, end, readUint64);
}

double sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, double*) {
  return readAt(at, end, readDouble);
}

namespace {
template <class U>
U narrowFromText(String8::IteratorConst& at, String8::IteratorConst const& end) {
  std::uint64_t const number = sequenceToValue(at, end, static_cast<std::uint64_t*>(nullptr));
  if (number > std::numeric_limits<U>::max()) {
    throwRangeException(format("number %llu does not fit %u bits",
                               static_cast<unsigned long long>(number),
                               static_cast<unsigned>(8 * sizeof(U))));
  }
  return static_cast<U>(number);
}
}  // namespace

std::uint8_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                             std::uint8_t*) {
  return narrowFromText<std::uint8_t>(at, end);
}

std::uint16_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                              std::uint16_t*) {
  return narrowFromText<std::uint16_t>(at, end);
}

std::uint32_t sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end,
                              std::uint32_t*) {
  return narrowFromText<std::uint32_t>(at, end);
}

Name sequenceToValue(String8::IteratorConst& at, String8::IteratorConst const& end, Name*) {
  return Name(sequenceToValue(at, end, static_cast<String8*>(nullptr)));
}

// Errors.

void rethrowFromDeserializeAttr(RangeException const& error, String8 const& key) {
  throw RangeException(key + ": " + error.message(), error.ids());
}

void cannotConvert(char const* begin, char const* end, std::type_info const& type) {
  String8 const typeName = demangled(type);
  String8 const text =
      begin != nullptr && begin < end
          ? valueToStrep(String8(std::string_view(begin, static_cast<std::size_t>(end - begin))))
          : String8("''");
  throw ConversionException("cannot convert " + text + " to " + typeName, typeName);
}

void cannotConvert(String8::IteratorConst const& begin, String8::IteratorConst const& end,
                   std::type_info const& type) {
  Range const range = rangeOf(begin, end);
  cannotConvert(range.at, range.end, type);
}

void throwTrailingText(std::int64_t column, String8 const& text) {
  throw RangeException("junk at column " + valueToStrep(static_cast<long long>(column)) +
                       " deserializing " + text);
}

// References.

String8 valueToStrepOfRawPtr(PtrInterface const* object) {
  if (object == nullptr) {
    return "None";
  }
  auto const* const entity = dynamic_cast<Entity const*>(object);
  if (entity == nullptr) {
    throwRangeException("only an entity has a reference in text, not a " +
                        demangled(typeid(*object)));
  }
  String8 text = "Entity(";
  text += valueToStrep(demangled(typeid(*entity)));
  text += ", ";
  text += valueToStrep(static_cast<unsigned long long>(entity->serial()));
  text += ")";
  return text;
}

Ptr<PtrInterface> sequenceToValueOfPtr(String8::IteratorConst& at,
                                       String8::IteratorConst const& end, Entity*) {
  bool const none = readAt(at, end, [](char const*& from, char const* to) {
    skipBlanks(from, to);
    return consume(from, to, "None");
  });
  if (none) {
    return nullptr;
  }
  needString(at, end, "Entity ( ");
  String8 const typeName = sequenceToValue(at, end, static_cast<String8*>(nullptr));
  needString(at, end, " , ");
  std::uint64_t const serial = sequenceToValue(at, end, static_cast<std::uint64_t*>(nullptr));
  needString(at, end, " )");
  Ptr<Entity> entity = EntityRecord::entity(serial);
  if (!entity) {
    return nullptr;
  }
  // The number alone finds the entity; the name must agree as well, so that a text that
  // names an entity of one type never reads as an entity of another.
  Entity const& found = *entity;
  if (demangled(typeid(found)) != typeName) {
    return nullptr;
  }
  return entity;
}

void kynThrowTextTooLong() { throwRangeException("text too long to be read as one value"); }

}  // namespace Kyn
