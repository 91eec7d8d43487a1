#include <OstraVorn/platform/runtime/Dir.h>

namespace Kyn {

// The entity base clears the parent of every entity that outlives the directory.
Dir::~Dir() = default;

Ptr<Dir::Entry> Dir::entry(Name const& name) const noexcept { return Ptr<Entry>(entries_[name]); }

Ptr<Dir::Entry> Dir::entryIs(Ptr<Entity> const& entity) {
  if (!entity) {
    throwRangeException("null ValidPtr");
  }
  for (Ptr<Entity const> above(this); above; above = above->parent()) {
    if (above == entity) {
      throwRangeException("a directory cannot hold itself or one above it: " + fullName());
    }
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

}  // namespace Kyn
