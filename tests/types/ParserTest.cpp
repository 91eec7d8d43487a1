// The readers of the values' texts: round trips of every value type, the freedom a record
// text has (order, blanks, repeats, missing fields), every refusal with its exact message,
// readers that stop where they are told, and texts cut or mangled anywhere, which give a
// value or a range error and never make a reader touch a byte past the end.
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/types/TextForm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "GuardedText.h"

namespace {

using Kyn::String8;
using namespace std::string_view_literals;

// T stands only in the return type, so each caller has to name it. The text is copied into a
// temporary String8 that lives until the read is done.
template <class T>
T parse(std::string_view text) {
  return Kyn::strepToValue<T>(String8(text));
}

// The message of the range error that reading the text raises, or "(read)".
std::string refusal(std::function<void()> const& read) {
  // Only range errors are turned into text. Any other exception escapes and fails the running
  // test, so a reader that throws the wrong type cannot pass as a refusal.
  try {
    read();
  } catch (Kyn::RangeException const& error) {
    // The copy is made while the error still exists and goes by length, so a message holding a
    // zero byte arrives whole; the case with the key a\x00%s needs that.
    return std::string(error.message().view());
  }
  // A text that is wrongly accepted gives this marker, which equals none of the expected messages,
  // and so shows up as a mismatch.
  return "(read)";
}

// Binding the type here gives every instantiation the same signature, so its address fits the read
// pointer of Refusal.
template <class T>
std::string refusalOf(std::string_view text) {
  return refusal([text] { parse<T>(text); });
}

// Every byte value once, so a string field carries all of them.
String8 allBytes() {
  std::string bytes;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    bytes += static_cast<char>(byte);
  }
  return String8(std::string_view(bytes));
}

// Samples of every value type, each written and read back by the caller's visitor.
template <class Visit>
void forEachSample(Visit const& visit) {
  // The visitor is called with ten different types, so it has to be generic. The numbers take both
  // ends of each accepted range: here 2147483648 is the largest, and 2147483649 is refused in the
  // table of bad texts.
  for (std::uint32_t const n : {0u, 1u, 2147483648u}) {
    visit(Vorn::QueueLength(n));
  }
  for (int const n : {0, 55, 100}) {
    visit(Vorn::Percentage(n));
  }
  // Both bounds again: 80 and 10000000 are read, while 79 and 10000001 are refused below.
  for (std::uint32_t const n : {80u, 5000000u, 10000000u}) {
    visit(Vorn::QLenInterval(n));
  }
  visit(Vorn::queueLenUnitSegments);
  visit(Vorn::queueLenUnitBytes);
  visit(Vorn::platformDefault);
  visit(Vorn::enabledByCli);
  visit(Vorn::disabledByCli);

  // Each record is visited first with all its defaults and then with fields changed, so a field
  // that is lost in writing or reading cannot hide behind its default.
  visit(Vorn::PortConfig());
  // Every flag set here is the opposite of its default: valid and disabled start false, mirroring
  // starts true. The two thresholds differ, so swapping them would show.
  Vorn::PortConfig port(allBytes());
  port.highThresholdIs(Vorn::QueueLength(2147483648u));
  port.lowThresholdIs(Vorn::QueueLength(3));
  port.validThresholdIs(true);
  port.mirroringEnabledIs(false);
  port.disabledIs(true);
  visit(port);

  visit(Vorn::GlobalThresholdsConfig());
  Vorn::GlobalThresholdsConfig global;
  global.highThresholdIs(Vorn::QueueLength(100));
  global.lowThresholdIs(Vorn::QueueLength(2147483648u));
  global.validIs(true);
  visit(global);

  visit(Vorn::DefaultThresholdsConfig());
  // The low threshold is left alone here, so this sample mixes changed and default fields.
  Vorn::DefaultThresholdsConfig defaults;
  defaults.defHighThresholdIs(Vorn::QueueLength(9));
  defaults.isActiveIs(true);
  visit(defaults);

  visit(Vorn::PercentageThresholdsConfig());
  Vorn::PercentageThresholdsConfig percentages;
  percentages.percentHighThresholdIs(Vorn::Percentage(100));
  percentages.percentLowThresholdIs(Vorn::Percentage(1));
  visit(percentages);

  visit(Vorn::Warning());
  // Quotes, a backslash, every byte value and percent directives go through the writer's quoting
  // and back. A text used as a format string on the way would come out changed.
  visit(Vorn::Warning(String8("W'\\"), allBytes(), String8("%s%n %d\n")));
}

TEST(ValueParserTest, EveryValueReadsBackFromItsText) {
  // The template lambda gets the sample's own type as V, which is then the type asked of the
  // reader.
  forEachSample([]<class V>(V const& value) {
    String8 const text = Vorn::valueToStrep(value);
    V const read = Kyn::strepToValue<V>(text);
    EXPECT_TRUE(Kyn::sameValue(read, value)) << text.view();
    // Writing the read value again must give the same text, so the check covers the writer's
    // output as well as the equality of the values.
    EXPECT_EQ(Vorn::valueToStrep(read), text);
  });
}

Vorn::PortConfig port(std::string_view name, std::uint32_t high, std::uint32_t low, bool valid,
                      bool mirroring, bool disabled) {
  // The braces matter: with parentheses this line would declare a function taking a String8
  // parameter called name.
  Vorn::PortConfig made{String8(name)};
  made.highThresholdIs(Vorn::QueueLength(high));
  made.lowThresholdIs(Vorn::QueueLength(low));
  made.validThresholdIs(valid);
  made.mirroringEnabledIs(mirroring);
  made.disabledIs(disabled);
  return made;
}

TEST(ValueParserTest, RecordFieldsComeInAnyOrderWithBlanksAndRepeats) {
  struct Case {
    std::string_view text;
    Vorn::PortConfig expected;
  };
  Vorn::PortConfig const defaults;
  // clang-format off
  Case const cases[] = {
      {"Value('Vorn::PortConfig', ** {'disabled': True, 'mirroringEnabled': False, "
       "'validThreshold': True, 'lowThreshold': 4, 'highThreshold': 9, 'name': 'p'})",
       port("p", 9, 4, true, false, true)},
      {"Value('Vorn::PortConfig', ** {'disabled': True})", port("", 0, 0, false, true, true)},
      {"Value('Vorn::PortConfig', ** {})", defaults},
      {"Value('Vorn::PortConfig', ** { \t\r\n })", defaults},
      {"Value('Vorn::PortConfig',**{'name':'a','lowThreshold':1})",
       port("a", 0, 1, false, true, false)},
      {" \n Value ( 'Vorn::PortConfig' , ** { 'name' : 'a' , 'disabled' : True } ) \t ",
       port("a", 0, 0, false, true, true)},
      {"Value('Vorn::PortConfig', ** {'name': 'a', 'highThreshold': 5, 'name': 'b', "
       "'highThreshold': 6})", port("b", 6, 0, false, true, false)},
      {"Value('Vorn::PortConfig', ** {\"name\": \"q\\\"\", 'highThreshold':  +7})",
       port("q\"", 7, 0, false, true, false)},
  };
  // clang-format on
  for (Case const& c : cases) {
    // Fields left out keep their defaults and a repeated key takes its last value: name 'a' then
    // 'b' with highThreshold 5 then 6 gives b and 6. An empty field list therefore equals a
    // default record.
    EXPECT_EQ(parse<Vorn::PortConfig>(c.text), c.expected) << c.text;
  }

  // Read-only fields, which no mutator reaches, are set from the text too.
  EXPECT_EQ(parse<Vorn::Warning>("Value('Vorn::Warning', ** {'message': 'm', 'letterCode': 'L'})"),
            Vorn::Warning(String8("L"), String8(), String8("m")));
  // Number and enumeration readers skip blanks before the value but not after it: "12 " is refused
  // further down as junk at column 2.
  EXPECT_EQ(parse<Vorn::QueueLength>(" \t12"), Vorn::QueueLength(12));
  EXPECT_EQ(parse<Vorn::VornEnabled>(" 'disabledByCli'"), Vorn::disabledByCli);
}

// The texts and messages are views with a length of their own, so a case may hold a zero byte if
// its literal has the sv suffix; without it the view would stop at that byte.
struct Refusal {
  std::string (*read)(std::string_view);
  std::string_view text;
  std::string_view message;
};

// These are the messages for a bare value. Inside a record the same text follows the field's key,
// as in "highThreshold: QueueLength::value < ...", which the cases spell out.
constexpr std::string_view queueLengthRange =
    "QueueLength::value < QueueLength::empty or > QueueLength::max not allowed";
constexpr std::string_view percentageRange = "Percentage::value < 0 or > 100 not allowed";
constexpr std::string_view intervalRange =
    "QLenInterval::value < QLenInterval::min or > QLenInterval::max not allowed";

TEST(ValueParserTest, EveryBadTextIsRefusedWithItsMessage) {
  // Each pointer selects one instantiation of refusalOf, so a row of the table names its reader by
  // a plain variable.
  auto* const queueLength = &refusalOf<Vorn::QueueLength>;
  auto* const percentage = &refusalOf<Vorn::Percentage>;
  auto* const interval = &refusalOf<Vorn::QLenInterval>;
  auto* const unit = &refusalOf<Vorn::QueueLenUnit>;
  auto* const enabled = &refusalOf<Vorn::VornEnabled>;
  auto* const portConfig = &refusalOf<Vorn::PortConfig>;
  auto* const global = &refusalOf<Vorn::GlobalThresholdsConfig>;
  auto* const defaults = &refusalOf<Vorn::DefaultThresholdsConfig>;
  auto* const percentages = &refusalOf<Vorn::PercentageThresholdsConfig>;
  auto* const warning = &refusalOf<Vorn::Warning>;
  // clang-format off
  Refusal const cases[] = {
      // Bounded numbers: the range as read, before any narrowing.
      {percentage, "300", percentageRange},
      {percentage, "101", percentageRange},
      {percentage, "-1", percentageRange},
      {percentage, "356", percentageRange},  // 100 once narrowed to 8 bits
      {queueLength, "2147483649", queueLengthRange},
      {queueLength, "4294967296", queueLengthRange},
      {queueLength, "-1", queueLengthRange},
      {interval, "4294967376", intervalRange},  // 80 once narrowed to 32 bits
      {interval, "79", intervalRange},
      {interval, "10000001", intervalRange},
      {interval, "-80", intervalRange},
      // Too wide for 64 bits: out of range like any other number, never wrapped into it.
      {queueLength, "18446744073709551621", queueLengthRange},  // 5 once wrapped
      {queueLength, "9223372036854775808", queueLengthRange},
      {percentage, " -99999999999999999999", percentageRange},
      {interval, "+18446744073709551696", intervalRange},  // 80 once wrapped
      {queueLength, "x", "value: expected an integer but found 'x'"},
      {queueLength, "", "value: expected an integer but found the end of the text"},
      {queueLength, "12 ", "junk at column 2 deserializing 12 "},
      {queueLength, "12%s%n", "junk at column 2 deserializing 12%s%n"},
      // Enumerations: the bare type name, whatever the spelling.
      {unit, "'QueueLenUnit(7)'", "QueueLenUnit"},
      {unit, "'queuelenunitbytes'", "QueueLenUnit"},
      {enabled, "'EnabledByCli'", "VornEnabled"},
      {enabled, "''", "VornEnabled"},
      {enabled, "enabledByCli", "expected a string in quotes but found 'enabledByCli'"},
      {enabled, "'enabledByCli'x", "junk at column 14 deserializing 'enabledByCli'x"},
      // The record's own messages, for each record.
      {portConfig, "Value('Vorn::PortConfig', ** {", "premature end of value type PortConfig"},
      {portConfig, "Value('Vorn::PortConfig', ** {'disabled': True \n ",
       "premature end of value type PortConfig"},
      {global, "Value('Vorn::GlobalThresholdsConfig', ** {",
       "premature end of value type GlobalThresholdsConfig"},
      {defaults, "Value('Vorn::DefaultThresholdsConfig', ** {'isActive': True",
       "premature end of value type DefaultThresholdsConfig"},
      {percentages, "Value('Vorn::PercentageThresholdsConfig', ** { ",
       "premature end of value type PercentageThresholdsConfig"},
      {warning, "Value('Vorn::Warning', ** {'summary': ''", "premature end of value type Warning"},
      {portConfig, "Value('Vorn::PortConfig', ** {'Name': 'x'})",
       "PortConfig has no such attribute: Name"},
      {portConfig, "Value('Vorn::PortConfig', ** {'a\\x00%s': 1})",
       "PortConfig has no such attribute: a\0%s"sv},
      // The key is looked up before its value is read.
      {portConfig, "Value('Vorn::PortConfig', ** {'nope': (((",
       "PortConfig has no such attribute: nope"},
      {global, "Value('Vorn::GlobalThresholdsConfig', ** {'validThreshold': True})",
       "GlobalThresholdsConfig has no such attribute: validThreshold"},
      {defaults, "Value('Vorn::DefaultThresholdsConfig', ** {'valid': True})",
       "DefaultThresholdsConfig has no such attribute: valid"},
      {percentages, "Value('Vorn::PercentageThresholdsConfig', ** {'isactive': True})",
       "PercentageThresholdsConfig has no such attribute: isactive"},
      {warning, "Value('Vorn::Warning', ** {'': ''})", "Warning has no such attribute: "},
      // A field's errors carry its key.
      {portConfig, "Value('Vorn::PortConfig', ** {'highThreshold': 2147483649})",
       "highThreshold: QueueLength::value < QueueLength::empty or > QueueLength::max not allowed"},
      {percentages, "Value('Vorn::PercentageThresholdsConfig', ** {'percentLowThreshold': 101})",
       "percentLowThreshold: Percentage::value < 0 or > 100 not allowed"},
      {portConfig, "Value('Vorn::PortConfig', ** {'highThreshold': x})",
       "highThreshold: value: expected an integer but found 'x})'"},
      {global, "Value('Vorn::GlobalThresholdsConfig', ** {'lowThreshold': 18446744073709551616})",
       "lowThreshold: QueueLength::value < QueueLength::empty or > QueueLength::max not allowed"},
      {portConfig, "Value('Vorn::PortConfig', ** {'highThreshold': -})",
       "highThreshold: value: expected an integer but found '-})'"},
      {portConfig, "Value('Vorn::PortConfig', ** {'disabled': true})",
       "disabled: expected True or False but found 'true})'"},
      {portConfig, "Value('Vorn::PortConfig', ** {'name': 5})",
       "name: expected a string in quotes but found '5})'"},
      {warning, "Value('Vorn::Warning', ** {'message': 'abc})",
       "message: unterminated string '\\'abc})'"},
      // Tokens.
      {portConfig, "", "expected 'Value' but found the end of the text"},
      {portConfig, "Valu('Vorn::PortConfig', ** {})",
       "expected 'Value' but found 'Valu(\\'Vorn::Port'..."},
      {portConfig, "Value('Vorn::Warning', ** {})",
       "expected '\\'Vorn::PortConfig\\'' but found '\\'Vorn::Warning\\','..."},
      {portConfig, "Value('vorn::PortConfig', ** {})",
       "expected '\\'Vorn::PortConfig\\'' but found '\\'vorn::PortConfi'..."},
      {portConfig, "Value('Vorn::PortConfig', {})", "expected '**' but found '{})'"},
      {portConfig, "Value('Vorn::PortConfig', ** {'disabled': True, })",
       "expected a string in quotes but found '})'"},
      {portConfig, "Value('Vorn::PortConfig', ** {'disabled': True 'valid': False})",
       "expected ',' but found '\\'valid\\': False})'"},
      {portConfig, "Value('Vorn::PortConfig', ** {'name' 'x'})",
       "expected ':' but found '\\'x\\'})'"},
      {portConfig, "Value('Vorn::PortConfig', ** {}", "expected ')' but found the end of the text"},
      {portConfig, "Value('Vorn::PortConfig', ** {} x)", "expected ')' but found 'x)'"},
      // Text after a whole record; blanks after it belong to the record.
      {portConfig, "Value('Vorn::PortConfig', ** {})x%s",
       "junk at column 32 deserializing Value('Vorn::PortConfig', ** {})x%s"},
      {warning, "Value('Vorn::Warning', ** {'summary': '%n'})  !",
       "junk at column 46 deserializing Value('Vorn::Warning', ** {'summary': '%n'})  !"},
  };
  // clang-format on
  for (Refusal const& c : cases) {
    // Columns in the messages count from zero: 'enabledByCli' with its quotes takes columns 0 to
    // 13, so the x after it is junk at column 14. The found part quotes at most 16 characters and
    // adds dots when more follow, with inner quotes escaped: 'valid': False}) is exactly 16 long
    // and appears whole, while longer rests are cut.
    EXPECT_EQ(c.read(c.text), c.message) << c.text;
  }
}

// The two-iterator readers move their first iterator past what they read, so the checks below
// depend on their order: each read starts where the one before it stopped.
TEST(ValueParserTest, SequenceReadersLeaveTheRestAndStopAtTheirEnd) {
  String8 const two(
      "Value('Vorn::Warning', ** {'summary': 'one'}) Value('Vorn::Warning', ** {}) tail");
  String8::IteratorConst at(two, 0);
  String8::IteratorConst const end(two, static_cast<std::int32_t>(two.size()));
  EXPECT_EQ(Vorn::Warning(at, end).summary(), String8("one"));
  // The first record fills offsets 0 to 44, and the blank at 45 is taken with it, which leaves the
  // iterator at 46 on the second record.
  EXPECT_EQ(at.position(), 46);  // the blank after the record is its own
  EXPECT_EQ(Vorn::Warning(at, end), Vorn::Warning());
  // A String8 made from the iterator holds the rest of the text. The blank before tail is gone
  // because the second record consumed it.
  EXPECT_EQ(String8(at), String8("tail"));

  String8 const numbers("12 'queueLenUnitBytes'");
  String8::IteratorConst from(numbers, 0);
  String8::IteratorConst const stop(numbers, static_cast<std::int32_t>(numbers.size()));
  EXPECT_EQ(Vorn::QueueLength(from, stop), Vorn::QueueLength(12));
  // Unlike a record, a number leaves the blank after it alone: the iterator stops at 2, right
  // behind the digits, and the enumeration reader skips that blank itself.
  EXPECT_EQ(from.position(), 2);
  // The null pointer is there for its type alone: nothing else in the call says which enumeration
  // is wanted.
  EXPECT_EQ(Vorn::sequenceToValue(from, stop, static_cast<Vorn::QueueLenUnit*>(nullptr)),
            Vorn::queueLenUnitBytes);

  // The bytes past the given end are never read, though the string holds them.
  String8 const whole("Value('Vorn::Warning', ** {'summary': 'x'})");
  String8::IteratorConst start(whole, 0);
  // The end is set two bytes short, in front of the closing brace and parenthesis. A reader that
  // went by the string's size would find them and succeed instead of reporting a premature end.
  String8::IteratorConst const early(whole, static_cast<std::int32_t>(whole.size()) - 2);
  EXPECT_EQ(refusal([&] { Vorn::Warning(start, early); }), "premature end of value type Warning");
  // A fresh iterator is needed, as the earlier one has moved on. With the end at offset 1 only the
  // digit 1 may be read; a reader that looked further would return 12.
  String8::IteratorConst digits(numbers, 0);
  String8::IteratorConst const afterOne(numbers, 1);
  EXPECT_EQ(Vorn::QueueLength(digits, afterOne), Vorn::QueueLength(1));
}

// An empty carrier for a list of types: passing an object of it lets readAs deduce the whole pack
// from one argument.
template <class... V>
struct Types {};
using ValueTypes =
    Types<Vorn::QueueLength, Vorn::Percentage, Vorn::QLenInterval, Vorn::QueueLenUnit,
          Vorn::VornEnabled, Vorn::PortConfig, Vorn::GlobalThresholdsConfig,
          Vorn::DefaultThresholdsConfig, Vorn::PercentageThresholdsConfig, Vorn::Warning>;

// Reads the text as each of the types: each read gives a value or a range error, and none
// touches a byte past the end.
template <class... V>
void readAs(Types<V...>, String8 const& text) {
  // The unnamed pointer parameter serves to pass T to the lambda, which the fold below calls once
  // for each type, in order.
  auto const read = [&text]<class T>(T*) {
    try {
      // The value is dropped because either outcome is fine. An exception of another kind is not
      // caught and fails the test.
      static_cast<void>(Kyn::strepToValue<T>(text));
    } catch (Kyn::RangeException const&) {
    }
  };
  (read(static_cast<V*>(nullptr)), ...);
}

void readAsEveryType(std::string_view bytes) {
  // The object must outlive all the reads, since its destructor lifts the guard. The text is
  // handed on by reference, so the readers get the guarded block and not a copy with an unguarded
  // end. Without the address sanitizer this still catches unexpected exceptions, but not a stray
  // read.
  VornTest::GuardedText const guarded(bytes);
  readAs(ValueTypes(), guarded.text());
}

std::vector<std::string> sampleTexts() {
  std::vector<std::string> texts;
  // Each text is copied into a std::string because the String8 that the view points into is a
  // temporary, gone when the statement ends.
  forEachSample(
      [&texts](auto const& value) { texts.emplace_back(Vorn::valueToStrep(value).view()); });
  return texts;
}

TEST(ValueParserTest, TextCutAtEveryByteGivesAValueOrARangeError) {
  for (std::string const& text : sampleTexts()) {
    // The bound is inclusive: the first cut gives the empty text and the last one the whole text,
    // so a text of n bytes yields n + 1 reads by every type.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      readAsEveryType(std::string_view(text).substr(0, cut));
    }
  }
}

TEST(ValueParserTest, MangledTextGivesAValueOrARangeError) {
  // The seed is fixed and the numbers are used raw, without library distributions whose results
  // may differ between implementations, so a failing round comes up again on the next run.
  std::mt19937 random(20240611);
  // The sv suffix keeps the zero byte and the \xff behind it in the alphabet; a view made from the
  // bare pointer would end before both.
  constexpr std::string_view alphabet = "'\"\\{}(),:* \t\n0123456789-+xVTFa\0\xff"sv;
  std::vector<std::string> const texts = sampleTexts();
  for (int round = 0; round < 4000; ++round) {
    std::string text = texts[random() % texts.size()];
    // One to three changes are made to each text. The loop stops once an erase has emptied it,
    // because picking a position takes the remainder by its size, which would then be a division
    // by zero.
    for (int change = 1 + static_cast<int>(random() % 3); change > 0 && !text.empty(); --change) {
      std::size_t const at = random() % text.size();
      char const byte = alphabet[random() % alphabet.size()];
      // Four equally likely changes: overwrite a byte, insert one, erase up to eight, or repeat a
      // short stretch in place.
      switch (random() % 4) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
          break;
        case 2:
          // The position is always inside the text, and erase cuts a count that reaches past the
          // end down to what is there.
          text.erase(at, 1 + random() % 8);
          break;
        default:
          // The substr call makes a separate copy of 0 to 15 bytes before the insertion, so the
          // text can safely be inserted into itself; a length of zero leaves it unchanged.
          text.insert(at, text.substr(at, random() % 16));
          break;
      }
    }
    readAsEveryType(text);
  }
}

// The least time of a few reads of the text as a record.
double readSeconds(std::string const& text) {
  // The string is built before the clock starts, so only the reading is timed.
  String8 const string{std::string_view(text)};
  // The start value is larger than any real run, so the first measurement replaces it. Taking the
  // least of three drops runs that were slowed by other work on the machine.
  double least = 1e9;
  for (int run = 0; run < 3; ++run) {
    auto const start = std::chrono::steady_clock::now();
    Vorn::PortConfig const read = Kyn::strepToValue<Vorn::PortConfig>(string);
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    // Every text from repeatedFields sets disabled to True, against its default, so this shows
    // that the record was really read. It runs after the time is taken.
    EXPECT_TRUE(read.disabled());
    least = std::min(least, took.count());
  }
  return least;
}

// The text opens with one field so that each repeat can begin with a comma. Every repeat brings
// blanks, an escape to decode, a number and a flag, so the time covers each kind of token.
std::string repeatedFields(int count) {
  std::string text = "Value('Vorn::PortConfig', ** {'disabled': True";
  for (int field = 0; field < count; ++field) {
    text += ",   \n 'name': 'abcdefgh\\x00',\t'highThreshold': 12345, 'disabled': True";
  }
  // The blanks before the closing brace grow with the count as well, 16000 of them for 2000
  // repeats, so a reader that rescans a long run of blanks would be slow here too.
  return text + std::string(static_cast<std::size_t>(count) * 8, ' ') + "})";
}

TEST(ValueParserTest, ReadingTakesTimeInProportionToTheText) {
  // Both sizes are timed in the same process, so only their ratio counts and not the speed of the
  // machine. The factor of 24 leaves three times the linear ratio for noise and still lies well
  // below 64.
  double const small = readSeconds(repeatedFields(2000));
  double const large = readSeconds(repeatedFields(16000));
  // Eight times the text: a linear reader takes about eight times as long, a quadratic one
  // sixty-four times.
  EXPECT_LT(large, small * 24) << small << " s then " << large << " s";

  // Three fields of 262144 bytes each, none of them printable ASCII, have to come back whole. This
  // part checks the value only and takes no time.
  String8 const huge(std::string(1 << 18, '\xff'));
  Vorn::Warning const big(huge, huge, huge);
  EXPECT_EQ(Kyn::strepToValue<Vorn::Warning>(Vorn::valueToStrep(big)), big);
}

}  // namespace
