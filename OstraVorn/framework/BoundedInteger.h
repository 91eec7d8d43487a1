// How a bounded integer's table becomes the value type. Each declares its number and its
// constants once:
//
//   ROW(kind, id, name, Name, type, default)
//
//   Value          the number, writable: name(), nameIs(n)
//   ReadOnlyValue  the number, read-only: name()
//   Constant       a class constant, no storage
//
// A number outside [lowest, highest] is refused where a value is made from it, in the
// number's own type, so a wide number is never narrowed into the range first.
#pragma once

#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/LogDecoding.h>

#include <concepts>
#include <utility>

namespace Kyn {

template <class Self, std::integral I>
constexpr typename Self::Number checkedNumber(I number) {
  if (std::cmp_less(number, Self::lowest) || std::cmp_greater(number, Self::highest)) {
    throwRangeException(Self::rangeMessage);
  }
  return static_cast<typename Self::Number>(number);
}

}  // namespace Kyn

#define KYN_NUMBER_MEMBER(kind, ...) KYN_DISPATCH(KYN_NUMBER_MEMBER, kind, __VA_ARGS__)
#define KYN_NUMBER_MEMBER_Value(id, name, Name, Type, def)                                         \
  using Number = Type;                                                                             \
  static constexpr Type kynDefault = def;                                                          \
  constexpr Type name() const noexcept { return kynNumber_; }                                      \
  template <std::integral I>                                                                       \
    requires(!std::same_as<I, bool>)                                                               \
  void name##Is(I number) {                                                                        \
    kynNumber_ = ::Kyn::checkedNumber<KynSelf>(number);                                            \
  }
#define KYN_NUMBER_MEMBER_ReadOnlyValue(id, name, Name, Type, def)                                 \
  using Number = Type;                                                                             \
  static constexpr Type kynDefault = def;                                                          \
  constexpr Type name() const noexcept { return kynNumber_; }
#define KYN_NUMBER_MEMBER_Constant(id, name, Name, Type, def) static constexpr Type name = def;

#define KYN_NUMBER_TRAIT(kind, ...) KYN_DISPATCH(KYN_NUMBER_TRAIT, kind, __VA_ARGS__)
#define KYN_NUMBER_TRAIT_HEAD(kind_, id_, name, Type)                                              \
  using Value = Type;                                                                              \
  static constexpr ::Kyn::AttributeId id = id_;                                                    \
  static constexpr std::string_view text = #name;                                                  \
  static constexpr bool isConstant = kind_;
#define KYN_NUMBER_TRAIT_Value(id, name, Name, Type, def)                                          \
  struct Name##Field {                                                                             \
    KYN_NUMBER_TRAIT_HEAD(false, id, name, Type)                                                   \
    static constexpr bool isWritable = true;                                                       \
    static constexpr auto field = &KynSelf::kynNumber_;                                            \
  };
#define KYN_NUMBER_TRAIT_ReadOnlyValue(id, name, Name, Type, def)                                  \
  struct Name##Field {                                                                             \
    KYN_NUMBER_TRAIT_HEAD(false, id, name, Type)                                                   \
    static constexpr bool isWritable = false;                                                      \
    static constexpr auto field = &KynSelf::kynNumber_;                                            \
  };
#define KYN_NUMBER_TRAIT_Constant(id, name, Name, Type, def)                                       \
  struct Name##Field {                                                                             \
    KYN_NUMBER_TRAIT_HEAD(true, id, name, Type)                                                    \
    static constexpr Type value = def;                                                             \
  };

#define KYN_BOUNDED_INTEGER(Self, TABLE, lowest_, highest_, message)                               \
 public:                                                                                           \
  TABLE(KYN_NUMBER_MEMBER)                                                                         \
  static constexpr Number lowest = lowest_;                                                        \
  static constexpr Number highest = highest_;                                                      \
  static constexpr char const* rangeMessage = message;                                             \
                                                                                                   \
  constexpr Self() noexcept = default;                                                             \
  /* Reads the text form at `at` and leaves `at` after it. */                                      \
  Self(::Kyn::String8::IteratorConst& at, ::Kyn::String8::IteratorConst const& end);               \
  /* Reads the number from the log form as it comes, unchecked. */                                 \
  Self(::Kyn::NboAttrLog::In* in, ::Kyn::StreamBogon);                                             \
  KYN_VALUE_COMPANIONS(Self)                                                                       \
  /* Refuses a number outside [lowest, highest] with Kyn::RangeException. */                       \
  template <std::integral I>                                                                       \
    requires(!std::same_as<I, bool>)                                                               \
  constexpr Self(I number) /* NOLINT(google-explicit-constructor) */                               \
      : kynNumber_(::Kyn::checkedNumber<Self>(number)) {}                                          \
                                                                                                   \
  KYN_VISITOR(forEachField, TABLE, KYN_FIELD_VISIT)                                                \
                                                                                                   \
 private:                                                                                          \
  using KynSelf = Self;                                                                            \
  Number kynNumber_ = kynDefault;                                                                  \
  TABLE(KYN_NUMBER_TRAIT)                                                                          \
                                                                                                   \
 public:
