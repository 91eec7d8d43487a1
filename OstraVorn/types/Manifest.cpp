// The library's manifest: the data section .kyn.type lists the qualified names of its
// types, each ended by a zero byte, in the reverse of the load order. A name of 32 bytes or
// more starts on a 32-byte boundary, as the arrays of one name each would. The section is
// one array, so that its size is the same in every build.
#include <OstraVorn/types/ModelTypes.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace Vorn {
namespace {

// NOLINTNEXTLINE(bugprone-suspicious-missing-comma): each name is joined from its parts
constexpr std::string_view loadOrder[] = {VORN_MODEL_TYPES_IN_LOAD_ORDER(VORN_QUALIFIED_NAME)};

constexpr std::size_t nameAlignment = 32;

constexpr std::size_t placed(std::size_t at, std::string_view name) {
  std::size_t const bytes = name.size() + 1;
  return bytes >= nameAlignment ? (at + nameAlignment - 1) / nameAlignment * nameAlignment : at;
}

constexpr std::size_t manifestSize() {
  std::size_t at = 0;
  for (std::size_t i = std::size(loadOrder); i-- > 0;) {
    at = placed(at, loadOrder[i]) + loadOrder[i].size() + 1;
  }
  return at;
}

constexpr std::array<char, manifestSize()> manifest() {
  std::array<char, manifestSize()> bytes{};
  std::size_t at = 0;
  for (std::size_t i = std::size(loadOrder); i-- > 0;) {
    at = placed(at, loadOrder[i]);
    for (char const c : loadOrder[i]) {
      bytes[at++] = c;
    }
    bytes[at++] = '\0';
  }
  return bytes;
}

}  // namespace

// clang's address sanitizer would put a guard zone behind the array, inside the section.
#if defined(__clang__)
#define VORN_MANIFEST_UNGUARDED [[clang::no_sanitize("address")]]
#else
#define VORN_MANIFEST_UNGUARDED
#endif

VORN_MANIFEST_UNGUARDED [[gnu::section(".kyn.type"), gnu::aligned(nameAlignment),
                          gnu::used]] constinit std::array<char, manifestSize()>
    kynTypeManifest = manifest();

}  // namespace Vorn
