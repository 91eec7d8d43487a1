// The attribute handles: for every entity type, plain pointers to the descriptors of the
// two framework attributes that every entity carries and of its own attributes, in
// declaration order. The load looks them up by name and never changes them; a handle is
// null where the type's descriptor holds no attribute of that name. A handle holds no
// reference: the attribute belongs to the type's immortal descriptor.
#pragma once

#include <OstraVorn/framework/KynAttr.h>
#include <OstraVorn/model/Export.h>

#include <array>
#include <cstddef>
#include <type_traits>

namespace Vorn {

template <class E>
constexpr std::size_t attributeCount() {
  std::size_t count = 0;
  E::forEachAttribute([&count](auto) { ++count; });
  return count;
}

// The framework's two come first: the message-channel adapter and kynHasAttrLogInterface.
inline constexpr std::size_t frameworkHandles = 2;

// Exported: the adapters' writers, which hosts compile too, read them, so every module must
// find the one array that the load fills.
template <class E>
VORN_EXPORT inline std::array<Kyn::KynAttr*, frameworkHandles + attributeCount<E>()>
    attributeHandles{};

// The handle of one of the entity's own attributes.
template <class A>
Kyn::KynAttr* attributeHandle() {
  std::size_t position = 0;
  std::size_t at = 0;
  A::Entity::forEachAttribute([&]<class B>(B) {
    if constexpr (std::is_same_v<A, B>) {
      position = at;
    }
    ++at;
  });
  return attributeHandles<typename A::Entity>[frameworkHandles + position];
}

// The descriptor of an attribute, found by the attribute-log adapters through its trait.
template <class A>
Kyn::KynAttr* kynAttributeDescriptor(A /*trait*/) {
  return attributeHandle<A>();
}

// The Hardware entities' traits find it from their own namespace.
namespace Hardware {
using Vorn::kynAttributeDescriptor;
}  // namespace Hardware

}  // namespace Vorn
