// One end of an attribute log, as a host uses it. The Peer opens no socket and starts no
// thread: the host moves the bytes.
//
//   Kyn::Peer peer("switch-b");
//   peer.publish(config);                 // introduce it, send all of it, then every change
//   auto bytes = peer.pending();          // write them to the transport...
//   peer.sent(written);                   // ...and say how many have left
//   peer.received(incoming);              // bytes from the other end, cut anywhere
//   auto copy = peer.entity("config");    // an entity that the other end published
//
// Both ends may publish. An entity may be on several Peers. Destroying a Peer releases its
// adapters and leaves the entities usable. An error that a writer raises during a change is
// kept and raised by the Peer's next call; received() raises the error of a refused message,
// keeps the bytes after it and goes on with them at the next call. Broken framing ends the
// Peer: that call and every later one raise; so do received bytes that contradict what the
// Peer read before (an introduction of an id that the other end gave another entity before,
// or a string in pieces begun while another of the entity is unfinished).
//
// One Peer serves one link. When the link drops, make both ends anew: the new Peers send
// every entity whole. A host that keeps its Peer while the other end starts anew gets a Peer
// that follows the new stream as long as the other end gives the same ids to the same
// entities (an entity introduced again drops a string it held in part), and that ends at the
// first message that says otherwise; its copies never hold a value that the other end did
// not set, provided the old link stopped between two messages. It sends nothing of its own
// entities again.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/platform/log/Demuxer.h>
#include <OstraVorn/platform/log/In.h>
#include <OstraVorn/platform/log/Out.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

namespace Kyn {

class Peer {
 public:
  using Bits = PtrInterface::NotifieeConst::Kyn_BitSet;

  explicit Peer(String8 peerName, std::uint32_t bufferBytes = NboAttrLog::Out::defaultBufferBytes);
  ~Peer();
  Peer(Peer const&) = delete;
  Peer& operator=(Peer const&) = delete;

  // Introduces the entity, sends all of it, then every change. A second call for the same
  // entity only replaces its notification bits.
  void publish(Ptr<Entity> const& entity, Bits bits = {});
  // The entity to use when the other end introduces one of its type and name; a second
  // call for the same type and name replaces the first, one of another type stands beside it.
  void adopt(Ptr<Entity> const& entity, Bits bits = {});
  // The entity of that name on this log, published here or by the other end; null if none.
  Ptr<Entity> entity(Name const& name) const;

  // Runs the flush as far as there is room and shows the bytes waiting to leave; valid
  // until the next call.
  std::span<std::byte const> pending();
  void sent(std::size_t count);
  void received(std::span<std::byte const> bytes);

  NboAttrLog::Demuxer& demuxer() const noexcept { return *demuxer_; }
  Ptr<NboAttrLog::Out> const& out() const noexcept { return out_; }

 private:
  // Inline and defined in Peer.cpp, where alone it is called: every use of the Peer checks,
  // and an exported function that another library could replace is never inlined.
  inline void checkUsable() const;

  Ptr<NboAttrLog::Out> out_;
  Ptr<NboAttrLog::In> in_;
  Ptr<NboAttrLog::Demuxer> demuxer_;
  // By qualified type name, then by name.
  std::map<std::pair<String8, String8>, std::pair<Ptr<Entity>, Bits>> adopted_;
};

}  // namespace Kyn
