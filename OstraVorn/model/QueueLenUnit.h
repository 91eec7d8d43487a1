// The unit in which the hardware counts queue lengths.
#pragma once

#include <OstraVorn/framework/Enumeration.h>

namespace Vorn {

//  number  enumerator
#define VORN_QUEUE_LEN_UNIT_ENUMERATORS(ROW) \
  ROW(0, queueLenUnitSegments)              \
  ROW(1, queueLenUnitBytes)

KYN_ENUMERATION(QueueLenUnit, VORN_QUEUE_LEN_UNIT_ENUMERATORS)

}  // namespace Vorn
