// What the text forms tell apart among the model's values: bounded integers and records,
// both of the Value kind of the type table, and the bare name of a type.
#pragma once

#include <OstraVorn/types/ModelTypes.h>

#include <string_view>

namespace Vorn {

template <class T>
concept BoundedValue = requires {
  typename T::Number;
  T::rangeMessage;
};

template <class T>
concept RecordValue = requires { typename T::KynConstructorArguments; };

// The type's name without its namespaces ("PortConfig"), as the readers' messages give it.
template <class T>
VORN_INTERNAL inline constexpr std::string_view bareNameOf =
    qualifiedNameOf<T>.substr(qualifiedNameOf<T>.rfind(':') + 1);

}  // namespace Vorn
