/*
 * Holds the single explicit instantiation behind each extern template declaration of the header. A
 * value type listed there but not here can leave its wrapper's vtable and out-of-line members
 * undefined at link time.
 */
#include <OstraVorn/reflection/ValueWrappers.h>

template class Vorn::reflection::ValueWrapper<Vorn::QueueLength>;
template class Vorn::reflection::ValueWrapper<Vorn::Percentage>;
template class Vorn::reflection::ValueWrapper<Vorn::QLenInterval>;
template class Vorn::reflection::ValueWrapper<Vorn::PortConfig>;
template class Vorn::reflection::ValueWrapper<Vorn::GlobalThresholdsConfig>;
template class Vorn::reflection::ValueWrapper<Vorn::DefaultThresholdsConfig>;
template class Vorn::reflection::ValueWrapper<Vorn::PercentageThresholdsConfig>;
template class Vorn::reflection::ValueWrapper<Vorn::Warning>;
// The second argument names the final class that GenericIf_Is creates.
template class Vorn::reflection::EnumerationWrapper<Vorn::QueueLenUnit,
                                                    Vorn::QueueLenUnit_GenericIf_>;
template class Vorn::reflection::EnumerationWrapper<Vorn::VornEnabled,
                                                    Vorn::VornEnabled_GenericIf_>;
