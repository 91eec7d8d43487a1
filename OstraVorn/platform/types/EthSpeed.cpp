#include <OstraVorn/framework/Enumeration.h>
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/PlainValueGenericIf.h>
#include <OstraVorn/framework/TextForm.h>
#include <OstraVorn/platform/types/EthSpeed.h>

#include <cstdint>
#include <iterator>
#include <string_view>

namespace Interface {

namespace {
// clang-format off
constexpr std::string_view speedNames[] = {
    "ethSpeedUnknown", "ethSpeed10Mbps",  "ethSpeed100Mbps", "ethSpeed1Gbps",
    "ethSpeed10Gbps",  "ethSpeed25Gbps",  "ethSpeed40Gbps",  "ethSpeed50Gbps",
    "ethSpeed100Gbps", "ethSpeed200Gbps", "ethSpeed400Gbps"};
// clang-format on
static_assert(std::size(speedNames) == ethSpeed400Gbps + 1);
}  // namespace

// The speeds are numbered from 0 without gaps, up to the last one.
EthSpeed EthSpeedInstance(std::uint32_t number) {
  if (number > static_cast<std::uint32_t>(ethSpeed400Gbps)) {
    Kyn::throwRangeException("EthSpeed");
  }
  return static_cast<EthSpeed>(number);
}

Kyn::String8 valueToStrep(EthSpeed speed) {
  return "'" + Kyn::enumString(static_cast<std::uint32_t>(speed), speedNames, "EthSpeed") + "'";
}

EthSpeed sequenceToValue(Kyn::String8::IteratorConst& at, Kyn::String8::IteratorConst const& end,
                         EthSpeed*) {
  Kyn::String8 const name = Kyn::sequenceToValue(at, end, static_cast<Kyn::String8*>(nullptr));
  return Kyn::enumInstance<EthSpeed>(name, speedNames, "EthSpeed");
}

Kyn::KynType* _fwkType_EthSpeed() {
  static Kyn::KynType* const type = [] {
    Kyn::Ptr<Kyn::ValueType> const made =
        Kyn::make<Kyn::PlainValueType<EthSpeed>>(Kyn::Name("EthSpeed"));
    made->isValueIs(true);
    made->isEnumTypeIs(true);
    made->sizeIs(sizeof(EthSpeed));
    Kyn::KynType::typeNodeIs(made.ptr(), Kyn::Name("Interface::EthSpeed"));
    return made.ptr();
  }();
  return type;
}

}  // namespace Interface
