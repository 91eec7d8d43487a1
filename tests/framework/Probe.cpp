#include <OstraVorn/framework/TypeDescriptor.h>

#include <tests/framework/Probe.h>

namespace Fixture {

KYN_ENTITY_DEFINITIONS(Probe)
KYN_ENTITY_DEFINITIONS(Other)
KYN_RECORDED_ENTITY_TYPE(Probe, "Fixture::Probe")
KYN_RECORDED_ENTITY_TYPE(Other, "Fixture::Other")

}  // namespace Fixture
