// The reflection base of the entity wrappers. A wrapper refers to one live entity, which
// obj() gives, or to none; what the wrapper leaves to this base is answered here:
//
//   154 (kynHasAttrLogInterface)   Op::read gives whether the entity can be mirrored
//   the entity base's attributes   Op::read of "name" gives the entity's name and of
//                                  "parent" the parent's wrapper (null without a parent);
//                                  "kynNboAttrLogSaForMsgChannel" holds no value to read
//
// In this order: a modifying code through a read-only wrapper is the const error, a key
// the bad-index error, another code the op-not-supported error, a wrapper without an
// entity Kyn::RangeException; every other id and name is the unknown-attribute error.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/GenericIf.h>

namespace Kyn {

class GenericIfEntity : public GenericIf {
 public:
  using GenericIf::GenericIf;

  // The entity, or null; no reference is taken.
  virtual Entity* obj() const = 0;

  AttributeId attributeId(String8 const& name) const override;
  Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& key,
                             Ptr<GenericIf> const& value) override;
  // The text of a reference to the entity, None without one.
  String8 strRep() const override;
};

}  // namespace Kyn
