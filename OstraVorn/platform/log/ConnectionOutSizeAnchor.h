// Sets the size limit of an output for a scope, and gives the output its previous limit
// back when the scope ends, by an exception too.
#pragma once

#include <OstraVorn/platform/log/Out.h>

#include <cstdint>

namespace Kyn {

class ConnectionOutSizeAnchor {
 public:
  ConnectionOutSizeAnchor(NboAttrLog::Out& out, std::uint32_t limit) noexcept
      : out_(out), previous_(out.sizeLimit()) {
    out.sizeLimitIs(limit);
  }
  ~ConnectionOutSizeAnchor() { out_.sizeLimitIs(previous_); }
  ConnectionOutSizeAnchor(ConnectionOutSizeAnchor const&) = delete;
  ConnectionOutSizeAnchor& operator=(ConnectionOutSizeAnchor const&) = delete;

 private:
  NboAttrLog::Out& out_;
  std::uint32_t previous_;
};

}  // namespace Kyn
