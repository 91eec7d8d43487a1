// The text of built-in values: exact texts, round trips of every byte and of doubles at
// their edges, what the readers take beyond what the writers give, and every refusal with
// its message. Inputs are copied into buffers of their exact size, so a reader that reads
// past its end is caught by the address sanitizer.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/TextForm.h>

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace PlatformTest {
// Stands in a named namespace, outside the anonymous one below, so that the conversion error can
// spell its name as PlatformTest::Thing.
struct Thing {};
}  // namespace PlatformTest

namespace {

using Kyn::String8;
using Kyn::valueToStrep;

// The text in a heap block of exactly its size, with no terminator after it.
class Exact {
 public:
  explicit Exact(std::string_view text)
      : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
    // An empty view may have a null data pointer, and memcpy must not be given one even for zero
    // bytes.
    if (size_ != 0) {
      std::memcpy(bytes_.get(), text.data(), size_);
    }
  }
  char const* begin() const { return bytes_.get(); }
  char const* end() const { return bytes_.get() + size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// Reads one value from an exact copy of the text. Without `consumed` the reader has to use up the
// whole text; with it, the caller gets the number of characters read and may leave a rest.
template <class T>
T readAll(std::string_view text, std::size_t* consumed = nullptr) {
  Exact const exact(text);
  char const* at = exact.begin();
  // The null pointer carries no value; its type selects the reader.
  T value = Kyn::sequenceToValue(at, exact.end(), static_cast<T*>(nullptr));
  if (consumed != nullptr) {
    *consumed = static_cast<std::size_t>(at - exact.begin());
  } else {
    // An ASSERT macro would not compile here, because it returns without a value from a function
    // that has to return one.
    EXPECT_EQ(at, exact.end()) << text;
  }
  return value;
}

// The length comes from the view, so zero bytes inside the text take part in a comparison.
std::string bytesOf(String8 const& text) { return std::string(text.view()); }

// The message of the range error that `read` raises, or a note that it raised none.
std::string refusal(std::function<void()> const& read) {
  // Any other kind of exception passes through and fails the calling test, so a match also proves
  // the type of the error.
  try {
    read();
  } catch (Kyn::RangeException const& error) {
    return std::string(error.message().view());
  }
  // No expected message has this form, so a reader that wrongly accepts its input shows up as a
  // plain mismatch.
  return "(no error)";
}

// A string literal and a char are no values; bool, integers of every width and names are.
template <class T>
concept Writable = requires(T value) { Kyn::valueToStrep(value); };
// A char pointer converts to bool and a char to an integer without a cast. If these were accepted,
// a literal could come out as True and a character as its code.
static_assert(!Writable<char const*>);
static_assert(!Writable<char>);
static_assert(Writable<bool> && Writable<std::uint8_t> && Writable<std::int16_t> &&
              Writable<Kyn::Name> && Writable<float>);

TEST(TextFormTest, WritesPythonValues) {
  struct Case {
    String8 text;
    char const* expected;
  };
  // Whole doubles keep a ".0" so that they read as floats in Python, and infinities and NaNs go
  // through float('...') because Python has no literal for them. Newline has a short escape, while
  // tab and carriage return are written in hex. The text with a zero byte is given with its length
  // of 4, since a plain literal would end at that byte.
  Case const cases[] = {
      {valueToStrep(true), "True"},
      {valueToStrep(false), "False"},
      {valueToStrep(0ull), "0"},
      {valueToStrep(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {valueToStrep(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {valueToStrep(std::uint8_t{200}), "200"},
      {valueToStrep(-5), "-5"},
      {valueToStrep(String8()), "''"},
      {valueToStrep(String8("plain text")), "'plain text'"},
      {valueToStrep(Kyn::Name("name")), "'name'"},
      {valueToStrep(String8("it's")), "'it\\'s'"},
      {valueToStrep(String8("back\\slash")), "'back\\\\slash'"},
      {valueToStrep(String8("two\nlines\ttab\r")), "'two\\nlines\\x09tab\\x0d'"},
      {valueToStrep(String8(std::string_view("\0\x7f\x80\xff", 4))), "'\\x00\\x7f\\x80\\xff'"},
      {valueToStrep(String8("%s%n\"")), "'%s%n\"'"},
      {valueToStrep(0.1), "0.1"},
      {valueToStrep(1.0), "1.0"},
      {valueToStrep(-0.0), "-0.0"},
      {valueToStrep(1e300), "1e+300"},
      {valueToStrep(5e-324), "5e-324"},
      {valueToStrep(123456789.0), "123456789.0"},
      {valueToStrep(std::numeric_limits<double>::infinity()), "float('inf')"},
      {valueToStrep(-std::numeric_limits<double>::infinity()), "float('-inf')"},
      {valueToStrep(std::numeric_limits<double>::quiet_NaN()), "float('nan')"},
      {valueToStrep(-std::numeric_limits<double>::quiet_NaN()), "float('-nan')"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(bytesOf(c.text), c.expected);
  }
}

TEST(TextFormTest, EveryByteStringReadsBack) {
  // The entry \\x41 is four characters, a backslash, x, 4 and 1. It must come back as these four
  // and not as the letter A, which it would if the writer left the backslash unescaped.
  std::vector<std::string> texts = {"", std::string(3, '\0'), "'", "\\", "\\x41", "a\"b"};
  std::string every;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    texts.emplace_back(1, static_cast<char>(byte));
    every += static_cast<char>(byte);
  }
  texts.push_back(every);
  // Doubling the 256 bytes also puts byte 255 directly before byte 0, so the escapes meet at the
  // seam as well.
  texts.push_back(every + every);
  for (std::string const& text : texts) {
    String8 const written = valueToStrep(String8(std::string_view(text)));
    EXPECT_EQ(bytesOf(readAll<String8>(written.view())), text) << written.view();
  }
}

// A NaN is unequal even to itself, so its sign alone is compared and its other bits may change.
// All other values are compared by their bits, because == would take -0.0 for 0.0.
void expectSameDouble(double read, double written) {
  if (std::isnan(written)) {
    EXPECT_TRUE(std::isnan(read));
    EXPECT_EQ(std::signbit(read), std::signbit(written));
  } else {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(written))
        << valueToStrep(written).view();
  }
}

TEST(TextFormTest, EveryDoubleReadsBack) {
  using Limits = std::numeric_limits<double>;
  std::vector<double> values = {0.0,
                                -0.0,
                                0.1,
                                -1.5,
                                1.0 / 3.0,
                                1e16,
                                123456789012345680000.0,
                                Limits::min(),
                                Limits::denorm_min(),
                                -Limits::denorm_min(),
                                Limits::min() / 3,
                                Limits::max(),
                                Limits::lowest(),
                                Limits::epsilon(),
                                Limits::infinity(),
                                -Limits::infinity(),
                                Limits::quiet_NaN(),
                                -Limits::quiet_NaN()};
  // The fixed seed gives the same sequence on each run, so a value that fails once can be
  // reproduced.
  std::mt19937_64 random(20261101);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns cover the whole range of exponents, which random numbers from an
    // interval would not. About one pattern in 2048 has the exponent of a NaN, so roughly 10 of
    // the 20000 values are NaNs.
    values.push_back(std::bit_cast<double>(random()));
  }
  for (double const value : values) {
    expectSameDouble(readAll<double>(valueToStrep(value).view()), value);
  }
}

TEST(TextFormTest, IntegersAndBooleansReadBack) {
  // The smallest value has no positive counterpart in 64 bits, so a reader that first builds the
  // digits as a signed number and then negates them would overflow on it.
  for (std::int64_t const value :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42},
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_EQ(readAll<std::int64_t>(valueToStrep(value).view()), value);
  }
  for (std::uint64_t const value : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_EQ(readAll<std::uint64_t>(valueToStrep(value).view()), value);
  }
  EXPECT_TRUE(readAll<bool>(valueToStrep(true).view()));
  EXPECT_FALSE(readAll<bool>(valueToStrep(false).view()));
}

// Written with a locale whose decimal separator is a comma, where one is installed.
TEST(TextFormTest, NumbersIgnoreTheLocale) {
  // With a null name setlocale reports the current locale and changes nothing. The result is
  // copied because a later call may overwrite the string it points to.
  std::string const previous = std::setlocale(LC_ALL, nullptr);
  char const* chosen = nullptr;
  // The names differ between systems, so several spellings are tried and the first one installed
  // is used. A failed call returns null and leaves the locale as it was.
  for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  // The locale belongs to the whole process and must be put back even when the test is skipped,
  // which returns from the function early. The guard refers to `previous`, which is declared
  // before it and so outlives it.
  struct Restore {
    std::string const& name;
    ~Restore() { std::setlocale(LC_ALL, name.c_str()); }
  } const restore{previous};
  if (chosen == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  EXPECT_EQ(bytesOf(valueToStrep(0.5)), "0.5");
  EXPECT_EQ(readAll<double>("2.25"), 2.25);
}

TEST(TextFormTest, ReadersTakeMoreThanTheWritersGive) {
  // White space before a value is skipped, either kind of quote may enclose a string, and the
  // short escapes \t and \r are read although the writer gives \x09 and \x0d.
  EXPECT_EQ(bytesOf(readAll<String8>("  'name'")), "name");
  EXPECT_EQ(bytesOf(readAll<String8>("\"it's\"")), "it's");
  EXPECT_EQ(bytesOf(readAll<String8>("'\\t\\r\\\"\\xFF'")), "\t\r\"\xff");
  // Leading zeros do not make the number octal: 0042 is 42.
  EXPECT_EQ(readAll<std::int64_t>(" \t+0042"), 42);
  EXPECT_EQ(readAll<std::uint64_t>("+7"), 7u);
  EXPECT_TRUE(readAll<bool>("\n True"));
  EXPECT_EQ(readAll<double>("+.5"), 0.5);
  EXPECT_EQ(readAll<double>("12"), 12.0);
  EXPECT_EQ(readAll<double>("float('1.5')"), 1.5);
  EXPECT_EQ(readAll<double>("float( 'Infinity' )"), std::numeric_limits<double>::infinity());

  // Each reader stops where its value ends and leaves the rest.
  std::size_t consumed = 0;
  // The comma ends the integer after 2 characters. In the double below, the exponent belongs to
  // the number, so 1.5e3 takes 5 characters and leaves the x.
  EXPECT_EQ(readAll<std::int64_t>("12,5", &consumed), 12);
  EXPECT_EQ(consumed, 2u);
  EXPECT_EQ(readAll<double>("1.5e3x", &consumed), 1500.0);
  EXPECT_EQ(consumed, 5u);
  EXPECT_TRUE(readAll<bool>("True}", &consumed));
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(bytesOf(readAll<String8>("'a' 'b'", &consumed)), "a");
  EXPECT_EQ(consumed, 3u);
}

TEST(TextFormTest, ReadersReadNothingPastTheirEnd) {
  // The end cuts each text short of what would make it a value.
  std::string_view const full = "'abc' True 12345";
  // Here the bytes after the end do exist and would complete the value, so the result shows
  // whether a reader obeys the given end. With the end at offset 4, the closing quote stands just
  // outside.
  char const* at = full.data();
  EXPECT_EQ(
      refusal([&] { Kyn::sequenceToValue(at, full.data() + 4, static_cast<String8*>(nullptr)); }),
      "unterminated string '\\'abc'");
  // Offset 5 is the space before True, which the reader skips; the end at 9 cuts off the final e.
  at = full.data() + 5;
  EXPECT_EQ(
      refusal([&] { Kyn::sequenceToValue(at, full.data() + 9, static_cast<bool*>(nullptr)); }),
      "expected True or False but found 'Tru'");
  // The range holds a space and the digits 123. The 4 and 5 that follow must not be added to the
  // number.
  at = full.data() + 10;
  EXPECT_EQ(Kyn::sequenceToValue(at, full.data() + 14, static_cast<std::int64_t*>(nullptr)), 123);
  EXPECT_EQ(at, full.data() + 14);
}

// One rejected input with the exact message it has to give. The token test below uses the same
// struct and puts the token in `reader`.
struct Refusal {
  char const* reader;
  char const* text;
  char const* message;
};

// Picks the reader by name, with double for any name not listed. The values are dropped, since the
// caller looks at the exception alone.
void read(std::string_view reader, std::string_view text) {
  if (reader == "string") {
    readAll<String8>(text);
  } else if (reader == "bool") {
    readAll<bool>(text);
  } else if (reader == "int") {
    readAll<std::int64_t>(text);
  } else if (reader == "uint") {
    readAll<std::uint64_t>(text);
  } else {
    readAll<double>(text);
  }
}

TEST(TextFormTest, MalformedTextIsRefusedWithWhatWasWrong) {
  // Text quoted in a message is escaped like a written string and cut after 16 characters,
  // followed by three dots: the 19 digits of 9223372036854775808 appear as 9223372036854775. The
  // out-of-range integers lie just 1 beyond their limits. The entry %s%n shows that input reaches
  // the message as plain characters and not as a format.
  Refusal const cases[] = {
      {"bool", "", "expected True or False but found the end of the text"},
      {"bool", "true", "expected True or False but found 'true'"},
      {"int", "abc", "expected an integer but found 'abc'"},
      {"int", "-", "expected an integer but found '-'"},
      {"int", "- 1", "expected an integer but found '- 1'"},
      {"int", "9223372036854775808", "integer out of range: '9223372036854775'..."},
      {"int", "-9223372036854775809", "integer out of range: '-922337203685477'..."},
      {"uint", "-1", "expected an unsigned integer but found '-1'"},
      {"uint", "18446744073709551616", "integer out of range: '1844674407370955'..."},
      {"double", "inf", "expected a number but found 'inf'"},
      {"double", "+-1", "expected a number but found '+-1'"},
      {"double", ".", "expected a number but found '.'"},
      {"double", "1e999", "number out of range: '1e999'"},
      {"double", "-1e999", "number out of range: '-1e999'"},
      {"double", "float('x')", "expected a number but found 'x'"},
      {"double", "float('1.5 ')",
       "expected a number inside float('...') but found "
       "'float(\\'1.5 \\')'"},
      {"double", "float('inf'", "expected ')' after float('... but found the end of the text"},
      {"string", "abc", "expected a string in quotes but found 'abc'"},
      {"string", "%s%n", "expected a string in quotes but found '%s%n'"},
      {"string", "'abc", "unterminated string '\\'abc'"},
      {"string", "'abc\\", "unterminated string '\\'abc\\\\'"},
      {"string", "'ab\"", "unterminated string '\\'ab\"'"},
      {"string", "'\\q'",
       "expected an escape of \\\\, \\', \\\", \\n, \\t, \\r or \\xNN but found "
       "'\\\\q\\''"},
      {"string", "'\\x4'", "expected two hex digits after \\x but found '4\\''"},
      {"string", "'\\x", "expected two hex digits after \\x but found the end of the text"},
      {"string", "\x01", "expected a string in quotes but found '\\x01'"},
  };
  for (Refusal const& c : cases) {
    EXPECT_EQ(refusal([&] { read(c.reader, c.text); }), c.message) << c.reader << " of " << c.text;
  }
}

TEST(TextFormTest, RefusalOfAHugeNumberStaysShort) {
  // A million digits and more, 1 << 20 = 1048576, must give the same 16-character excerpt as a
  // short number, so the size of a message does not follow the size of the input.
  std::string const digits(1 << 20, '9');
  std::string const message = refusal([&] { readAll<std::int64_t>(digits); });
  EXPECT_EQ(message, "integer out of range: '9999999999999999'...");
}

TEST(TextFormTest, TokensStandForOptionalWhiteSpaceAndExactCharacters) {
  struct Accepted {
    char const* token;
    char const* text;
    std::size_t consumed;
  };
  // A space in the token matches any run of white space, including none, and all other characters
  // must match exactly. " Value" takes 3 spaces and 5 letters of its text, 8 in all; ", " takes
  // the comma and the 4 white space characters after it, newline included, which makes 5.
  Accepted const accepted[] = {
      {" Value", "   Value(", 8},
      {" (", "(", 1},
      {", ", ",x", 1},
      {", ", ",  \n x", 5},
      {" : ", ":", 1},
      {" : ", " \t: 'a", 4},
      {" ", "", 0},
      {"} ", "}  )", 3},
      {" **", "**", 2},
      {"", "abc", 0},
  };
  for (Accepted const& c : accepted) {
    Exact const exact(c.text);
    char const* at = exact.begin();
    Kyn::needString(at, exact.end(), c.token);
    EXPECT_EQ(static_cast<std::size_t>(at - exact.begin()), c.consumed) << c.token;
  }
  // The message leaves out the white space on both sides: the token's own spaces are not shown,
  // and the blank before Valeu is skipped before the text is quoted.
  Refusal const refused[] = {
      {" (", "x", "expected '(' but found 'x'"},
      {" Value", " Valeu", "expected 'Value' but found 'Valeu'"},
      {", ", "", "expected ',' but found the end of the text"},
      {" 'Shop::PortConfig'", "'Shop::Port'",
       "expected '\\'Shop::PortConfig\\'' but found "
       "'\\'Shop::Port\\''"},
  };
  for (Refusal const& c : refused) {
    EXPECT_EQ(refusal([&] {
                // The copy is made inside the lambda so that it lives for the whole call; the
                // position and the end point into it.
                Exact const exact(c.text);
                char const* at = exact.begin();
                Kyn::needString(at, exact.end(), c.reader);
              }),
              c.message)
        << c.reader;
  }
}

TEST(TextFormTest, PositionsInAStringAdvancePastWhatWasRead) {
  String8 const text(" 'key' : 17, True");
  // Each call moves `at` past what it read, so the calls have to follow the order of the text: the
  // key, the colon, the number, the comma, the boolean.
  String8::IteratorConst at(text, 0);
  String8::IteratorConst const end(text, static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(bytesOf(Kyn::sequenceToValue(at, end, static_cast<String8*>(nullptr))), "key");
  Kyn::needString(at, end, " : ");
  EXPECT_EQ(Kyn::sequenceToValue(at, end, static_cast<std::int64_t*>(nullptr)), 17);
  Kyn::needString(at, end, ", ");
  EXPECT_TRUE(Kyn::sequenceToValue(at, end, static_cast<bool*>(nullptr)));
  EXPECT_EQ(at.position(), end.position());

  // Two positions in different strings enclose no range. This, a negative start and a start after
  // the end are refused with an exception instead of being read.
  String8 const other("5");
  String8::IteratorConst fromOther(other, 0);
  EXPECT_THROW(Kyn::sequenceToValue(fromOther, end, static_cast<bool*>(nullptr)),
               Kyn::RangeException);
  String8::IteratorConst before(text, -1);
  EXPECT_THROW(Kyn::sequenceToValue(before, end, static_cast<bool*>(nullptr)), Kyn::RangeException);
  String8::IteratorConst past(text, 3);
  String8::IteratorConst const early(text, 2);
  EXPECT_THROW(Kyn::sequenceToValue(past, early, static_cast<bool*>(nullptr)), Kyn::RangeException);
}

TEST(TextFormTest, WholeTextLeavesNothingBehind) {
  // White space is accepted before the value but not after it, as the refusal of "5 " shows.
  EXPECT_EQ(Kyn::strepToValue<std::int64_t>(" 5"), 5);
  EXPECT_EQ(bytesOf(Kyn::strepToValue<String8>("'%s'")), "%s");
  EXPECT_EQ(refusal([] { Kyn::strepToValue<std::int64_t>("5 "); }),
            "junk at column 1 deserializing 5 ");
  // The column counts from 0 and is where the value ended: True fills columns 0 to 3, so the junk
  // starts at 4. The rest of the text appears in the message as it is, percent sign included.
  EXPECT_EQ(refusal([] { Kyn::strepToValue<bool>("True%n"); }),
            "junk at column 4 deserializing True%n");
}

TEST(TextFormTest, FieldErrorsNameTheField) {
  // The id 3 is attached to check that it survives when the error is raised again.
  Kyn::RangeException const inner(String8("expected an integer but found 'x'"),
                                  Kyn::Exception::IdBitArray().add(3));
  try {
    // Raises an error with the field's name and a colon before the message. It keeps the ids of
    // the original, whose own message stays unchanged, as the last check shows.
    Kyn::rethrowFromDeserializeAttr(inner, String8("highThreshold"));
    FAIL() << "no error";
  } catch (Kyn::RangeException const& error) {
    EXPECT_EQ(bytesOf(error.message()), "highThreshold: expected an integer but found 'x'");
    EXPECT_TRUE(error.ids().has(3));
    EXPECT_TRUE(error.ids().has(Kyn::RangeException::id));
  }
  EXPECT_EQ(bytesOf(inner.message()), "expected an integer but found 'x'");
}

TEST(TextFormTest, ConversionErrorNamesTheType) {
  // The text includes its quotes. The message therefore shows them escaped, inside the quotes that
  // it puts around the text itself.
  std::string_view const text = "'other'";
  try {
    Kyn::cannotConvert(text.data(), text.data() + text.size(), typeid(PlatformTest::Thing));
    // Reached when the call returns normally, which would otherwise let the test pass without a
    // check.
    FAIL() << "no error";
  } catch (Kyn::RangeException const&) {
    // This handler has to stand first: if the conversion error were derived from the range error,
    // it would be caught here and fail the test, while the reverse order would hide that.
    FAIL() << "a conversion error is no range error";
  } catch (Kyn::ConversionException const& error) {
    EXPECT_EQ(bytesOf(error.message()), "cannot convert '\\'other\\'' to PlatformTest::Thing");
    EXPECT_EQ(bytesOf(error.typeName()), "PlatformTest::Thing");
    EXPECT_TRUE(error.ids().has(Kyn::ConversionException::id));
  }
  String8 const whole("x");
  String8::IteratorConst const from(whole, 0);
  String8::IteratorConst const to(whole, 1);
  // The form that takes positions in a string raises the same kind of error; its message is not
  // compared here.
  EXPECT_THROW(Kyn::cannotConvert(from, to, typeid(int)), Kyn::ConversionException);
}

}  // namespace
