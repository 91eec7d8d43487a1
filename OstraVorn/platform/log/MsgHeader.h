// The header of an attribute-log message: which entity and attribute the message is about,
// and four fields that the writers fill by the kind of payload. The log carries every field
// as it is given and gives no meaning to any but the two ids.
#pragma once

#include <OstraVorn/framework/PtrInterface.h>
#include <OstraVorn/platform/log/EntityId.h>

#include <cstdint>

namespace Kyn::NboAttrLog {

struct MsgHeader {
  EntityId entityId;
  AttributeId attributeId = 0;
  std::uint8_t firstFlag = 0;
  std::uint32_t firstWord = 0;
  std::uint32_t secondWord = 0;
  std::uint8_t lastFlag = 0;

  bool operator==(MsgHeader const&) const noexcept = default;
};

}  // namespace Kyn::NboAttrLog
