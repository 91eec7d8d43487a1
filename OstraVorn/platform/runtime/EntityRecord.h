// The runtime's record of live entities. Every entity is entered under its serial number
// when its construction starts and leaves when its destruction starts, so a text can name
// an entity by its number and the runtime finds it, or finds that it has ended, without
// ever trusting an address taken from the text.
//
// The record may be used from several threads at once: one lock guards it, held only for a
// few steps. It links entities through the entities themselves, so entering one never
// allocates; its bucket table grows with the number of entities, and when memory for a
// larger table is lacking it keeps the one it has, with longer chains.
#pragma once

#include <OstraVorn/framework/Entity.h>

#include <cstddef>
#include <cstdint>

namespace Kyn {

class EntityRecord {
 public:
  // Gives the entity the next serial number and enters it.
  static void entityIs(Entity& entity) noexcept;
  // Takes the entity out; nothing happens when it is not in the record.
  static void entityDel(Entity& entity) noexcept;

  // The entity of that serial number with one reference taken for the caller, or null: for
  // a number that was never given, for an entity that has ended, for one still being made,
  // and for one whose last reference has gone, even while its last reactors and its
  // destructors hold it again. The test of the count and the new reference are one step, so
  // another thread that drops the last reference meanwhile either ends the entity first or
  // leaves it to the caller.
  static Ptr<Entity> entity(std::uint64_t serial);

  // The number of entities in the record.
  static std::size_t size() noexcept;
};

}  // namespace Kyn
