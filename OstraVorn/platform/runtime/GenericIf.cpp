#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>

namespace Kyn {

GenericIf::~GenericIf() = default;

GenericIf::List_::~List_() = default;

namespace {
KynType* makeListType() {
  Ptr<KynType> type = make<KynType>(Name("List"), nullptr, nullptr, KynType::KynTypeFlags());
  type->isValueIs(true);
  type->sizeIs(sizeof(GenericIf::List));
  type->referencesLeak();
  return type.ptr();
}
}  // namespace

KynType* GenericIf::List::_fwkType() {
  static KynType* const type = makeListType();
  return type;
}

}  // namespace Kyn
