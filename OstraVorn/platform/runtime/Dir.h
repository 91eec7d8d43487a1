// A directory: an entity that holds other entities by name and is their parent. An entry
// also keeps what the attribute log last reported of its entity, so a host can wait for an
// entity that a peer publishes until it is in sync.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/HashMap.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>

#include <cstdint>
#include <utility>

namespace Kyn {

class Dir : public Entity {
 public:
  class Entry final : public HashMapMemberBase {
   public:
    // The states an entry passes through; the log sets synced once the other end has sent
    // all of the entity and goes on live.
    enum class State : std::uint32_t { none = 0, synced = 3 };

    Entry(String8 name, Ptr<Entity> entity) noexcept
        : name_(std::move(name)), entity_(std::move(entity)) {}
    String8 const& key() const noexcept { return name_; }
    Entity* entity() const noexcept { return entity_.ptr(); }
    std::uint32_t state() const noexcept { return state_; }
    void stateIs(std::uint32_t state) noexcept { state_ = state; }

   private:
    String8 name_;
    Ptr<Entity> entity_;  // the directory owns its entities
    std::uint32_t state_ = static_cast<std::uint32_t>(State::none);
  };

  explicit Dir(Name name) noexcept : Entity(std::move(name)) {}
  ~Dir() override;

  // The entry of that name, or null.
  Ptr<Entry> entry(Name const& name) const noexcept;
  // Enters the entity under its own name, replacing the entry of that name; the directory
  // becomes the entity's parent. A null entity is a RangeException "null ValidPtr", and so
  // is, with its own message and changing nothing, the directory itself or one above it.
  Ptr<Entry> entryIs(Ptr<Entity> const& entity);
  std::uint32_t entries() const noexcept { return entries_.count(); }

 private:
  HashMap<Entry, String8, Ptr<Entity>> entries_;
};

}  // namespace Kyn
