// How an enumeration's table becomes its functions. Each enumeration declares its
// enumerators once, numbered by position from 0:
//
//   ROW(number, enumerator)
#pragma once

#include <OstraVorn/framework/Exception.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace Kyn {

// The enumerator of a number, or Kyn::RangeException with the bare type name.
template <class E>
E enumInstance(std::uint32_t number, std::span<std::string_view const> names,
               char const* typeName) {
  if (number >= names.size()) {
    throwRangeException(typeName);
  }
  return static_cast<E>(number);
}

// The enumerator of a name, compared byte for byte, or Kyn::RangeException.
template <class E>
E enumInstance(String8 const& name, std::span<std::string_view const> names, char const* typeName) {
  for (std::size_t number = 0; number < names.size(); ++number) {
    if (names[number] == name.view()) {
      return static_cast<E>(number);
    }
  }
  throwRangeException(typeName);
}

// The enumerator's name; a number outside the enumeration is named "Type(number)".
String8 enumString(std::uint32_t number, std::span<std::string_view const> names,
                   char const* typeName);

// Whether a table numbers its enumerators by position from 0.
constexpr bool numberedByPosition(std::initializer_list<std::uint32_t> numbers) {
  std::uint32_t position = 0;
  for (std::uint32_t const number : numbers) {
    if (number != position++) {
      return false;
    }
  }
  return true;
}

}  // namespace Kyn

#define KYN_ENUMERATOR(number, name) name = (number),
#define KYN_ENUMERATOR_NAME(number, name) #name,
#define KYN_ENUMERATOR_NUMBER(number, name) number,

// The enumeration, its names by number, and its three functions:
//   TypeInstance(number) and TypeInstance(name): the enumerator, or Kyn::RangeException
//   with the bare type name; stringValue(value): the name, or "Type(number)".
// Export is the visibility attribute of the functions that the library defines out of line.
#define KYN_ENUMERATION(Type, TABLE, Export)                                                       \
  enum Type : std::uint32_t { TABLE(KYN_ENUMERATOR) };                                             \
  static_assert(::Kyn::numberedByPosition({TABLE(KYN_ENUMERATOR_NUMBER)}),                         \
                "an enumeration's numbers run from 0 in table order without a gap");               \
  inline constexpr std::string_view Type##Names[] = {TABLE(KYN_ENUMERATOR_NAME)};                  \
  Export Type Type##Instance(std::uint32_t number);                                                \
  Export Type Type##Instance(::Kyn::String8 const& name);                                          \
  /* The enumerator of a number, for code that knows the type only as a parameter. */              \
  inline Type kynEnumInstance(Type const*, std::uint32_t number) {                                 \
    return Type##Instance(number);                                                                 \
  }                                                                                                \
  Export ::Kyn::String8 stringValue(Type value);                                                   \
  /* Reads an enumerator's name in single quotes at `at` and leaves `at` after it. */              \
  Export Type sequenceToValue(                                                                     \
      ::Kyn::String8::IteratorConst& at, ::Kyn::String8::IteratorConst const& end,                 \
      Type*); /* NOLINT(bugprone-macro-parentheses): a type, not a value */                        \
  /* The type's descriptor: immortal, never null. */                                               \
  class Type##__Type; /* NOLINT(bugprone-reserved-identifier) */                                   \
  Export ::Kyn::KynType* _fwkType_##Type();                                                        \
  inline ::Kyn::KynType* kynTypeOf(Type const*) { return _fwkType_##Type(); }                      \
  /* The type's generic value, and its text form for it, both from the layers above. */            \
  class Type##_GenericIf_;                                                                         \
  ::Kyn::String8 valueToStrep(Type const& value);                                                  \
  inline constexpr std::span<std::string_view const> enumeratorNames(Type const*) {                \
    return Type##Names;                                                                            \
  }

#define KYN_ENUMERATION_DEFINITIONS(Type)                                                          \
  Type Type##Instance(std::uint32_t number) {                                                      \
    return ::Kyn::enumInstance<Type>(number, Type##Names, #Type);                                  \
  }                                                                                                \
  Type Type##Instance(::Kyn::String8 const& name) {                                                \
    return ::Kyn::enumInstance<Type>(name, Type##Names, #Type);                                    \
  }                                                                                                \
  ::Kyn::String8 stringValue(Type value) { return ::Kyn::enumString(value, Type##Names, #Type); }
