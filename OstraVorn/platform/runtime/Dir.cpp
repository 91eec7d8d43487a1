#include <OstraVorn/platform/runtime/Dir.h>

namespace Kyn {

// The entity base clears the parent of every entity that outlives the directory.
Dir::~Dir() = default;

Ptr<Dir::Entry> Dir::entry(Name const& name) const noexcept { return Ptr<Entry>(entries_[name]); }

Ptr<Dir::Entry> Dir::entryIs(Ptr<Entity> const& entity) {
  if (!entity) {
    throwRangeException("null ValidPtr");
  }
  String8 const name = entity->name();
  Ptr<Entry> fresh = make<Entry>(name, entity);
  if (Ptr<Entry> const present = entry(Name(name))) {
    entries_.deleteMember(present);
    if (Entity* const old = present->entity(); old != entity.ptr() && old->parent().ptr() == this) {
      old->parentIs(nullptr);
    }
  }
  entries_.kynInsert(fresh);
  entity->parentIs(Ptr<Entity>(this));
  return fresh;
}

Ptr<Dir::Entry> Dir::entryDel(Name const& name) {
  Ptr<Entry> present = entry(name);
  if (!present) {
    return nullptr;
  }
  entries_.deleteMember(present);
  if (Entity* const entity = present->entity(); entity->parent().ptr() == this) {
    entity->parentIs(nullptr);
  }
  return present;
}

}  // namespace Kyn
