// What the thread tests do as a host does: join two Peers in memory, write the messages of
// the other end by hand, and name entities in text.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/Out.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace ThreadTest {

// Moves everything pending from one Peer to the other; false when nothing was pending.
inline bool move(Kyn::Peer& from, Kyn::Peer& to) {
  std::span<std::byte const> const pending = from.pending();
  if (pending.empty()) {
    return false;
  }
  std::vector<std::byte> const bytes(pending.begin(), pending.end());
  from.sent(bytes.size());
  to.received(bytes);
  return true;
}

// Moves bytes both ways until the log falls quiet.
inline void settle(Kyn::Peer& a, Kyn::Peer& b) {
  while (move(a, b) || move(b, a)) {
  }
}

// Sync-mode messages for an entity, as the end that publishes it writes them.
inline std::vector<std::byte> syncModes(Kyn::EntityId const& id,
                                        std::initializer_list<std::uint32_t> modes) {
  using Kyn::NboAttrLog::TransactToken;
  Kyn::Ptr<Kyn::NboAttrLog::Out> const out = Kyn::make<Kyn::NboAttrLog::Out>();
  for (std::uint32_t const mode : modes) {
    out->nextHeaderIs(
        Kyn::NboAttrLog::MsgHeader{id, Kyn::NboAttrLog::Demuxer::syncModeId, 0, 1, 0, 0});
    *out << TransactToken::message << mode << TransactToken::end;
  }
  std::span<std::byte const> const bytes = out->pending();
  return {bytes.begin(), bytes.end()};
}

// The id of the entity on the Peer's log, as that end sees it.
inline Kyn::EntityId idOn(Kyn::Peer const& peer, Kyn::Entity const& entity) {
  for (Kyn::Ptr<Kyn::StreamAdapter> const& adapter : peer.demuxer().reactors()) {
    if (adapter->kynNotifierEntity() == &entity) {
      return adapter->entityId();
    }
  }
  ADD_FAILURE() << "the entity has no adapter on the peer";
  return {};
}

// The entity that a text names, or null.
inline Kyn::Ptr<Kyn::PtrInterface> resolve(Kyn::String8 const& text) {
  Kyn::String8::IteratorConst at(text, 0);
  Kyn::String8::IteratorConst const end(text, static_cast<std::int32_t>(text.size()));
  return Kyn::sequenceToValueOfPtr(at, end);
}

}  // namespace ThreadTest
