// The data that both sides of the benchmarks hold: ports named as a switch names them,
// Ethernet1/1 to Ethernet1/48, then Ethernet2/1 and on, each with thresholds away from the
// defaults, and a Config with some scalars set. The library's side holds it in a
// Vorn::Config, the peer's side in the messages of peer.proto.
#pragma once

#include <OstraVorn/model/Config.h>
#include <OstraVorn/platform/log/Peer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "peer.pb.h"

namespace bench {

// Whether the command line of a benchmark program asks for a brief run (--quick); any other
// argument ends the program with its usage and status 2.
inline bool quickRun(int argc, char** argv) {
  bool quick = false;
  for (int at = 1; at < argc; ++at) {
    if (std::strcmp(argv[at], "--quick") != 0) {
      std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
      std::exit(2);
    }
    quick = true;
  }
  return quick;
}

// Up to 100,000 ports the names stay within std::string's inline buffer, as they would on
// a real switch, so the peer's copies of them allocate nothing.
inline std::string portName(std::uint32_t index) {
  return "Ethernet" + std::to_string(index / 48 + 1) + "/" + std::to_string(index % 48 + 1);
}

inline std::uint32_t highOf(std::uint32_t index) { return 5000 + index % 1000; }
inline std::uint32_t lowOf(std::uint32_t index) { return 100 + index % 100; }

inline Vorn::PortConfig ourPort(Kyn::String8 const& name, std::uint32_t index, std::uint32_t high) {
  Vorn::PortConfig port(name);
  port.highThresholdIs(Vorn::QueueLength(high));
  port.lowThresholdIs(Vorn::QueueLength(lowOf(index)));
  port.validThresholdIs(true);
  return port;
}

inline void fillPeerPort(peer::PortConfig& port, std::string const& name, std::uint32_t index,
                         std::uint32_t high) {
  port.set_name(name);
  port.set_highthreshold(high);
  port.set_lowthreshold(lowOf(index));
  port.set_validthreshold(true);
  port.set_mirroringenabled(true);
}

inline Kyn::Ptr<Vorn::Config> ourConfig(std::uint32_t ports) {
  Kyn::Ptr<Vorn::Config> const config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  for (std::uint32_t index = 0; index < ports; ++index) {
    config->portConfigIs(ourPort(Kyn::String8(portName(index)), index, highOf(index)));
  }
  config->qLenIntervalIs(Vorn::QLenInterval(1000));
  config->enabledIs(Vorn::enabledByCli);
  config->streamingIs(true);
  config->maxConnectionsIs(20);
  return config;
}

inline void fillPeerConfig(peer::Config& config, std::uint32_t ports) {
  auto& table = *config.mutable_portconfig();
  for (std::uint32_t index = 0; index < ports; ++index) {
    std::string const name = portName(index);
    fillPeerPort(table[name], name, index, highOf(index));
  }
  config.set_qleninterval(1000);
  config.set_enabled(1);
  config.set_streaming(true);
  config.set_streamingvrf("default");
  config.set_maxconnections(20);
  config.set_globalbufferenabled(true);
}

// The port indexes in an order of their own, the same in every run.
inline std::vector<std::uint32_t> shuffled(std::uint32_t ports) {
  std::vector<std::uint32_t> order(ports);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(ports));
  return order;
}

// Moves all that one end has pending to the other at once; false when it had nothing.
inline bool move(Kyn::Peer& from, Kyn::Peer& to) {
  std::span<std::byte const> const bytes = from.pending();
  if (bytes.empty()) {
    return false;
  }
  to.received(bytes);
  from.sent(bytes.size());
  return true;
}

// Moves bytes both ways until neither end has any.
inline void settle(Kyn::Peer& a, Kyn::Peer& b) {
  for (;;) {
    bool const fromA = move(a, b);
    if (!move(b, a) && !fromA) {
      return;
    }
  }
}

}  // namespace bench
