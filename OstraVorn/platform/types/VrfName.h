// The name of a VRF, from the routing types.
#pragma once

#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>

#include <cstdint>

namespace Kyn::NboAttrLog {
class Out;
}  // namespace Kyn::NboAttrLog

namespace L3 {

class VrfName {
 public:
  static constexpr std::uint32_t maxBytes = 100;

  VrfName() noexcept = default;
  // Refuses a name longer than maxBytes with Kyn::RangeException.
  VrfName(Kyn::String8 name);                                 // NOLINT(google-explicit-constructor)
  VrfName(char const* name) : VrfName(Kyn::String8(name)) {}  // NOLINT(google-explicit-constructor)

  Kyn::String8 const& name() const noexcept { return name_; }

  // The type's descriptor, recorded as "L3::VrfName": immortal, never null.
  static Kyn::KynType* _fwkType();
  bool operator==(VrfName const&) const noexcept = default;

 private:
  Kyn::String8 name_;
};

// The text form is the name's, a quoted string; reading it refuses a name too long.
Kyn::String8 valueToStrep(VrfName const& name);
VrfName sequenceToValue(Kyn::String8::IteratorConst& at, Kyn::String8::IteratorConst const& end,
                        VrfName*);

// Writes the name as one string item, which the other end reads back with nextString, and
// returns the output written to. A null output is a Kyn::InternalException.
Kyn::NboAttrLog::Out* operator<<(Kyn::Ptr<Kyn::NboAttrLog::Out> const& out, VrfName name);

}  // namespace L3
