// Ethernet speeds, from the interface types. A speed is a signed 32-bit number.
#pragma once

#include <cstdint>

namespace Interface {

enum EthSpeed : std::int32_t {
  ethSpeedUnknown,
  ethSpeed10Mbps,
  ethSpeed100Mbps,
  ethSpeed1Gbps,
  ethSpeed10Gbps,
  ethSpeed25Gbps,
  ethSpeed40Gbps,
  ethSpeed50Gbps,
  ethSpeed100Gbps,
  ethSpeed200Gbps,
  ethSpeed400Gbps,
};

}  // namespace Interface
