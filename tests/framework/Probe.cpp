#include <tests/framework/Probe.h>

namespace Fixture {

KYN_ENTITY_DEFINITIONS(Probe, 258)
KYN_ENTITY_DEFINITIONS(Other, 258)

}  // namespace Fixture
