// The runtime's record of leaked objects, kept only while tracking is on.
#pragma once

#include <cstddef>

namespace Kyn {

// When set, making an object immortal also removes it from the pointer tracking.
extern bool ptrifTrackOn_;

struct PtrTrack {
  // Forgets an object that will never be released.
  static void ptrifDel(void const* object);
  // How many objects have been forgotten since the process started.
  static std::size_t ptrifDelCount();
};

}  // namespace Kyn
