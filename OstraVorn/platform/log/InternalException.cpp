/*
 * Builds the exception from either kind of text and throws it, never returning.
 */
#include <OstraVorn/platform/log/InternalException.h>

namespace Kyn {

void throwInternalException(char const* message) { throw InternalException(String8(message)); }

void throwInternalException(String8 const& message) { throw InternalException(message); }

}  // namespace Kyn
