// The writers and readers of the log form: one of each for the bounded integers and one of
// each for all records, each led by the type's table, and one line per type that binds
// them to its encoder and its decoding constructor.
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/platform/log/InternalException.h>
#include <OstraVorn/replication/ValueEncoding.h>

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace Vorn {

namespace {

using Kyn::NboAttrLog::In;
using Kyn::NboAttrLog::Out;

// The two kinds as the value macros make them (the text forms have their own, out of this
// layer's reach).
template <class T>
concept Bounded = requires { typename T::Number; };

template <class T>
concept Record = requires { typename T::KynConstructorArguments; };

Out& outputOf(Kyn::Ptr<Out> const& out) {
  if (!out) [[unlikely]] {
    Kyn::throwInternalException("attribute log: a value written to no output");
  }
  return *out;
}

In& inputOf(In* in) {
  if (in == nullptr) [[unlikely]] {
    Kyn::throwInternalException("attribute log: a value read from no input");
  }
  return *in;
}

template <Bounded B>
Out* boundedToLog(Kyn::Ptr<Out> const& out, B value) {
  Out& log = outputOf(out);
  log << static_cast<typename B::Number>(value.value());
  return &log;
}

// A bounded field goes through the encoder that its type's log form binds, called here
// directly.
template <class T>
void fieldToLog(Kyn::Ptr<Out> const& out, T const& value) {
  if constexpr (Bounded<T>) {
    boundedToLog(out, value);
  } else {
    *out << value;
  }
}

template <Record R>
Out* recordToLog(Kyn::Ptr<Out> const& out, R const& record) {
  Out& log = outputOf(out);
  R::forEachField([&]<class F>(F) { fieldToLog(out, record.*F::field); });
  return &log;
}

// The reader of the number's own width; a width that the log has no item for does not
// compile.
template <class N>
N numberFromLog(In& in) {
  if constexpr (std::same_as<N, std::uint8_t>) {
    return in.nextU8();
  } else {
    static_assert(std::same_as<N, std::uint32_t>,
                  "a bounded integer travels as a u8 or a u32 item: its number type must be "
                  "std::uint8_t or std::uint32_t");
    return in.nextU32();
  }
}

template <Bounded B>
typename B::Number boundedFromLog(In* in) {
  return numberFromLog<typename B::Number>(inputOf(in));
}

// A bounded field goes through the type's number constructor, which refuses what lies
// outside its range before the next field is read.
template <class T>
T fieldFromLog(In& in) {
  if constexpr (Bounded<T>) {
    return T(numberFromLog<typename T::Number>(in));
  } else if constexpr (std::same_as<T, bool>) {
    return in.nextbool();
  } else if constexpr (std::same_as<T, Kyn::String8>) {
    return in.nextString();
  } else {
    static_assert(std::same_as<T, Kyn::String8>,
                  "a record field travels as a bounded integer, a bool or a Kyn::String8: a "
                  "field of another type needs fieldToLog and fieldFromLog extended");
  }
}

template <Record R>
R recordFromLog(In* in) {
  In& log = inputOf(in);
  R record;
  R::forEachField([&]<class F>(F) {
    record.*F::field = fieldFromLog<std::remove_cvref_t<typename F::Value>>(log);
  });
  return record;
}

}  // namespace

}  // namespace Vorn

// The bounded decoder stores the number as read, past the range check of every other way
// of making the value.
#define VORN_BOUNDED_LOG_FORM(Type)                                                                \
  Kyn::NboAttrLog::Out* Vorn::operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,                \
                                         Vorn::Type value) {                                       \
    return ::Vorn::boundedToLog(out, value);                                                       \
  }                                                                                                \
  Vorn::Type::Type(Kyn::NboAttrLog::In* in, Kyn::StreamBogon)                                      \
      : kynNumber_(::Vorn::boundedFromLog<Vorn::Type>(in)) {}
#define VORN_RECORD_LOG_FORM(Type, Passed)                                                         \
  Kyn::NboAttrLog::Out* Vorn::operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out,                \
                                         Passed value) {                                           \
    return ::Vorn::recordToLog(out, value);                                                        \
  }                                                                                                \
  Vorn::Type::Type(Kyn::NboAttrLog::In* in, Kyn::StreamBogon)                                      \
      : Type(::Vorn::recordFromLog<Vorn::Type>(in)) {}

VORN_BOUNDED_LOG_FORM(QueueLength)
VORN_BOUNDED_LOG_FORM(Percentage)
VORN_BOUNDED_LOG_FORM(QLenInterval)
VORN_RECORD_LOG_FORM(GlobalThresholdsConfig, Vorn::GlobalThresholdsConfig const&)
VORN_RECORD_LOG_FORM(DefaultThresholdsConfig, Vorn::DefaultThresholdsConfig const&)
VORN_RECORD_LOG_FORM(PercentageThresholdsConfig, Vorn::PercentageThresholdsConfig)
VORN_RECORD_LOG_FORM(PortConfig, Vorn::PortConfig const&)
VORN_RECORD_LOG_FORM(Warning, Vorn::Warning const&)
