/*
 * Unpacks a generic constructor-argument list into a native one.
 */
#include <OstraVorn/reflection/GenericValues.h>

namespace Vorn::reflection {

GenericIf::List argumentsOf(GenericIf const* arguments) {
  constexpr char const* listClass = "Kyn::GenericIf::List_";
  // A null pointer casts to null too, so one test covers both refusals.
  if (dynamic_cast<GenericIf::List_ const*>(arguments) == nullptr) {
    GenericIf::throwTypeException(listClass);
  }
  return *static_cast<GenericIf::List const*>(
      arguments->voidPtrIs(Kyn::Ptr<Kyn::KynType const>(GenericIf::List::_fwkType())));
}

}  // namespace Vorn::reflection
