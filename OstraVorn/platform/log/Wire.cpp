#include <OstraVorn/platform/log/Wire.h>

namespace Kyn::NboAttrLog::Wire {

char const* tagName(std::byte tag) noexcept {
  switch (static_cast<Tag>(tag)) {
    case Tag::boolean:
      return "bool";
    case Tag::u8:
      return "u8";
    case Tag::u16:
      return "u16";
    case Tag::u32:
      return "u32";
    case Tag::int32:
      return "int";
    case Tag::float64:
      return "double";
    case Tag::string:
      return "string";
    case Tag::stringPiece:
      return "string piece";
    case Tag::stringLastPiece:
      return "last string piece";
    case Tag::entityId:
      return "entity id";
    case Tag::typeId:
      return "type id";
    case Tag::payloadSection:
      return "payload section";
  }
  return "unknown";
}

}  // namespace Kyn::NboAttrLog::Wire
