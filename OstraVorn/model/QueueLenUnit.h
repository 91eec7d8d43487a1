// The unit in which the hardware counts queue lengths.
#pragma once

#include <OstraVorn/framework/Enumeration.h>
#include <OstraVorn/model/Export.h>

namespace Vorn {

// clang-format off
//  number  enumerator
#define VORN_QUEUE_LEN_UNIT_ENUMERATORS(ROW) \
  ROW(0, queueLenUnitSegments)              \
  ROW(1, queueLenUnitBytes)
// clang-format on

KYN_ENUMERATION(QueueLenUnit, VORN_QUEUE_LEN_UNIT_ENUMERATORS, VORN_EXPORT)

}  // namespace Vorn
