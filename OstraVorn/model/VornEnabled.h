// How the feature was enabled.
#pragma once

#include <OstraVorn/framework/Enumeration.h>
#include <OstraVorn/model/Export.h>

namespace Vorn {

// clang-format off
//  number  enumerator
#define VORN_VORN_ENABLED_ENUMERATORS(ROW) \
  ROW(0, platformDefault)                 \
  ROW(1, enabledByCli)                    \
  ROW(2, disabledByCli)
// clang-format on

KYN_ENUMERATION(VornEnabled, VORN_VORN_ENABLED_ENUMERATORS, VORN_EXPORT)

}  // namespace Vorn
