#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <tuple>
#include <utility>

namespace Kyn {

Peer::Peer(String8 peerName, std::uint32_t bufferBytes)
    : out_(make<NboAttrLog::Out>(std::move(peerName), bufferBytes)), in_(make<NboAttrLog::In>()) {
  out_->reverseLogIs(in_);
  demuxer_ = make<NboAttrLog::Demuxer>(out_, in_);
  demuxer_->introducedIs([this](String8 const& type, Name const& name, Bits& bits) -> Ptr<Entity> {
    // Without an adopted entity of that type and name, the type's descriptor makes the copy.
    auto const found = adopted_.find(std::pair(type, String8(name)));
    if (found == adopted_.end()) {
      return nullptr;
    }
    auto const& [entity, adoptedBits] = found->second;
    bits = adoptedBits;
    return entity;
  });
}

Peer::~Peer() {
  // A walk over the process's logs that is under way, here or on another thread, passes
  // over this one from now on.
  demuxer_->end();
  demuxer_->introducedIs(nullptr);
  // Each adapter leaves the log and its output, so that one that someone else still holds
  // writes nothing; the last reference to the others goes with the list, and with it their
  // reactors leave the entities.
  for (Ptr<StreamAdapter> const& adapter : demuxer_->reactors()) {
    adapter->StreamAdapter::doRemountSelf(nullptr);
  }
}

void Peer::checkUsable() const {
  // A log whose framing broke raises its reason again on every use.
  if (in_->broken()) {
    in_->received({});
  }
}

void Peer::publish(Ptr<Entity> const& entity, Bits bits) {
  checkUsable();
  if (!entity) {
    throwRangeException("Peer::publish of a null entity");
  }
  Ptr<Entity::KynNboAttrLogSa> const adapter = entity->kynNboAttrLogSaIs(bits, 1, out_, nullptr);
  if (adapter->hasUnifiedEntityId() && demuxer_->reactor(adapter->entityId()) == adapter) {
    // On this log already, published here or copied from the other end.
    demuxer_->raiseError();
    return;
  }
  adapter->doEntityIdIs(demuxer_->newEntityId(), demuxer_.ptr(), false);
  // The introduction and the flow-out record that owes everything come first, so an error of a
  // writer that the publication runs leaves the entity published; it reaches the caller.
  adapter->kynInstantiateSerialize();
  demuxer_->raiseError();
}

void Peer::adopt(Ptr<Entity> const& entity, Bits bits) {
  checkUsable();
  if (!entity) {
    throwRangeException("Peer::adopt of a null entity");
  }
  // An entity without a descriptor is never introduced, so it is kept under no type at all.
  KynType const* const entityType = entity->fwkType();
  String8 type = entityType == nullptr ? String8() : entityType->qualifiedName();
  adopted_.insert_or_assign(std::pair(std::move(type), String8(entity->name())),
                            std::pair(entity, bits));
  demuxer_->raiseError();
}

Ptr<Entity> Peer::entity(Name const& name) const {
  // An entity of the other end comes before one of this end's own of the same name, and a
  // top-level entity before a child; among equals the lowest id, so that the answer does
  // not depend on the order of the table.
  Ptr<Entity> best;
  std::tuple<bool, bool, EntityId> bestRank;
  for (Ptr<StreamAdapter> const& adapter : demuxer_->reactors()) {
    Entity* const entity = adapter->kynNotifierEntity();
    if (entity == nullptr || entity->name() != name) {
      continue;
    }
    std::tuple<bool, bool, EntityId> const rank(NboAttrLog::Demuxer::ownsId(adapter->entityId()),
                                                static_cast<bool>(entity->parent()),
                                                adapter->entityId());
    if (!best || rank < bestRank) {
      best = Ptr<Entity>(entity);
      bestRank = rank;
    }
  }
  return best;
}

std::span<std::byte const> Peer::pending() {
  checkUsable();
  demuxer_->raiseError();
  demuxer_->flush();
  return out_->pending();
}

void Peer::sent(std::size_t count) {
  checkUsable();
  out_->sent(count);
  demuxer_->raiseError();
}

void Peer::received(std::span<std::byte const> bytes) {
  // A reactor that hears a change may end this Peer; the log then stops here, and nothing
  // of the Peer is touched again.
  Ptr<NboAttrLog::In> const in = in_;
  Ptr<NboAttrLog::Demuxer> const demuxer = demuxer_;
  // Broken framing raises here, and at every later call.
  in->received(bytes);
  // A message that is refused raises; the input has made it current, so the next call
  // skips it and goes on with the bytes after it.
  while (in->nextMessage()) {
    demuxer->deliver();
    if (demuxer->ended()) {
      return;
    }
  }
  demuxer->raiseError();
}

}  // namespace Kyn
