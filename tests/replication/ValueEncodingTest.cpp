// The log form of the value types: the items each encoder writes, byte for byte; every type
// through real bytes and back; the range tests of the record decoders, which stop at the
// first bad field; the bounded decoders, which take any number; encoders that allocate
// nothing; and the routing and interface types' parts of the log form.
#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/StreamBogon.h>
#include <OstraVorn/platform/types/EthSpeed.h>
#include <OstraVorn/platform/types/VrfName.h>
#include <OstraVorn/replication/ValueEncoding.h>

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <tests/log/Allocations.h>
#include <tests/log/LogBytes.h>
#include <tests/replication/Fixture.h>
#include <tuple>

namespace {

using Kyn::InternalException;
using Kyn::RangeException;
using Kyn::StreamBogon;
using Kyn::String8;
using Kyn::NboAttrLog::In;
using Kyn::NboAttrLog::Out;
using LogTest::Token;
using ReplTest::writeField;
using namespace Vorn;

constexpr char const* queueLengthMessage =
    "QueueLength::value < QueueLength::empty or > QueueLength::max not allowed";
constexpr char const* percentageMessage = "Percentage::value < 0 or > 100 not allowed";

// One whole message whose payload `write` fills.
Kyn::Ptr<Out> messageOf(std::function<void(Kyn::Ptr<Out> const&)> const& write) {
  auto out = Kyn::make<Out>();
  out->nextHeaderIs(LogTest::header(7, 258));
  *out << Token::message;
  write(out);
  *out << Token::end;
  return out;
}

std::string payloadHexOf(Out const& out) {
  std::span<std::byte const> const frame = out.pending();
  return LogTest::hexOf(frame.subspan(Kyn::NboAttrLog::Wire::payloadOffset,
                                      frame.size() - Kyn::NboAttrLog::Wire::framingBytes));
}

// An input that holds the output's message as its current one.
Kyn::Ptr<In> receivedFrom(Out const& out) {
  auto in = Kyn::make<In>();
  in->received(out.pending());
  EXPECT_TRUE(in->nextMessage());
  return in;
}

QueueLength qlen(std::uint32_t n) { return QueueLength(n); }

PortConfig portConfig(String8 const& name, std::uint32_t high, std::uint32_t low, bool valid,
                      bool mirroring, bool disabled) {
  PortConfig config(name);
  config.highThresholdIs(qlen(high));
  config.lowThresholdIs(qlen(low));
  config.validThresholdIs(valid);
  config.mirroringEnabledIs(mirroring);
  config.disabledIs(disabled);
  return config;
}

GlobalThresholdsConfig globalThresholds(std::uint32_t high, std::uint32_t low, bool valid) {
  GlobalThresholdsConfig config;
  config.highThresholdIs(qlen(high));
  config.lowThresholdIs(qlen(low));
  config.validIs(valid);
  return config;
}

DefaultThresholdsConfig defaultThresholds(std::uint32_t high, std::uint32_t low, bool active) {
  DefaultThresholdsConfig config;
  config.defHighThresholdIs(qlen(high));
  config.defLowThresholdIs(qlen(low));
  config.isActiveIs(active);
  return config;
}

PercentageThresholdsConfig percentThresholds(std::uint8_t high, std::uint8_t low, bool active) {
  PercentageThresholdsConfig config;
  config.percentHighThresholdIs(Percentage(high));
  config.percentLowThresholdIs(Percentage(low));
  config.isActiveIs(active);
  return config;
}

using Kyn::sameValue;

template <class T>
void expectDecoded(In* in, T const& expected) {
  std::uint32_t const at = in->position();
  EXPECT_TRUE(sameValue(T(in, StreamBogon{}), expected)) << "at payload byte " << at;
}

// The payload of every field of the record written alone, one after the other in table
// order: a string or bool field as its item, a field of a bounded type through that type's
// encoder.
template <class R>
std::string fieldsHexOf(R const& record) {
  std::string hex;
  R::forEachField([&]<class F>(F) {
    auto const alone = messageOf([&](Kyn::Ptr<Out> const& o) { writeField(o, record.*F::field); });
    hex += (hex.empty() ? "" : " ") + payloadHexOf(*alone);
  });
  return hex;
}

// The fields that the table had when this was written, byte for byte, and every field
// after them as its own log form.
TEST(ValueEncodingTest, PortConfigWritesItsFieldsInOrderAndReadsBack) {
  PortConfig const config = portConfig("et1", 10, 5, true, true, false);
  auto const out = messageOf([&](Kyn::Ptr<Out> const& o) { EXPECT_EQ(o << config, o.ptr()); });
  std::string const written = payloadHexOf(*out);
  EXPECT_TRUE(written.starts_with(
      "07 00 00 00 03 65 74 31 04 00 00 00 0a 04 00 00 00 05 01 01 01 01 01 00"))
      << written;
  EXPECT_EQ(written, fieldsHexOf(config));

  auto const in = receivedFrom(*out);
  EXPECT_TRUE(PortConfig(in.ptr(), StreamBogon{}) == config);
  EXPECT_EQ(in->remaining(), 0u);
}

// The payload of the record's fields after the one named `last`, each at its default: the
// fields that a table gained after a case spelled the bytes of the others.
template <class R>
std::string laterFieldsHex(std::string_view last) {
  std::string hex;
  bool after = false;
  R::forEachField([&]<class F>(F) {
    if (after) {
      auto const alone = messageOf([](Kyn::Ptr<Out> const& o) { writeField(o, R().*F::field); });
      hex += " " + payloadHexOf(*alone);
    }
    after = after || F::text == last;
  });
  return hex;
}

TEST(ValueEncodingTest, EachEncoderWritesItsItemsAndReturnsItsOutput) {
  struct Case {
    char const* what;
    std::function<Out*(Kyn::Ptr<Out> const&)> write;
    std::string bytes;
  };
  Case const cases[] = {
      {"QueueLength", [](auto const& o) { return o << qlen(2147483648u); }, "04 80 00 00 00"},
      {"Percentage", [](auto const& o) { return o << Percentage(100); }, "02 64"},
      {"QLenInterval", [](auto const& o) { return o << QLenInterval(); }, "04 00 4c 4b 40"},
      {"GlobalThresholdsConfig", [](auto const& o) { return o << globalThresholds(7, 3, true); },
       "04 00 00 00 07 04 00 00 00 03 01 01" + laterFieldsHex<GlobalThresholdsConfig>("valid")},
      {"DefaultThresholdsConfig", [](auto const& o) { return o << defaultThresholds(1, 0, false); },
       "04 00 00 00 01 04 00 00 00 00 01 00" + laterFieldsHex<DefaultThresholdsConfig>("isActive")},
      {"PercentageThresholdsConfig",
       [](auto const& o) { return o << percentThresholds(90, 10, true); },
       "02 5a 02 0a 01 01" + laterFieldsHex<PercentageThresholdsConfig>("isActive")},
      {"Warning", [](auto const& o) { return o << Warning("W", "", "ab"); },
       "07 00 00 00 01 57 07 00 00 00 00 07 00 00 00 02 61 62" +
           laterFieldsHex<Warning>("message")},
      {"VrfName", [](auto const& o) { return o << L3::VrfName("red"); }, "07 00 00 00 03 72 65 64"},
  };
  for (Case const& c : cases) {
    Out* returned = nullptr;
    auto const out = messageOf([&](Kyn::Ptr<Out> const& o) { returned = c.write(o); });
    EXPECT_EQ(returned, out.ptr()) << c.what;
    EXPECT_EQ(payloadHexOf(*out), c.bytes) << c.what;
  }
}

// All of them in one message, read back in order: each decoder reads exactly what its
// encoder wrote.
TEST(ValueEncodingTest, EveryTypeGoesThroughBytesAndBack) {
  String8 const withNul(std::string_view("e\0t", 3));
  String8 const longText(std::string(70000, 'x'));
  auto const values =
      std::make_tuple(qlen(0), qlen(2147483648u), Percentage(0), Percentage(100), QLenInterval(80),
                      QLenInterval(10000000), globalThresholds(2147483648u, 0, false),
                      globalThresholds(1, 2147483648u, true),
                      defaultThresholds(2147483648u, 2147483648u, true), DefaultThresholdsConfig(),
                      percentThresholds(100, 100, false), percentThresholds(0, 100, true),
                      PortConfig(), portConfig(withNul, 2147483648u, 0, true, false, true),
                      Warning(), Warning("W12", longText, withNul));

  auto const out = messageOf([&](Kyn::Ptr<Out> const& o) {
    std::apply([&](auto const&... value) { ((o << value), ...); }, values);
  });
  auto const in = receivedFrom(*out);
  std::apply([&](auto const&... value) { (expectDecoded(in.ptr(), value), ...); }, values);
  EXPECT_EQ(in->remaining(), 0u);
}

// The limits are inclusive; the first field out of range ends the decoding where it stands,
// and the read position shows that nothing after it was read.
TEST(ValueEncodingTest, RecordDecoderStopsAtTheFirstFieldOutOfRange) {
  struct Case {
    char const* what;
    std::function<void(Out&)> items;
    std::function<void(In*)> decode;
    char const* message;
    std::uint32_t readBytes;
  };
  auto const global = [](In* in) { static_cast<void>(GlobalThresholdsConfig(in, StreamBogon{})); };
  auto const port = [](In* in) { static_cast<void>(PortConfig(in, StreamBogon{})); };
  Case const cases[] = {
      {"global, high threshold",
       [](Out& o) { o << std::uint32_t{2147483649u} << std::uint32_t{0} << false; }, global,
       queueLengthMessage, 5},
      {"global, low threshold",
       [](Out& o) { o << std::uint32_t{2147483648u} << std::uint32_t{0xffffffff} << false; },
       global, queueLengthMessage, 10},
      {"default, low threshold",
       [](Out& o) { o << std::uint32_t{0} << std::uint32_t{2147483649u} << true; },
       [](In* in) { static_cast<void>(DefaultThresholdsConfig(in, StreamBogon{})); },
       queueLengthMessage, 10},
      {"percentages, low", [](Out& o) { o << std::uint8_t{100} << std::uint8_t{101} << true; },
       [](In* in) { static_cast<void>(PercentageThresholdsConfig(in, StreamBogon{})); },
       percentageMessage, 4},
      {"port, high threshold",
       [](Out& o) {
         o << String8("et1") << std::uint32_t{2147483649u} << std::uint32_t{0} << true << true
           << true;
       },
       port, queueLengthMessage, 13},
      {"port, low threshold",
       [](Out& o) {
         o << String8("et1") << std::uint32_t{10} << std::uint32_t{4000000000u} << true << true
           << true;
       },
       port, queueLengthMessage, 18},
  };
  for (Case const& c : cases) {
    auto const out = messageOf([&](Kyn::Ptr<Out> const& o) { c.items(*o); });
    auto const in = receivedFrom(*out);
    try {
      c.decode(in.ptr());
      ADD_FAILURE() << c.what << ": decoded";
    } catch (RangeException const& error) {
      EXPECT_STREQ(error.what(), c.message) << c.what;
    }
    EXPECT_EQ(in->position(), c.readBytes) << c.what;
  }
}

TEST(ValueEncodingTest, BoundedDecodersTakeAnyNumber) {
  auto const out = messageOf([](Kyn::Ptr<Out> const& o) {
    *o << std::uint32_t{0xffffffff} << std::uint32_t{2147483649u} << std::uint8_t{255}
       << std::uint32_t{0} << std::uint32_t{0xffffffff};
  });
  auto const in = receivedFrom(*out);
  EXPECT_EQ(QueueLength(in.ptr(), StreamBogon{}).value(), 0xffffffffu);
  EXPECT_EQ(QueueLength(in.ptr(), StreamBogon{}).value(), 2147483649u);
  EXPECT_EQ(Percentage(in.ptr(), StreamBogon{}).value(), 255);
  EXPECT_EQ(QLenInterval(in.ptr(), StreamBogon{}).value(), 0u);
  EXPECT_EQ(QLenInterval(in.ptr(), StreamBogon{}).value(), 0xffffffffu);
}

// The log's own refusals reach the caller unchanged, and a missing output or input is an
// internal error rather than a crash.
TEST(ValueEncodingTest, LogErrorsAndMissingEndsAreInternalErrors) {
  auto const out = messageOf(
      [](Kyn::Ptr<Out> const& o) { *o << std::uint32_t{5} << String8("W") << String8("summary"); });
  auto const in = receivedFrom(*out);
  EXPECT_THROW(Percentage(in.ptr(), StreamBogon{}), InternalException);  // a u32 item
  in->positionIs(5);
  EXPECT_THROW(Warning(in.ptr(), StreamBogon{}), InternalException);  // one string short

  Kyn::Ptr<Out> const none;
  EXPECT_THROW(none << qlen(1), InternalException);
  EXPECT_THROW(none << PortConfig(), InternalException);
  EXPECT_THROW(none << L3::VrfName("red"), InternalException);
  EXPECT_THROW(QueueLength(nullptr, StreamBogon{}), InternalException);
  EXPECT_THROW(Warning(nullptr, StreamBogon{}), InternalException);
}

TEST(ValueEncodingTest, EncodersAllocateNothing) {
  PortConfig const port = portConfig("et1", 10, 5, true, true, false);
  Warning const warning("W12", "summary", "message");
  GlobalThresholdsConfig const global = globalThresholds(7, 3, true);
  DefaultThresholdsConfig const defaults = defaultThresholds(7, 3, true);
  PercentageThresholdsConfig const percents = percentThresholds(90, 10, true);
  L3::VrfName const vrf("red");
  auto const out = Kyn::make<Out>();
  auto const header = LogTest::header(7, 258);

  LogTest::Allocations const counted = LogTest::allocationsOf([&] {
    out->nextHeaderIs(header);
    *out << Token::message;
    out << qlen(1);
    out << Percentage(2);
    out << QLenInterval(80);
    out << global;
    out << defaults;
    out << percents;
    out << port;
    out << warning;
    out << vrf;
    *out << Token::end;
  });
  EXPECT_EQ(counted.count, 0);
  EXPECT_FALSE(out->pending().empty());
}

TEST(EthSpeedTest, EveryEnumeratorAndNoOtherNumber) {
  for (std::uint32_t n = 0; n <= Interface::ethSpeed400Gbps; ++n) {
    EXPECT_EQ(static_cast<std::uint32_t>(Interface::EthSpeedInstance(n)), n);
  }
  for (std::uint32_t const n : {11u, 0x80000000u, 0xffffffffu}) {
    try {
      static_cast<void>(Interface::EthSpeedInstance(n));
      ADD_FAILURE() << n << " accepted";
    } catch (RangeException const& error) {
      EXPECT_STREQ(error.what(), "EthSpeed");
    }
  }
  // The key of a speed travels as an int item and is read back as a u32.
  auto const out = messageOf(
      [](Kyn::Ptr<Out> const& o) { *o << static_cast<std::int32_t>(Interface::ethSpeed100Gbps); });
  EXPECT_EQ(Interface::EthSpeedInstance(receivedFrom(*out)->nextU32()), Interface::ethSpeed100Gbps);
}

}  // namespace
