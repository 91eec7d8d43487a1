// The text form of the model's values, and the readers of those texts and of references
// to the model's entities.
//
// A value's text is a Python expression that names the value completely:
//
//   bounded integers  the bare number                        5000000
//   enumerations      the enumerator's name in single quotes  'enabledByCli'
//                     (a number outside the enumeration is named 'QueueLenUnit(7)')
//   records           every field in declaration order
//                     Value('Vorn::Warning', ** {'letterCode': 'W1', 'summary': '', 'message': ''})
//
// Strings, flags and numbers inside a value have the runtime's text (framework/TextForm.h). The
// stream operators write the same text, except for the enumerations, whose stream text is
// the bare name without quotes; they write it unformatted, so no width or fill applies.
//
// The readers take what the writers give, and a record's fields in any order, each as often
// as wanted (the last one counts), with the fields not named at their defaults and white
// space anywhere between the tokens of the record. They refuse every other text with
// Kyn::RangeException:
//
//   a number outside the type's range       the type's own range message
//   a name that is no enumerator            the bare type name, "VornEnabled"
//   a record text that ends inside braces   "premature end of value type PortConfig"
//   a key that names no field               "PortConfig has no such attribute: KEY"
//   anything else                           the runtime's reader error; inside a record it
//                                           is prefixed with the field's key, "name: "
//
// Kyn::strepToValue reads a whole text as one value and refuses text left after it with
// "junk at column C deserializing TEXT". Its instances for the ten values and for counted
// pointers to the five entities are part of this library.
#pragma once

#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/model/Export.h>
#include <OstraVorn/types/ModelTypes.h>

#include <iosfwd>

namespace Vorn {

// For every value type X: valueToStrep(X const&), operator<<(std::ostream&, X const&) and,
// for the bounded integers and records, whose reader is their constructor from text,
// sequenceToValue(at, end, X*) for Kyn::strepToValue and the field readers to find.
#define VORN_TEXT_FORM_OF(kind, space, Type) VORN_TEXT_FORM_OF_##kind(space, Type)
#define VORN_TEXT_WRITERS_OF(space, Type)                                                          \
  VORN_EXPORT Kyn::String8 valueToStrep(space::Type const& value);                                 \
  VORN_EXPORT std::ostream& operator<<(std::ostream& stream, space::Type const& value);
#define VORN_TEXT_FORM_OF_Enumeration(space, Type) VORN_TEXT_WRITERS_OF(space, Type)
#define VORN_TEXT_FORM_OF_Value(space, Type)                                                       \
  VORN_TEXT_WRITERS_OF(space, Type)                                                                \
  VORN_EXPORT space::Type sequenceToValue(Kyn::String8::IteratorConst& at,                         \
                                          Kyn::String8::IteratorConst const& end, space::Type*);
#define VORN_TEXT_FORM_OF_Entity(space, Type)
VORN_MODEL_TYPES(VORN_TEXT_FORM_OF)
#undef VORN_TEXT_FORM_OF_Entity
#undef VORN_TEXT_FORM_OF_Value
#undef VORN_TEXT_FORM_OF_Enumeration
#undef VORN_TEXT_WRITERS_OF
#undef VORN_TEXT_FORM_OF

}  // namespace Vorn

// The whole-text readers, made once in this library.
#define VORN_TEXT_READERS_OF(kind, space, Type) VORN_TEXT_READERS_OF_##kind(space, Type)
#define VORN_TEXT_READERS_OF_Value(space, Type)                                                    \
  extern template VORN_EXPORT space::Type Kyn::strepToValue<space::Type>(Kyn::String8 const&,      \
                                                                         space::Type*);
#define VORN_TEXT_READERS_OF_Enumeration(space, Type) VORN_TEXT_READERS_OF_Value(space, Type)
#define VORN_TEXT_READERS_OF_Entity(space, Type)                                                   \
  extern template VORN_EXPORT Kyn::Ptr<space::Type> Kyn::sequenceToValue<space::Type>(             \
      Kyn::String8::IteratorConst&, Kyn::String8::IteratorConst const&, Kyn::Ptr<space::Type>*);   \
  extern template VORN_EXPORT Kyn::Ptr<space::Type> Kyn::strepToValue<Kyn::Ptr<space::Type>>(      \
      Kyn::String8 const&, Kyn::Ptr<space::Type>*);
VORN_MODEL_TYPES(VORN_TEXT_READERS_OF)
#undef VORN_TEXT_READERS_OF_Entity
#undef VORN_TEXT_READERS_OF_Enumeration
#undef VORN_TEXT_READERS_OF_Value
#undef VORN_TEXT_READERS_OF
