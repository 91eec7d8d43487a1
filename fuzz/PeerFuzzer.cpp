// Bytes from the other end of an attribute log, as Kyn::Peer::received takes them. The Peer
// either only receives or first publishes one entity of each type, so that the bytes also
// write to entities of this end; it may adopt entities named like those the seeds
// introduce, and make changes of its own between the cuts.
//
//   byte 0     bit 0: publish first; bit 1: adopt; bits 2-3: the notification bits of the
//              entities published or adopted (none, read-only, read-only proxy, both);
//              bit 4: the host never takes the bytes the Peer writes; bit 5: changes of
//              this end's own after each cut; bit 6: the smallest buffer; bit 7: each
//              frame in a call of its own, in place of the cuts
//   byte 1     the number of cut sizes that follow, 0 to 7
//   cuts       each the bytes of one call of received, 0 for all that are left; they
//              repeat until the bytes run out
//   the rest   the bytes of the log
//
// When each frame comes alone, and no notification bits or changes of this end's own can
// make a writer raise, a call that raises has refused its message: it leaves every entity
// on the log as it was and binds no new one.
//
// The host catches the library's errors and goes on, as the Peer's rules say: a refused
// message is skipped at the next call, broken framing (or a stream that contradicts what the
// Peer read before) ends the Peer. What the Peer writes goes to a second Peer that only
// receives; it never refuses a byte of it, but for a child reference under an id that the
// other end gave out, which only that end can take. Anything else that escapes, a log that never
// falls quiet without raising, or a Peer that keeps raising on the same bytes is a finding.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/platform/log/Peer.h>
#include <OstraVorn/platform/log/StreamAdapter.h>
#include <OstraVorn/platform/log/Wire.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "Fuzzing.h"

namespace {

using Kyn::Peer;
using Kyn::Ptr;

[[noreturn]] void finding(char const* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

bool broken(Peer const& peer) { return peer.demuxer().in()->broken(); }

// Runs one call of the host; false when the library refused it.
template <class Call>
bool host(Call const& call) {
  try {
    call();
    return true;
  } catch (Kyn::Exception const&) {
    return false;
  }
}

// The end that reads what the fuzzed Peer writes. Its bytes come from this library's own
// writers, so it takes every one of them.
class Listener {
 public:
  void take(Peer& from, bool stalled) {
    if (stalled || broken(from)) {
      return;
    }
    std::span<std::byte const> bytes;
    if (!host([&] { bytes = from.pending(); })) {
      return;
    }
    std::vector<std::byte> const copy(bytes.begin(), bytes.end());
    if (!host([&] { from.sent(copy.size()); })) {
      return;
    }
    try {
      peer_.received(copy);
    } catch (Kyn::Exception const& error) {
      // A copy of the other end's entity names its child by the id that the other end gave
      // it. Only that end holds the child under it; the listener, which gave out nothing,
      // refuses the reference as one under an id of its own, and goes on.
      if (std::strstr(error.what(), "which is not free for it") != nullptr && !broken(peer_)) {
        return;
      }
      std::fprintf(stderr, "the listener refused: %s\n", error.what());
      finding("bytes that the library wrote are refused by a receiving end");
    }
  }

 private:
  Peer peer_{"fuzzed", Kyn::NboAttrLog::Out::maxMessageBytes};
};

Peer::Bits bitsOf(std::uint8_t mode) {
  std::uint32_t bits = 0;
  if ((mode & 0x04) != 0) {
    bits |= Kyn::AttrLogFlag::readOnly;
  }
  if ((mode & 0x08) != 0) {
    bits |= Kyn::AttrLogFlag::readOnlyProxy;
  }
  return Peer::Bits(bits);
}

// The bytes of the frame at the front of the log by the length it states, or all of them
// when that is no length of a whole frame.
std::size_t frameBytes(std::span<std::byte const> log) {
  if (log.size() < Kyn::NboAttrLog::Wire::lengthBytes) {
    return log.size();
  }
  std::uint64_t const stated =
      std::uint64_t{Kyn::NboAttrLog::Wire::load32(log.data())} + Kyn::NboAttrLog::Wire::lengthBytes;
  return stated <= log.size() ? static_cast<std::size_t>(stated) : log.size();
}

// Every entity that the log or the host holds, with its change counter.
using Snapshot = std::vector<std::pair<Ptr<Kyn::Entity>, std::uint32_t>>;
Snapshot snapshot(Peer const& peer, std::vector<Ptr<Kyn::Entity>> const& held) {
  Snapshot taken;
  for (Ptr<Kyn::Entity> const& entity : held) {
    taken.emplace_back(entity, entity->changeCounter());
  }
  for (Ptr<Kyn::StreamAdapter> const& adapter : peer.demuxer().reactors()) {
    if (Kyn::Entity* const entity = adapter->kynNotifierEntity(); entity != nullptr) {
      taken.emplace_back(Ptr<Kyn::Entity>(entity), entity->changeCounter());
    }
  }
  std::sort(taken.begin(), taken.end(),
            [](auto const& a, auto const& b) { return a.first.ptr() < b.first.ptr(); });
  return taken;
}

// A change of this end's own, to an entity it published or to a copy of one, the same for
// the same cut.
void changeOwn(Peer const& peer, VornFuzz::Entities const& published, std::size_t cut) {
  auto const number = static_cast<std::uint16_t>(cut);
  published.config->maxConnectionsIs(number);
  published.streaming->clientHostnamesIs(number % 4, Kyn::String8(std::string(cut % 300, 'c')));
  if (cut % 3 == 2) {
    published.change();
  }
  Ptr<Kyn::Entity> const copy = peer.entity(Kyn::Name("config"));
  if (auto* const config = dynamic_cast<Vorn::Config*>(copy.ptr()); config != nullptr) {
    config->maxConnectionsIs(static_cast<std::uint16_t>(number + 1000));
    config->mirrorDestIntfIs(Kyn::String8("Port-Channel2"), cut % 2 == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  VornFuzz::Bytes bytes(data, size);
  std::uint8_t const mode = bytes.byte();
  bool const publishing = (mode & 0x01) != 0;
  bool const adopting = (mode & 0x02) != 0;
  bool const stalled = (mode & 0x10) != 0;
  bool const ownChanges = (mode & 0x20) != 0;
  bool const framewise = (mode & 0x80) != 0;
  bool const refusalsChangeNothing = framewise && !ownChanges && (mode & 0x0c) == 0;
  std::vector<std::size_t> cuts(bytes.byte() & 0x07);
  for (std::size_t& cut : cuts) {
    cut = bytes.byte();
  }
  std::span<std::byte const> log = bytes.rest();

  VornFuzz::Entities const published;
  published.fill();
  VornFuzz::Entities const adopted;
  Listener listener;
  {
    Peer peer("other", (mode & 0x40) != 0 ? Kyn::NboAttrLog::Out::maxMessageBytes
                                          : Kyn::NboAttrLog::Out::defaultBufferBytes);
    if (publishing) {
      for (Ptr<Kyn::Entity> const& entity : published.all()) {
        host([&] { peer.publish(entity, bitsOf(mode)); });
      }
    }
    if (adopting) {
      for (Ptr<Kyn::Entity> const& entity : adopted.all()) {
        host([&] { peer.adopt(entity, bitsOf(mode)); });
      }
    }
    listener.take(peer, stalled);

    std::vector<Ptr<Kyn::Entity>> held = published.all();
    for (Ptr<Kyn::Entity> const& entity : adopted.all()) {
      held.push_back(entity);
    }
    for (std::size_t call = 0; !log.empty(); ++call) {
      std::size_t const wanted = cuts.empty() ? 0 : cuts[call % cuts.size()];
      std::size_t const taken = framewise                            ? frameBytes(log)
                                : wanted == 0 || wanted > log.size() ? log.size()
                                                                     : wanted;
      Snapshot const before = refusalsChangeNothing ? snapshot(peer, held) : Snapshot();
      if (!host([&] { peer.received(log.first(taken)); })) {
        if (broken(peer)) {
          break;
        }
        if (refusalsChangeNothing && snapshot(peer, held) != before) {
          finding("a refused message changed an entity or bound a new one");
        }
      }
      log = log.subspan(taken);
      if (ownChanges) {
        host([&] { changeOwn(peer, published, call); });
      }
      listener.take(peer, stalled);
    }

    // Each refusal leaves one message behind it, so the calls without new bytes end.
    std::size_t calls = 0;
    while (!broken(peer) && !host([&] { peer.received({}); })) {
      if (++calls > size + 64) {
        finding("received keeps raising without new bytes");
      }
    }
    if (broken(peer)) {
      if (host([&] { peer.received({}); }) || host([&] { static_cast<void>(peer.pending()); })) {
        finding("a Peer whose framing broke goes on");
      }
    } else if (!stalled) {
      // Without new bytes the log falls quiet. A change that a read-only adapter owes
      // stays owed, and raises its error at every call instead.
      for (int round = 0;; ++round) {
        std::span<std::byte const> pending;
        bool const told = !host([&] { pending = peer.pending(); });
        if (!told && pending.empty()) {
          break;
        }
        if (round == 1000) {
          if (!told) {
            finding("the log does not fall quiet");
          }
          break;
        }
        listener.take(peer, false);
      }
    }
  }
  // The entities stay usable once the Peer has gone.
  published.change();
  adopted.config->maxConnectionsIs(7);
  return 0;
}
