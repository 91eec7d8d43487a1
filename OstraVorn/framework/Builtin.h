// The descriptors of the built-in value types. Each is made on first use, never destroyed
// and recorded in the registry under its name:
//
//   bool             "bool"         std::uint8_t   "U8"           std::uint16_t  "U16"
//   std::uint32_t    "U32"          std::uint64_t  "U64"          std::int64_t   "I64"
//   double           "double"       Kyn::String8   "Kyn::String"  Kyn::Name      "Kyn::Name"
//
// These are also the type texts of constructor arguments.
#pragma once

#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/String8.h>

#include <cstdint>

namespace Kyn {

template <class T>
class Builtin {
 public:
  // Immortal, never null.
  static KynType* _fwkType();
};

extern template class Builtin<bool>;
extern template class Builtin<std::uint8_t>;
extern template class Builtin<std::uint16_t>;
extern template class Builtin<std::uint32_t>;
extern template class Builtin<std::uint64_t>;
extern template class Builtin<std::int64_t>;
extern template class Builtin<double>;
extern template class Builtin<String8>;
extern template class Builtin<Name>;

}  // namespace Kyn
