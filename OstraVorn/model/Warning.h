// A warning of the hardware; the member type of Hardware::Status's warning, keyed by its
// letter code.
#pragma once

#include <OstraVorn/framework/Record.h>
#include <OstraVorn/model/Export.h>

namespace Vorn {

// clang-format off
//  kind      id  name        Name        type          default
#define VORN_WARNING_FIELDS(ROW)                                   \
  ROW(Key,      2, letterCode, LetterCode, Kyn::String8, Kyn::String8()) \
  ROW(ReadOnly, 3, summary,    Summary,    Kyn::String8, Kyn::String8()) \
  ROW(ReadOnly, 4, message,    Message,    Kyn::String8, Kyn::String8())
// clang-format on

class VORN_EXPORT Warning {
  KYN_RECORD(Warning, VORN_WARNING_FIELDS)
};

}  // namespace Vorn
