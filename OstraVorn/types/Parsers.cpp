// The readers: one for the bounded integers, one for the enumerations and one for all
// records, each led by the type's table, and the whole-text readers of values and of
// references to entities.
#include <OstraVorn/types/TextForm.h>
#include <OstraVorn/types/ValueKinds.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vorn {

namespace {

using Iterator = Kyn::String8::IteratorConst;

// The key that a bounded integer's reader errors carry: the name of its number.
template <BoundedValue B>
constexpr std::string_view numberKeyOf() {
  std::string_view key;
  B::forEachField([&key]<class F>(F) {
    if (!F::isConstant) {
      key = F::text;
    }
  });
  return key;
}

// Whether the text at `at` is an integer: a sign at most and a digit, after white space.
bool holdsInteger(Iterator at, Iterator const& end) {
  Kyn::needString(at, end, " ");
  std::string_view const rest =
      at.string().view().substr(static_cast<std::size_t>(at.position()),
                                static_cast<std::size_t>(end.position() - at.position()));
  std::size_t const first = !rest.empty() && (rest[0] == '-' || rest[0] == '+') ? 1 : 0;
  return first < rest.size() && rest[first] >= '0' && rest[first] <= '9';
}

// The number is checked against the range as read, before it is narrowed to the field. An
// integer that the reader refuses for its width lies outside every range, and says so with
// the type's own message. The key is made only for an error: a static one would be torn
// down at exit, under readers that still run.
template <BoundedValue B>
B boundedFromText(Iterator& at, Iterator const& end) {
  std::int64_t number = 0;
  try {
    number = Kyn::sequenceToValue(at, end, static_cast<std::int64_t*>(nullptr));
  } catch (Kyn::RangeException const& error) {
    if (holdsInteger(at, end)) {
      Kyn::throwRangeException(B::rangeMessage);
    }
    Kyn::rethrowFromDeserializeAttr(error, Kyn::String8(numberKeyOf<B>()));
  }
  return B(number);
}

template <class E, E (*instance)(Kyn::String8 const&)>
E enumeratorFromText(Iterator& at, Iterator const& end) {
  return instance(Kyn::sequenceToValue(at, end, static_cast<Kyn::String8*>(nullptr)));
}

// The type token of a record's text, " 'Vorn::PortConfig'": a blank for optional white
// space, then the quoted qualified name.
template <RecordValue R>
constexpr auto typeTokenOf() {
  constexpr std::string_view name = qualifiedNameOf<R>;
  std::array<char, name.size() + 4> token{};
  token[0] = ' ';
  token[1] = '\'';
  for (std::size_t at = 0; at < name.size(); ++at) {
    token[at + 2] = name[at];
  }
  token[name.size() + 2] = '\'';
  token[name.size() + 3] = '\0';
  return token;
}

template <RecordValue R>
inline constexpr auto typeToken = typeTokenOf<R>();

// Reads the value of the field that the key names into the record; false when no field
// has that name.
template <RecordValue R>
bool fieldFromText(R& record, Kyn::String8 const& key, Iterator& at, Iterator const& end) {
  bool found = false;
  R::forEachField([&]<class F>(F) {
    if (!found && key.view() == F::text) {
      found = true;
      record.*F::field =
          Kyn::deserializeAttr(at, end, static_cast<typename F::Value*>(nullptr), key);
    }
  });
  return found;
}

// The order of the checks is fixed: a text that ends where a field or the closing brace is
// due is refused as a premature end before anything else is looked at.
template <RecordValue R>
R recordFromText(Iterator& at, Iterator const& end) {
  R record;
  Kyn::needString(at, end, " Value");
  Kyn::needString(at, end, " (");
  Kyn::needString(at, end, typeToken<R>.data());
  Kyn::needString(at, end, " ,");
  Kyn::needString(at, end, " **");
  Kyn::needString(at, end, " {");
  for (bool first = true;; first = false) {
    Kyn::needString(at, end, " ");
    if (at.position() >= end.position()) {
      Kyn::throwRangeException("premature end of value type " + Kyn::String8(bareNameOf<R>));
    }
    if (at.string().view()[static_cast<std::size_t>(at.position())] == '}') {
      break;
    }
    if (!first) {
      Kyn::needString(at, end, ", ");
    }
    Kyn::String8 const key = Kyn::sequenceToValue(at, end, static_cast<Kyn::String8*>(nullptr));
    Kyn::needString(at, end, " : ");
    if (!fieldFromText(record, key, at, end)) {
      Kyn::throwRangeException(Kyn::String8(bareNameOf<R>) + " has no such attribute: " + key);
    }
  }
  Kyn::needString(at, end, "} ");
  Kyn::needString(at, end, ") ");
  return record;
}

template <class V>
V valueFromText(Iterator& at, Iterator const& end) {
  if constexpr (RecordValue<V>) {
    return recordFromText<V>(at, end);
  } else {
    return boundedFromText<V>(at, end);
  }
}

}  // namespace

}  // namespace Vorn

// Qualified definitions stand outside the namespace that declares them.
#define VORN_READERS_OF(kind, space, Type) VORN_READERS_OF_##kind(space, Type)
#define VORN_READERS_OF_Value(space, Type)                                                         \
  space::Type::Type(Kyn::String8::IteratorConst& at, Kyn::String8::IteratorConst const& end)       \
      : Type(::Vorn::valueFromText<space::Type>(at, end)) {}                                       \
  space::Type space::sequenceToValue(Kyn::String8::IteratorConst& at,                              \
                                     Kyn::String8::IteratorConst const& end, space::Type*) {       \
    return space::Type(at, end);                                                                   \
  }                                                                                                \
  template space::Type Kyn::strepToValue<space::Type>(Kyn::String8 const&, space::Type*);
#define VORN_READERS_OF_Enumeration(space, Type)                                                   \
  space::Type space::sequenceToValue(Kyn::String8::IteratorConst& at,                              \
                                     Kyn::String8::IteratorConst const& end, space::Type*) {       \
    return ::Vorn::enumeratorFromText<space::Type, &space::Type##Instance>(at, end);               \
  }                                                                                                \
  template space::Type Kyn::strepToValue<space::Type>(Kyn::String8 const&, space::Type*);
#define VORN_READERS_OF_Entity(space, Type)                                                        \
  template Kyn::Ptr<space::Type> Kyn::sequenceToValue<space::Type>(                                \
      Kyn::String8::IteratorConst&, Kyn::String8::IteratorConst const&, Kyn::Ptr<space::Type>*);   \
  template Kyn::Ptr<space::Type> Kyn::strepToValue<Kyn::Ptr<space::Type>>(Kyn::String8 const&,     \
                                                                          Kyn::Ptr<space::Type>*);
VORN_MODEL_TYPES(VORN_READERS_OF)
