// How a value record's field table becomes the record. Each record declares its fields
// once:
//
//   ROW(kind, id, name, Name, type, default)
//
//   Key       read-only, a constructor argument, and the key of a collection of records
//   ReadOnly  read-only and a constructor argument
//   Field     writable: name() and nameIs(v)
//
// A record is made empty or from its constructor arguments in declaration order, is
// copied freely (strings share their data), and equals another when every field does.
#pragma once

#include <OstraVorn/framework/EntityAttributes.h>
#include <OstraVorn/framework/LogDecoding.h>

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Kyn {

enum class FieldKind { key, readOnly, writable };

// Ends a type list that a table spelled with a comma after every entry.
struct End {};

namespace detail {
template <class Wanted, class Given>
inline constexpr bool argumentFits = std::is_constructible_v<Wanted, Given>;
template <>
inline constexpr bool argumentFits<End, End> = true;

template <class Wanted, class Given>
struct ArgumentsFit : std::false_type {};
template <class... Wanted, class... Given>
  requires(sizeof...(Wanted) == sizeof...(Given))
struct ArgumentsFit<TypeList<Wanted...>, TypeList<Given...>>
    : std::bool_constant<(argumentFits<Wanted, Given> && ...)> {};
}  // namespace detail

// Whether a record whose constructor arguments are Wanted can be made from Given.
template <class Wanted, class... Given>
concept ConstructibleFrom =
    sizeof...(Given) > 0 && detail::ArgumentsFit<Wanted, TypeList<Given..., End>>::value;

struct RecordOps {
  // Hands each argument to the constructor field at its position.
  template <class R, class... Args>
  static void construct(R& record, Args&&... args) {
    auto const given = std::forward_as_tuple(std::forward<Args>(args)...);
    std::size_t position = 0;
    R::forEachField([&]<class F>(F) {
      if constexpr (F::isConstructorArgument) {
        assignAt<F>(record, given, position++, std::index_sequence_for<Args...>());
      }
    });
  }

 private:
  template <class F, class R, class Tuple, std::size_t... I>
  static void assignAt(R& record, Tuple const& given, std::size_t position,
                       std::index_sequence<I...>) {
    ((I == position ? assign<F>(record, std::get<I>(given)) : void()), ...);
  }
  template <class F, class R, class Arg>
  static void assign(R& record, Arg&& arg) {
    if constexpr (std::is_constructible_v<typename F::Value, Arg>) {
      record.*F::field = typename F::Value(std::forward<Arg>(arg));
    }
  }
};

}  // namespace Kyn

#define KYN_FIELD_ACCESSORS(kind, ...) KYN_DISPATCH(KYN_FIELD_ACCESSORS, kind, __VA_ARGS__)
#define KYN_FIELD_ACCESSORS_Key(id, name, Name, Type, def)                                         \
  Type const& name() const noexcept { return name##_; }
#define KYN_FIELD_ACCESSORS_ReadOnly(id, name, Name, Type, def)                                    \
  Type const& name() const noexcept { return name##_; }
#define KYN_FIELD_ACCESSORS_Field(id, name, Name, Type, def)                                       \
  Type const& name() const noexcept { return name##_; }                                            \
  void name##Is(Type const& value) { name##_ = value; }

#define KYN_FIELD_STORAGE(kind, id, name, Name, Type, def) Type name##_ = def;

#define KYN_FIELD_KIND_Key key
#define KYN_FIELD_KIND_ReadOnly readOnly
#define KYN_FIELD_KIND_Field writable
#define KYN_FIELD_TRAIT(kind_, id_, name, Name, Type, def)                                         \
  struct Name##Field {                                                                             \
    using Record = KynSelf;                                                                        \
    using Value = Type;                                                                            \
    static constexpr ::Kyn::FieldKind kind = ::Kyn::FieldKind::KYN_FIELD_KIND_##kind_;             \
    static constexpr ::Kyn::AttributeId id = id_;                                                  \
    static constexpr std::string_view text = #name;                                                \
    static constexpr auto field = &KynSelf::name##_;                                               \
    static constexpr bool isConstructorArgument = kind != ::Kyn::FieldKind::writable;              \
  };

#define KYN_FIELD_KEY(kind, ...) KYN_DISPATCH(KYN_FIELD_KEY, kind, __VA_ARGS__)
#define KYN_FIELD_KEY_Key(id, name, Name, Type, def)                                               \
  Type const& kynKey() const noexcept { return name##_; }
#define KYN_FIELD_KEY_ReadOnly(id, name, Name, Type, def)
#define KYN_FIELD_KEY_Field(id, name, Name, Type, def)

#define KYN_CONSTRUCTOR_TYPE(kind, ...) KYN_DISPATCH(KYN_CONSTRUCTOR_TYPE, kind, __VA_ARGS__)
#define KYN_CONSTRUCTOR_TYPE_Key(id, name, Name, Type, def) Type,
#define KYN_CONSTRUCTOR_TYPE_ReadOnly(id, name, Name, Type, def) Type,
#define KYN_CONSTRUCTOR_TYPE_Field(id, name, Name, Type, def)

#define KYN_RECORD(Self, TABLE)                                                                    \
 public:                                                                                           \
  using KynConstructorArguments = ::Kyn::TypeList<TABLE(KYN_CONSTRUCTOR_TYPE)::Kyn::End>;          \
                                                                                                   \
  Self() = default;                                                                                \
  /* From the read-only fields in declaration order; the others keep their defaults. */            \
  template <class... Args>                                                                         \
    requires ::Kyn::ConstructibleFrom<KynConstructorArguments, Args...>                            \
  explicit Self(Args&&... args) {                                                                  \
    ::Kyn::RecordOps::construct(*this, std::forward<Args>(args)...);                               \
  }                                                                                                \
  bool operator==(Self const&) const = default;                                                    \
  /* Reads the text form at `at` and leaves `at` after it. */                                      \
  Self(::Kyn::String8::IteratorConst& at, ::Kyn::String8::IteratorConst const& end);               \
  /* Reads the log form; a bounded field out of range is a Kyn::RangeException. */                 \
  Self(::Kyn::NboAttrLog::In* in, ::Kyn::StreamBogon);                                             \
  KYN_VALUE_COMPANIONS(Self)                                                                       \
  TABLE(KYN_FIELD_ACCESSORS)                                                                       \
  TABLE(KYN_FIELD_KEY)                                                                             \
                                                                                                   \
  KYN_VISITOR(forEachField, TABLE, KYN_FIELD_VISIT)                                                \
                                                                                                   \
 private:                                                                                          \
  using KynSelf = Self;                                                                            \
  friend struct ::Kyn::RecordOps;                                                                  \
  TABLE(KYN_FIELD_STORAGE)                                                                         \
  TABLE(KYN_FIELD_TRAIT)                                                                           \
                                                                                                   \
 public:
