#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/reflection/AttributeOps.h>

namespace Vorn::reflection {

Kyn::Ptr<GenericIf> entityWrapperOf(Kyn::Entity* entity, bool readOnly) {
  if (entity == nullptr) {
    return nullptr;
  }
  return entity->fwkType()->genericIf(static_cast<Kyn::PtrInterface*>(entity), readOnly);
}

}  // namespace Vorn::reflection
