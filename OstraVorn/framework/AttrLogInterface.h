// What an entity class declares to have an attribute-log adapter of its own; the adapter
// itself is made from the attribute table by AttrLogAdapter.h.
#pragma once

#include <OstraVorn/framework/Entity.h>

namespace Kyn {
template <class E>
class AttrLogAdapter;
template <class E>
class AttrLogFlowOut;
}  // namespace Kyn

// In the entity class, after KYN_ENTITY: the adapter's name and its access to the traits.
#define KYN_ATTR_LOG_INTERFACE(Self)                                                               \
 public:                                                                                           \
  class KynNboAttrLogSa;                                                                           \
  bool kynOwnsNboAttrLogSa(::Kyn::Entity::KynNboAttrLogSa const& adapter) const override;          \
  ::Kyn::Ptr<::Kyn::Entity::KynNboAttrLogSa> kynNewNboAttrLogSa(                                   \
      ::Kyn::PtrInterface::NotifieeConst::Kyn_BitSet bits, unsigned number,                        \
      ::Kyn::Ptr<::Kyn::NboAttrLog::Out> const& out, ::Kyn::PtrInterface* context) override;       \
                                                                                                   \
 private:                                                                                          \
  template <class>                                                                                 \
  friend class ::Kyn::AttrLogAdapter;                                                              \
  template <class>                                                                                 \
  friend class ::Kyn::AttrLogFlowOut;                                                              \
                                                                                                   \
 public:
