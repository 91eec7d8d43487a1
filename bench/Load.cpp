// The log under load, in exchanges rather than time: how long a change of a quiet entity
// waits while another entity on the same Peer changes faster than the link carries. Each
// exchange the busy StreamingStatus rewrites 40,000 bytes of clientHostnames, four members
// of 200 in turn, and the host sends 32 KiB; now and then the Config changes one value, while the
// output is full. The figure is the most exchanges, over every such change, from the change until
// the other end holds it.
//
//   ostravorn_bench_load [--quick]
//
// --quick makes fewer changes of the quiet entity.
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/StreamingStatus.h>
#include <OstraVorn/platform/log/Peer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Ports.h"

namespace {

constexpr std::size_t linkBytes = 32 * 1024;
constexpr std::size_t busyBytes = 40000;
constexpr std::uint16_t busyKeys = 4;
// The members that the busy entity rewrites in turn: more than any buffer holds, so that
// it always owes something.
constexpr std::uint16_t busyMembers = 200;
// A change that has not arrived after this many exchanges counts as this many.
constexpr int givenUp = 10000;

void printFigure(char const* figure, double value, double atMost) {
  std::printf("%-60s %12.0f %-6s %8.0f  %s\n", figure, value, "", atMost,
              value <= atMost ? "met" : "MISSED");
}

// The most exchanges that one of `changes` quiet changes waited, with the output's buffer of
// `bufferBytes`; -1 when the other end did not end up equal.
int mostWaited(std::uint32_t bufferBytes, int changes) {
  Kyn::Peer a("b", bufferBytes);
  Kyn::Peer b("a");
  Kyn::Ptr<Vorn::StreamingStatus> const busy =
      Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streamingStatus"));
  Kyn::Ptr<Vorn::Config> const quiet = bench::ourConfig(100);
  a.publish(busy);
  a.publish(quiet);
  bench::settle(a, b);
  Kyn::Ptr<Kyn::Entity> const found = b.entity(Kyn::Name("config"));
  auto* const copy = dynamic_cast<Vorn::Config*>(found.ptr());
  if (copy == nullptr) {
    return -1;
  }
  std::uint32_t tick = 0;
  std::vector<std::byte> piece;
  auto const exchange = [&] {
    ++tick;
    for (std::uint16_t key = 0; key < busyKeys; ++key) {
      busy->clientHostnamesIs(
          static_cast<std::uint16_t>((tick * busyKeys + key) % busyMembers),
          Kyn::String8(std::string(busyBytes / busyKeys, static_cast<char>('a' + tick % 26))));
    }
    std::span<std::byte const> const bytes = a.pending();
    std::size_t const cut = std::min(bytes.size(), linkBytes);
    piece.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    a.sent(cut);
    b.received(piece);
  };
  // The busy entity fills the output first.
  for (int fill = 0; fill < 20; ++fill) {
    exchange();
  }
  int most = 0;
  for (int change = 1; change <= changes; ++change) {
    auto const connections = static_cast<std::uint16_t>(change);
    static_cast<void>(a.pending());
    quiet->maxConnectionsIs(connections);
    int waited = 0;
    while (copy->maxConnections() != connections && waited < givenUp) {
      exchange();
      ++waited;
    }
    most = std::max(most, waited);
    // Some exchanges between the changes, so that each finds the busy entity at another
    // place in its walk.
    for (int between = change % 3; between > 0; --between) {
      exchange();
    }
  }
  bench::settle(a, b);
  return copy->maxConnections() == changes ? most : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool const quick = bench::quickRun(argc, argv);
  int const changes = quick ? 10 : 200;
  std::printf("%-60s %12s %-6s %8s\n", "Figure", "value", "", "at most");
  struct Case {
    char const* figure;
    std::uint32_t bufferBytes;
  };
  // A buffer of n links' worth delays every message by n exchanges; then the busy entity's
  // turn, the quiet one's, and an exchange for a message that the link cuts.
  Case const cases[] = {
      {"exchanges a quiet change waits behind a busy entity, 32 KiB", 32 * 1024},
      {"exchanges a quiet change waits behind a busy entity, 256 KiB",
       Kyn::NboAttrLog::Out::defaultBufferBytes},
  };
  bool failed = false;
  for (Case const& c : cases) {
    int const most = mostWaited(c.bufferBytes, changes);
    if (most < 0) {
      std::fprintf(stderr, "%s: the other end does not hold the last change\n", c.figure);
      failed = true;
      continue;
    }
    printFigure(c.figure, most, static_cast<double>(c.bufferBytes / linkBytes + 3));
  }
  return failed ? 1 : 0;
}
