// The tag that selects a value's decoding constructor, X(Kyn::NboAttrLog::In*, StreamBogon):
// a value made that way reads its items from the log input, in the order its encoder wrote
// them.
#pragma once

namespace Kyn {

struct StreamBogon {};

}  // namespace Kyn
