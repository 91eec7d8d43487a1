/*
 * Gives generic callers access to the attributes of a wrapped entity by id. A name is first
 * resolved to an id; an operation carrying that id is then checked and, if it is a plain read
 * without a key, answered with a generic value. The entity base's attributes and the log interface
 * flag are handled here, and other names and ids go on to GenericIf.
 */
#include <OstraVorn/framework/Builtin.h>
#include <OstraVorn/framework/GenericIfEntity.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/TextForm.h>

#include <string_view>

namespace Kyn {

namespace {

// The entity base's attribute of that id, with the one for the log interface, or null.
Ptr<KynAttr const> baseAttribute(AttributeId id) {
  for (KynType::AttributeQ::IteratorConst at(&Entity::_fwkType()->attributeQ()); at; at.advance()) {
    if (at.ptr()->id() == id) {
      return Ptr<KynAttr const>(at.ptr());
    }
  }
  return nullptr;
}

// A base attribute other than these two reads as null, just as the parent does for an entity that
// has none.
Ptr<GenericIf> readBase(std::string_view name, Entity& entity, bool readOnly) {
  if (name == "name") {
    Name const held = entity.name();
    return Builtin<Name>::_fwkType()->genericIf(static_cast<void const*>(&held), readOnly);
  }
  if (name == "parent") {
    Ptr<Entity> const parent = entity.parent();
    if (!parent) {
      return nullptr;
    }
    return parent->fwkType()->genericIf(static_cast<PtrInterface*>(parent.ptr()), readOnly);
  }
  return nullptr;
}

}  // namespace

AttributeId GenericIfEntity::attributeId(String8 const& name) const {
  if (name.view() == Entity::hasAttrLogInterfaceName) {
    return Entity::hasAttrLogInterfaceId;
  }
  KynAttr const* const found = Entity::_fwkType()->type_Attr()->attrRaw(name);
  return found != nullptr ? found->id() : GenericIf::attributeId(name);
}

Ptr<GenericIf> GenericIfEntity::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& key,
                                            Ptr<GenericIf> const& value) {
  // This comes before the id lookup, so a modifying operation on a read-only wrapper throws even
  // for an id that GenericIf would handle.
  if (Op::modifies(op.code) && isReadOnly()) {
    throwConstException("attempting to modify a const instance");
  }
  bool const logInterface = op.id == Entity::hasAttrLogInterfaceId;
  Ptr<KynAttr const> const attr = logInterface ? nullptr : baseAttribute(op.id);
  if (!logInterface && !attr) {
    return GenericIf::attributeOp(op, key, value);
  }
  String8 const name = logInterface ? String8(Entity::hasAttrLogInterfaceName) : attr->name();
  if (key) {
    throwBadIndexAttrException(name);
  }
  // A writable wrapper gets this far with a modifying operation, which is refused here: base
  // attributes can only be read on this path.
  if (op.code != Op::read) {
    throwOpNotSupportedException(name, op.code, false);
  }
  Entity* const entity = obj();
  if (entity == nullptr) {
    throwRangeException("no entity behind the wrapper to read " + name);
  }
  if (logInterface) {
    bool const mirrored = entity->kynHasAttrLogInterface();
    return Builtin<bool>::_fwkType()->genericIf(static_cast<void const*>(&mirrored), isReadOnly());
  }
  return readBase(name.view(), *entity, isReadOnly());
}

String8 GenericIfEntity::strRep() const { return valueToStrepOfRawPtr(obj()); }

}  // namespace Kyn
