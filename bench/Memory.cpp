// What the library holds on the heap: the bytes of one port in a Config of 100,000, name
// included, and that changes made behind a peer that takes no bytes cost no memory once
// the output buffer is full. This program replaces the global operator new, so that every
// allocation of the process (the library's and the peer's included) is seen; an allocation
// made outside a counting window is never counted when it is freed.
//
//   ostravorn_bench_memory [--quick]
//
// --quick makes fewer changes behind the stalled peer.
#include <OstraVorn/model/Config.h>
#include <OstraVorn/platform/log/Peer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "Ports.h"

namespace {

// Each block carries its size and whether it was made inside a window, ahead of what the
// caller gets; the header keeps the caller's block aligned as malloc's is.
constexpr std::size_t headerBytes = alignof(std::max_align_t);
struct Header {
  std::size_t size;
  bool counted;
};
static_assert(sizeof(Header) <= headerBytes);

bool counting = false;
std::int64_t liveBytes = 0;
std::int64_t allocations = 0;
// What glibc's malloc holds for the blocks: each size with its 8-byte header, rounded up
// to 16, and never below 32.
std::int64_t heldBytes = 0;

std::int64_t heldFor(std::size_t size) noexcept {
  return static_cast<std::int64_t>(std::max<std::size_t>(32, (size + 8 + 15) & ~std::size_t{15}));
}

void* allocate(std::size_t size) {
  void* const block = std::malloc(size + headerBytes);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  Header const header{size, counting};
  std::memcpy(block, &header, sizeof header);
  if (counting) {
    liveBytes += static_cast<std::int64_t>(size);
    heldBytes += heldFor(size);
    ++allocations;
  }
  return static_cast<unsigned char*>(block) + headerBytes;
}

void release(void* given) noexcept {
  if (given == nullptr) {
    return;
  }
  void* const block = static_cast<unsigned char*>(given) - headerBytes;
  Header header{};
  std::memcpy(&header, block, sizeof header);
  if (header.counted) {
    liveBytes -= static_cast<std::int64_t>(header.size);
    heldBytes -= heldFor(header.size);
  }
  std::free(block);
}

struct Window {
  std::int64_t bytes = 0;
  std::int64_t held = 0;
  std::int64_t allocations = 0;
};

// The bytes still held at the end of the window that the body made, and how many
// allocations it made.
template <class Body>
Window counted(Body const& body) {
  liveBytes = 0;
  heldBytes = 0;
  allocations = 0;
  counting = true;
  body();
  counting = false;
  return {liveBytes, heldBytes, allocations};
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

void printFigure(char const* figure, double value, char const* unit, double atMost) {
  std::printf("%-60s %12.1f %-6s %8.0f  %s\n", figure, value, unit, atMost,
              value <= atMost ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  bool const quick = bench::quickRun(argc, argv);
  std::printf("%-60s %12s %-6s %8s\n", "Figure", "value", "", "at most");

  // Each port from its name's text on: the name's string, the member and its share of the
  // table's buckets.
  constexpr std::uint32_t ports = 100000;
  Kyn::Ptr<Vorn::Config> const config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  std::vector<std::string> names;
  for (std::uint32_t index = 0; index < ports; ++index) {
    names.push_back(bench::portName(index));
  }
  Window const ours = counted([&] {
    for (std::uint32_t index = 0; index < ports; ++index) {
      config->portConfigIs(bench::ourPort(Kyn::String8(names[index]), index, bench::highOf(index)));
    }
  });
  if (config->portConfig().size() != ports) {
    std::fprintf(stderr, "the Config does not hold every port\n");
    return 1;
  }
  printFigure("heap bytes per port at 100,000 ports, name included",
              static_cast<double>(ours.bytes) / ports, "bytes", 128);
  std::printf("%-60s %12.1f %-6s\n", "  the same as glibc's malloc holds them",
              static_cast<double>(ours.held) / ports, "bytes");
  std::printf("%-60s %12.2f\n", "  allocations per port",
              static_cast<double>(ours.allocations) / ports);
  peer::Config message;
  Window const peers = counted([&] { bench::fillPeerConfig(message, ports); });
  std::printf("%-60s %12.1f %-6s\n", "  the peer's map<string, PortConfig>, for comparison",
              static_cast<double>(peers.bytes) / ports, "bytes");

  // Changes behind a peer that takes no bytes: the output buffer fills with changed ports,
  // then one attribute changes again and again while the host keeps asking for bytes.
  // Once the peer takes the bytes again it gets the last value.
  Kyn::Peer a("b");
  Kyn::Peer b("a");
  Kyn::Ptr<Vorn::Config> const source = bench::ourConfig(1000);
  a.publish(source);
  bench::settle(a, b);
  Kyn::Ptr<Kyn::Entity> const found = b.entity(Kyn::Name("config"));
  auto* const copy = dynamic_cast<Vorn::Config*>(found.ptr());
  std::size_t waiting = 0;
  for (std::uint32_t round = 0; copy != nullptr; ++round) {
    for (std::uint32_t index = 0; index < 1000; ++index) {
      source->portConfigIs(bench::ourPort(Kyn::String8(bench::portName(index)), index, round));
    }
    std::size_t const now = a.pending().size();
    if (now == waiting) {
      break;
    }
    waiting = now;
  }
  int const changes = quick ? 10000 : 1000000;
  std::uint16_t last = 0;
  Window const stalled = counted([&] {
    for (int change = 0; change < changes; ++change) {
      last = static_cast<std::uint16_t>(change % 2 == 0 ? 1 : 2);
      source->maxConnectionsIs(last);
      if (change % 1000 == 0) {
        static_cast<void>(a.pending());
      }
    }
  });
  bench::settle(a, b);
  if (copy == nullptr || copy->maxConnections() != last) {
    std::fprintf(stderr, "the last change did not arrive once the peer took the bytes\n");
    return 1;
  }
  std::printf("%-60s %12zu %-6s\n", "  bytes waiting in the full output buffer", waiting, "bytes");
  char figure[96];
  std::snprintf(figure, sizeof figure, "heap bytes added by %d changes behind a stalled peer",
                changes);
  printFigure(figure, static_cast<double>(stalled.bytes), "bytes", 0);
  std::snprintf(figure, sizeof figure, "allocations made by %d changes behind a stalled peer",
                changes);
  printFigure(figure, static_cast<double>(stalled.allocations), "", 0);
  return 0;
}
