// The writers: one for the bounded integers, one for the enumerations and one for all
// records, each led by the type's table.
#include <OstraVorn/types/TextForm.h>
#include <OstraVorn/types/ValueKinds.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace Vorn {

namespace {

// The number widened without sign, so that no narrow number ever prints negative.
template <BoundedValue B>
Kyn::String8 boundedText(B const& value) {
  return Kyn::valueToStrep(static_cast<unsigned long long>(value.value()));
}

// The quotes are added here alone; the stream operator of an enumeration calls stringValue itself
// and so writes the bare name.
template <class E>
Kyn::String8 enumerationText(E value) {
  return "'" + stringValue(value) + "'";
}

// The branch is chosen at compile time. The qualified call finds only overloads declared ahead of
// this template, which TextForm.h provides for the value types of the model's table.
template <class V>
Kyn::String8 fieldText(V const& value) {
  if constexpr (std::same_as<V, bool> || std::same_as<V, Kyn::String8>) {
    return Kyn::valueToStrep(value);
  } else if constexpr (requires { Vorn::valueToStrep(value); }) {
    return Vorn::valueToStrep(value);
  } else {
    // The condition names V so that it is checked only when this branch is instantiated, where V
    // cannot be bool and the assertion always fails.
    static_assert(std::same_as<V, bool>,
                  "a record field's text is that of a bool, a Kyn::String8 or one of the "
                  "model's values: a field of another type needs fieldText extended");
  }
}

// Value('Vorn::Type', ** {'first': text, 'second': text}) with every field in declaration
// order, written at its default too.
template <RecordValue R>
Kyn::String8 recordText(R const& record) {
  std::string text = "Value('";
  text += qualifiedNameOf<R>;
  text += "', ** {";
  // Empty for the first field and ", " from then on, so no comma leads or trails the list.
  std::string_view separator;
  // The argument is only a tag: its type F carries the key as F::text and the pointer to member as
  // F::field.
  R::forEachField([&]<class F>(F) {
    text += separator;
    separator = ", ";
    text += '\'';
    text += F::text;
    text += "': ";
    text += fieldText(record.*F::field).view();
  });
  text += "})";
  return Kyn::String8(std::string_view(text));
}

template <class V>
Kyn::String8 valueText(V const& value) {
  if constexpr (RecordValue<V>) {
    return recordText(value);
  } else {
    return boundedText(value);
  }
}

// The explicit length lets a zero byte inside the text through.
std::ostream& written(std::ostream& stream, Kyn::String8 const& text) {
  return stream.write(text.charPtr(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

#define VORN_WRITERS_OF(kind, space, Type) VORN_WRITERS_OF_##kind(space, Type)
#define VORN_WRITERS_OF_Value(space, Type)                                                         \
  Kyn::String8 valueToStrep(space::Type const& value) { return valueText(value); }                 \
  std::ostream& operator<<(std::ostream& stream, space::Type const& value) {                       \
    return written(stream, valueText(value));                                                      \
  }
#define VORN_WRITERS_OF_Enumeration(space, Type)                                                   \
  Kyn::String8 valueToStrep(space::Type const& value) { return enumerationText(value); }           \
  std::ostream& operator<<(std::ostream& stream, space::Type const& value) {                       \
    return written(stream, stringValue(value));                                                    \
  }
// Entities get no writers, but the empty macro must exist, since the table's Entity rows expand to
// its name.
#define VORN_WRITERS_OF_Entity(space, Type)
VORN_MODEL_TYPES(VORN_WRITERS_OF)

}  // namespace Vorn
