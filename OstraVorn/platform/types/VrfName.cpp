#include <OstraVorn/framework/Exception.h>
#include <OstraVorn/platform/types/VrfName.h>

namespace L3 {

VrfName::VrfName(Kyn::String8 name) : name_(std::move(name)) {
  if (name_.size() > maxBytes) {
    Kyn::throwRangeException("VrfName::bytes > 100 not allowed");
  }
}

}  // namespace L3
