// The text form of the model's values: the exact texts of every kind of value, the stream
// texts, the overloads a caller can reach, and that a record's text is a Python
// expression that evaluates to the record's fields.
#include <OstraVorn/types/TextForm.h>

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

using Kyn::String8;

std::string text(String8 const& value) { return std::string(value.view()); }

// A record with every field away from its default, strings full of bytes that need
// escapes.
Vorn::PortConfig busyPort() {
  Vorn::PortConfig port(String8("eth'1\\"));
  port.highThresholdIs(Vorn::QueueLength(2147483648u));
  port.lowThresholdIs(Vorn::QueueLength(7));
  port.validThresholdIs(true);
  port.mirroringEnabledIs(false);
  port.disabledIs(true);
  return port;
}

// The text of one field's value as the record writes it: the runtime's for strings and
// flags, the model's for its own types.
template <class V>
std::string fieldText(V const& value) {
  if constexpr (std::same_as<V, bool> || std::same_as<V, String8>) {
    return text(Kyn::valueToStrep(value));
  } else {
    return text(Vorn::valueToStrep(value));
  }
}

// A record's text as a case spells it, up to the closing braces, completed with the fields
// that it does not name, each at its default: those that the table gained after the case
// was written, whose texts are their types' own.
template <class R>
std::string completed(std::string spelled) {
  R::forEachField([&]<class F>(F) {
    if (spelled.find("'" + std::string(F::text) + "': ") == std::string::npos) {
      spelled += ", '" + std::string(F::text) + "': " + fieldText(R().*F::field);
    }
  });
  return spelled + "})";
}

Vorn::Warning busyWarning() {
  return Vorn::Warning(String8("W1"), String8("line\none"),
                       String8(std::string_view("%s\0\x7f\xff\t", 6)));
}

TEST(ValueTextFormTest, ExactTextOfEveryKindOfValue) {
  Vorn::DefaultThresholdsConfig defaults;
  defaults.defHighThresholdIs(Vorn::QueueLength(90));
  defaults.defLowThresholdIs(Vorn::QueueLength(10));
  defaults.isActiveIs(true);
  Vorn::PercentageThresholdsConfig percentages;
  percentages.percentHighThresholdIs(Vorn::Percentage(100));
  percentages.percentLowThresholdIs(Vorn::Percentage(0));

  struct Case {
    String8 written;
    std::string expected;
  };
  using Vorn::DefaultThresholdsConfig;
  using Vorn::GlobalThresholdsConfig;
  using Vorn::PercentageThresholdsConfig;
  using Vorn::PortConfig;
  using Vorn::Warning;
  // clang-format off
  Case const cases[] = {
      {Vorn::valueToStrep(Vorn::QLenInterval()), "5000000"},
      {Vorn::valueToStrep(Vorn::QLenInterval(80)), "80"},
      {Vorn::valueToStrep(Vorn::Percentage(100)), "100"},
      {Vorn::valueToStrep(Vorn::QueueLength()), "0"},
      {Vorn::valueToStrep(Vorn::QueueLength(2147483648u)), "2147483648"},
      {Vorn::valueToStrep(Vorn::queueLenUnitBytes), "'queueLenUnitBytes'"},
      {Vorn::valueToStrep(static_cast<Vorn::QueueLenUnit>(7)), "'QueueLenUnit(7)'"},
      {Vorn::valueToStrep(Vorn::enabledByCli), "'enabledByCli'"},
      {Vorn::valueToStrep(static_cast<Vorn::VornEnabled>(0xffffffffu)), "'VornEnabled(-1)'"},
      {Vorn::valueToStrep(GlobalThresholdsConfig()), completed<GlobalThresholdsConfig>(
       "Value('Vorn::GlobalThresholdsConfig', ** {'highThreshold': 0, 'lowThreshold': 0, "
       "'valid': False")},
      {Vorn::valueToStrep(PortConfig()), completed<PortConfig>(
       "Value('Vorn::PortConfig', ** {'name': '', 'highThreshold': 0, 'lowThreshold': 0, "
       "'validThreshold': False, 'mirroringEnabled': True, 'disabled': False")},
      {Vorn::valueToStrep(busyPort()), completed<PortConfig>(
       "Value('Vorn::PortConfig', ** {'name': 'eth\\'1\\\\', 'highThreshold': 2147483648, "
       "'lowThreshold': 7, 'validThreshold': True, 'mirroringEnabled': False, 'disabled': True")},
      {Vorn::valueToStrep(defaults), completed<DefaultThresholdsConfig>(
       "Value('Vorn::DefaultThresholdsConfig', ** {'defHighThreshold': 90, "
       "'defLowThreshold': 10, 'isActive': True")},
      {Vorn::valueToStrep(percentages), completed<PercentageThresholdsConfig>(
       "Value('Vorn::PercentageThresholdsConfig', ** {'percentHighThreshold': 100, "
       "'percentLowThreshold': 0, 'isActive': False")},
      {Vorn::valueToStrep(Warning()), completed<Warning>(
       "Value('Vorn::Warning', ** {'letterCode': '', 'summary': '', 'message': ''")},
      {Vorn::valueToStrep(busyWarning()), completed<Warning>(
       "Value('Vorn::Warning', ** {'letterCode': 'W1', 'summary': 'line\\none', "
       "'message': '%s\\x00\\x7f\\xff\\x09'")},
  };
  // clang-format on
  for (Case const& c : cases) {
    EXPECT_EQ(text(c.written), c.expected);
  }
}

template <class V>
std::string streamed(V const& value) {
  std::ostringstream stream;
  stream << std::setw(80) << std::setfill('*') << std::left << value;
  return stream.str();
}

TEST(ValueTextFormTest, StreamWritesTheTextUnformattedAndEnumeratorsBare) {
  EXPECT_EQ(streamed(Vorn::enabledByCli), "enabledByCli");
  EXPECT_EQ(streamed(Vorn::queueLenUnitSegments), "queueLenUnitSegments");
  EXPECT_EQ(streamed(static_cast<Vorn::QueueLenUnit>(7)), "QueueLenUnit(7)");
  EXPECT_EQ(streamed(Vorn::Percentage(5)), "5");
  EXPECT_EQ(streamed(Vorn::QLenInterval()), "5000000");
  EXPECT_EQ(streamed(Vorn::QueueLength(12)), "12");
  EXPECT_EQ(streamed(busyPort()), text(Vorn::valueToStrep(busyPort())));
  EXPECT_EQ(streamed(Vorn::GlobalThresholdsConfig()),
            text(Vorn::valueToStrep(Vorn::GlobalThresholdsConfig())));
  EXPECT_EQ(streamed(Vorn::DefaultThresholdsConfig()),
            text(Vorn::valueToStrep(Vorn::DefaultThresholdsConfig())));
  EXPECT_EQ(streamed(Vorn::PercentageThresholdsConfig()),
            text(Vorn::valueToStrep(Vorn::PercentageThresholdsConfig())));
  // Every byte of a message reaches the stream, a NUL included.
  EXPECT_EQ(streamed(busyWarning()), text(Vorn::valueToStrep(busyWarning())));

  std::ostringstream chained;
  chained << Vorn::QueueLength(1) << ',' << Vorn::disabledByCli << ',' << Vorn::Percentage(2);
  EXPECT_EQ(chained.str(), "1,disabledByCli,2");
}

// A literal, a flag or a plain number is none of the model's values.
template <class T>
concept Writable = requires(T value) { Vorn::valueToStrep(value); };
static_assert(!Writable<char const*>);
static_assert(!Writable<bool>);
static_assert(!Writable<int>);
static_assert(!Writable<String8>);
static_assert(Writable<Vorn::QueueLength> && Writable<Vorn::VornEnabled> &&
              Writable<Vorn::Warning>);

// The fields that Python sees when it evaluates the text, one line per value: strings as
// the hex of their bytes, so that the comparison does not depend on Python's own escapes.
constexpr char const* pythonReader = R"(
import sys

def Value(type_name, /, **fields):
    return (type_name, fields)

def show(value):
    if isinstance(value, bool):
        return repr(value)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return 'x' + value.encode('latin-1').hex()
    name, fields = value
    return name + '{' + ','.join(k + '=' + show(v) for k, v in fields.items()) + '}'

for line in open(sys.argv[1], encoding='latin-1'):
    print(show(eval(line.rstrip('\n'), {'Value': Value, '__builtins__': {}})))
)";

std::string run(std::string const& command) {
  std::string output;
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  while (std::size_t const got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

// What the reader prints for a record, made from the record's own fields rather than from
// its text.
template <class R>
std::string shown(std::string_view typeName, R const& record) {
  std::string line = std::string(typeName) + "{";
  char const* separator = "";
  R::forEachField([&]<class F>(F) {
    auto const& value = record.*F::field;
    line += separator + std::string(F::text) + "=";
    separator = ",";
    if constexpr (std::same_as<std::remove_cvref_t<decltype(value)>, bool>) {
      line += value ? "True" : "False";
    } else if constexpr (std::same_as<std::remove_cvref_t<decltype(value)>, String8>) {
      line += 'x';
      for (char const c : value.view()) {
        static char const digits[] = "0123456789abcdef";
        line += digits[static_cast<unsigned char>(c) >> 4];
        line += digits[static_cast<unsigned char>(c) & 15];
      }
    } else {
      line += std::to_string(value.value());
    }
  });
  return line + "}\n";
}

TEST(ValueTextFormTest, RecordTextIsAPythonExpressionOfItsFields) {
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  std::vector<String8> const texts = {
      Vorn::valueToStrep(busyPort()),
      Vorn::valueToStrep(busyWarning()),
      Vorn::valueToStrep(Vorn::PercentageThresholdsConfig()),
      Vorn::valueToStrep(Vorn::QLenInterval()),
      Vorn::valueToStrep(Vorn::enabledByCli),
  };
  std::string const stem = testing::TempDir() + "/text_form_" + std::to_string(getpid());
  std::string const script = stem + "_reader.py";
  std::string const input = stem + "_texts.txt";
  std::ofstream(script) << pythonReader;
  {
    std::ofstream out(input, std::ios::binary);
    for (String8 const& written : texts) {
      out.write(written.charPtr(), written.size()) << '\n';
    }
  }
  EXPECT_EQ(run("python3 " + script + " " + input + " 2>&1"),
            shown("Vorn::PortConfig", busyPort()) + shown("Vorn::Warning", busyWarning()) +
                shown("Vorn::PercentageThresholdsConfig", Vorn::PercentageThresholdsConfig()) +
                "5000000\n"
                "x656e61626c65644279436c69\n");
  std::remove(script.c_str());
  std::remove(input.c_str());
}

}  // namespace
