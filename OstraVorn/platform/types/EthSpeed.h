// Ethernet speeds, from the interface types. A speed is a signed 32-bit number.
#pragma once

#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/framework/String8.h>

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

// The speed of a number as the log carries it; a number that names no speed is a
// Kyn::RangeException "EthSpeed".
EthSpeed EthSpeedInstance(std::uint32_t number);
inline EthSpeed kynEnumInstance(EthSpeed const*, std::uint32_t number) {
  return EthSpeedInstance(number);
}

// The text form is the speed's name in single quotes, 'ethSpeed10Gbps'; a number that
// names no speed is written as its number, 'EthSpeed(17)', which reads back as no speed.
Kyn::String8 valueToStrep(EthSpeed speed);
EthSpeed sequenceToValue(Kyn::String8::IteratorConst& at, Kyn::String8::IteratorConst const& end,
                         EthSpeed*);

// The type's descriptor, recorded as "Interface::EthSpeed": immortal, never null.
Kyn::KynType* _fwkType_EthSpeed();
inline Kyn::KynType* kynTypeOf(EthSpeed const*) { return _fwkType_EthSpeed(); }

}  // namespace Interface
