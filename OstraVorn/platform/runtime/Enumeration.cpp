#include <OstraVorn/framework/Enumeration.h>

namespace Kyn {

String8 enumString(std::uint32_t number, std::span<std::string_view const> names,
                   char const* typeName) {
  if (number < names.size()) {
    return String8(names[number]);
  }
  return format("%s(%d)", typeName, static_cast<int>(static_cast<std::int32_t>(number)));
}

}  // namespace Kyn
