// The library's one static initialiser. It makes every descriptor, records each under its
// qualified name, keeps the attribute handles and makes the last attempt to declare the
// schema. Including the standard streams here sets them up first; their teardown is the
// only thing the library leaves for the process's exit.
#include <OstraVorn/framework/TypeDescriptor.h>
#include <OstraVorn/replication/AttributeHandles.h>
#include <OstraVorn/types/ModelTypes.h>
#include <OstraVorn/types/Registration.h>
#include <OstraVorn/types/Schema.h>

#include <iostream>
#include <type_traits>

namespace Vorn {
namespace {

template <class E>
void keepHandles() {
  std::size_t at = 0;
  auto const keep = [&at](std::string_view name) {
    Kyn::Ptr<Kyn::KynAttr> const found = Kyn::typeOf<E>()->type_Attr()->attr(Kyn::Name(name));
    attributeHandles<E>[at++] = found.ptr();
  };
  keep(Kyn::Entity::msgChannelAdapterName);
  keep(Kyn::Entity::hasAttrLogInterfaceName);
  E::forEachAttribute([&keep]<class A>(A) { keep(A::text); });
}

template <class T>
void load() {
  Kyn::Name const qualifiedName(qualifiedNameOf<T>);
  Kyn::KynType::typeNodeIs(Kyn::typeOf<T>(), qualifiedName);
  if constexpr (std::is_base_of_v<Kyn::Entity, T>) {
    keepHandles<T>();
  }
}

struct Load {
  Load() {
#define VORN_LOAD(kind, space, Type) load<space::Type>();
    VORN_MODEL_TYPES_IN_LOAD_ORDER(VORN_LOAD)
#undef VORN_LOAD
    kynInitVornOstra();
  }
};

Load const loading;

}  // namespace
}  // namespace Vorn
