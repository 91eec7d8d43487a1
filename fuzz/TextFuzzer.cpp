// The readers of text: every value type's and every entity reference's, reached as a host
// reaches them, through a descriptor that the registry records. The first byte picks the
// type, the second whether the wrapper is read-only; the rest is the text, in a string
// block of exactly its size whose terminator the address sanitizer guards.
//
// A text is read or refused with the readers' errors, a range error or, for an entity of
// another type, a conversion error; anything else escapes and is a finding. A text that is
// read gives a wrapper whose text reads back to the same text.
#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/framework/GenericIf.h>
#include <OstraVorn/framework/KynType.h>
#include <OstraVorn/framework/TextForm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <tests/types/GuardedText.h>
#include <vector>

#include "Fuzzing.h"

namespace {

// A live entity of each type of the model, for references to name.
VornFuzz::Entities const* entities = nullptr;

[[noreturn]] void finding(char const* what, Kyn::String8 const& text) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.charPtr());
  std::abort();
}

// The wrapper the text gives, or null when it is refused.
Kyn::Ptr<Kyn::GenericIf> read(Kyn::KynType const& type, Kyn::String8 const& text, bool readOnly) {
  try {
    return type.genericIf(text, readOnly);
  } catch (Kyn::RangeException const&) {
  } catch (Kyn::ConversionException const&) {
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  entities = new VornFuzz::Entities;
  entities->fill();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  VornFuzz::Bytes bytes(data, size);
  std::vector<Kyn::KynType const*> const& types = VornFuzz::typesWithText();
  Kyn::KynType const& type = *types[bytes.byte() % types.size()];
  bool const readOnly = (bytes.byte() & 1) != 0;
  std::span<std::byte const> const rest = bytes.rest();
  VornTest::GuardedText const text(
      std::string_view(reinterpret_cast<char const*>(rest.data()), rest.size()));

  Kyn::Ptr<Kyn::GenericIf> const wrapper = read(type, text.text(), readOnly);
  if (!wrapper) {
    return 0;
  }
  if (wrapper->isReadOnly() != readOnly) {
    finding("a wrapper read from text is not as read-only as asked", text.text());
  }
  Kyn::String8 const written = wrapper->strRep();
  Kyn::Ptr<Kyn::GenericIf> const again = read(type, written, readOnly);
  if (!again) {
    finding("the text of a value read from text is refused", written);
  }
  if (again->strRep() != written) {
    finding("the text of a value read from text reads back as another value", written);
  }
  return 0;
}
