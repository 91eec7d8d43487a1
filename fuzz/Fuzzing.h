// What the fuzz targets and the maker of their seeds share: a reader of the fuzzer's bytes
// that takes its choices from the front, so that a seed is its choices followed by real text
// or log bytes; the tables that a choice indexes; and the five entities of the model filled
// with values, as the log target and the seed maker publish them.
#pragma once

#include <OstraVorn/framework/Entity.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/Ptr.h>
#include <OstraVorn/framework/String8.h>
#include <OstraVorn/model/Config.h>
#include <OstraVorn/model/Hardware/Platform.h>
#include <OstraVorn/model/Hardware/Status.h>
#include <OstraVorn/model/PlatformStatus.h>
#include <OstraVorn/model/StreamingStatus.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VornFuzz {

class Bytes {
 public:
  Bytes(std::uint8_t const* data, std::size_t size) noexcept : data_(data), size_(size) {}

  bool empty() const noexcept { return at_ == size_; }
  // Zero once the bytes are used up, so that every input is a whole script.
  std::uint8_t byte() noexcept { return empty() ? 0 : data_[at_++]; }
  // Four bytes, the first the highest.
  std::uint32_t word() noexcept {
    std::uint32_t value = 0;
    for (int at = 0; at < 4; ++at) {
      value = value << 8 | byte();
    }
    return value;
  }
  // A length byte, then as many bytes as it says and remain.
  std::string_view text() noexcept {
    std::size_t const length = std::min<std::size_t>(byte(), size_ - at_);
    std::string_view const taken(reinterpret_cast<char const*>(data_ + at_), length);
    at_ += length;
    return taken;
  }
  std::span<std::byte const> rest() noexcept {
    std::span<std::byte const> const left(reinterpret_cast<std::byte const*>(data_ + at_),
                                          size_ - at_);
    at_ = size_;
    return left;
  }

 private:
  std::uint8_t const* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every type with a text form, values and entities, in the order of their names, so that a
// seed keeps its types when the registry records them in another order.
inline std::vector<Kyn::KynType const*> const& typesWithText() {
  static std::vector<Kyn::KynType const*> const types = [] {
    std::vector<Kyn::KynType const*> found;
    for (Kyn::KynType const* type : Kyn::KynType::typeNodes()) {
      if (type->isValue() || type->isEntity()) {
        found.push_back(type);
      }
    }
    std::sort(found.begin(), found.end(), [](auto const* a, auto const* b) {
      return a->qualifiedName().view() < b->qualifiedName().view();
    });
    return found;
  }();
  return types;
}

// A type's attributes in the order of its queue.
inline std::vector<Kyn::KynAttr const*> attributesOf(Kyn::KynType const& type) {
  std::vector<Kyn::KynAttr const*> found;
  for (auto at = type.attributeQ().iterator(); at.member() != nullptr; at.advance()) {
    found.push_back(at.ptr());
  }
  return found;
}

// The operation codes that mean something, and a few around them.
using Op = Kyn::GenericIf::Op;
inline constexpr std::array<Kyn::GenericIf::AttributeOp::OpId, 14> opCodes = {
    Op::read, Op::count, Op::version, Op::contains, Op::equals, Op::lastReading, Op::write,
    Op::del,  -1,        4,           99,           130,        -0x7fffffff - 1, 0x7fffffff};

// One entity of each type, named as the log target's adopted entities are.
struct Entities {
  Kyn::Ptr<Vorn::Config> config = Kyn::make<Vorn::Config>(Kyn::Name("config"));
  Kyn::Ptr<Vorn::StreamingStatus> streaming =
      Kyn::make<Vorn::StreamingStatus>(Kyn::Name("streaming"));
  Kyn::Ptr<Vorn::PlatformStatus> platformStatus =
      Kyn::make<Vorn::PlatformStatus>(Kyn::Name("platformStatus"));
  Kyn::Ptr<Vorn::Hardware::Status> hardwareStatus =
      Kyn::make<Vorn::Hardware::Status>(Kyn::Name("hardwareStatus"));
  Kyn::Ptr<Vorn::Hardware::Platform> hardwarePlatform =
      Kyn::make<Vorn::Hardware::Platform>(Kyn::Name("hardwarePlatform"));

  std::vector<Kyn::Ptr<Kyn::Entity>> all() const {
    return {Kyn::Ptr<Kyn::Entity>(config), Kyn::Ptr<Kyn::Entity>(streaming),
            Kyn::Ptr<Kyn::Entity>(platformStatus), Kyn::Ptr<Kyn::Entity>(hardwareStatus),
            Kyn::Ptr<Kyn::Entity>(hardwarePlatform)};
  }

  // Values other than the defaults in every kind of attribute: records, members of
  // collections and maps, children, and a string long enough to travel in pieces under a
  // small message size.
  void fill() const {
    Vorn::PortConfig port(Kyn::String8("Ethernet12/34"));
    port.highThresholdIs(Vorn::QueueLength(5000));
    port.lowThresholdIs(Vorn::QueueLength(1000));
    config->portConfigIs(port);
    config->portConfigIs(Vorn::PortConfig(Kyn::String8("Ethernet3/1")));
    config->qLenIntervalIs(Vorn::QLenInterval(250000));
    config->logIntervalIs(0.5);
    config->enabledIs(Vorn::enabledByCli);
    config->streamingIs(true);
    config->streamingVrfIs(L3::VrfName("mgmt"));
    config->maxConnectionsIs(3);
    config->mirrorDestIntfIs(Kyn::String8("Port-Channel1"), true);
    config->serviceAclTypeVrfMapIs(Kyn::Name("acl"));
    streaming->clientHostnamesIs(1, Kyn::String8("collector.example"));
    streaming->clientHostnamesIs(2, Kyn::String8(std::string(600, 'h')));
    streaming->aclStatusServiceIs(Kyn::Name("service"));
    platformStatus->featureActivatedIs(true);
    hardwareStatus->maxThresholdIs(Vorn::QueueLength(5));
    hardwareStatus->maxQueueLenPerSpeedPrivateIs(Interface::ethSpeed10Gbps, Vorn::QueueLength(9));
    hardwareStatus->warningIs(
        Vorn::Warning(Kyn::String8("W1"), Kyn::String8("summary"), Kyn::String8("message")));
    hardwareStatus->vcnMacToSwNameMapIs(3, Kyn::String8("switch"));
    hardwareStatus->queueLenUnitIs(Vorn::queueLenUnitBytes);
    hardwareStatus->supportedIs(true);
    hardwarePlatform->runnableIs(true);
  }

  // Changes, removals and replacements among those values.
  void change() const {
    config->portConfigDel(Kyn::String8("Ethernet3/1"));
    config->enabledIs(Vorn::disabledByCli);
    config->mirrorDestIntfDelAll();
    config->serviceAclTypeVrfMapIs(Kyn::Name("acl2"));
    streaming->clientHostnamesDel(1);
    streaming->aclStatusServiceDel();
    hardwareStatus->warningDel(Kyn::String8("W1"));
    hardwareStatus->maxQueueLenPerSpeedPrivateDelAll();
    hardwarePlatform->runnableIs(false);
  }
};

}  // namespace VornFuzz
