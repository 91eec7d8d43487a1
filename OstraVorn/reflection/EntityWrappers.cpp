/*
 * Emits the shared wrapper code once per entity; the header's extern template lines make every
 * other translation unit link to it.
 */
#include <OstraVorn/reflection/EntityWrappers.h>

template class Vorn::reflection::EntityWrapper<Vorn::Config>;
template class Vorn::reflection::EntityWrapper<Vorn::PlatformStatus>;
template class Vorn::reflection::EntityWrapper<Vorn::StreamingStatus>;
template class Vorn::reflection::EntityWrapper<Vorn::Hardware::Platform>;
template class Vorn::reflection::EntityWrapper<Vorn::Hardware::Status>;
