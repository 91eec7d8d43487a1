// The names that the value macros declare a decoding constructor with,
// X(Kyn::NboAttrLog::In*, Kyn::StreamBogon). The attribute log defines them
// (OstraVorn/platform/log/In.h, StreamBogon.h); a caller of the constructor includes those.
#pragma once

namespace Kyn {

struct StreamBogon;

namespace NboAttrLog {
class In;
}  // namespace NboAttrLog

}  // namespace Kyn
