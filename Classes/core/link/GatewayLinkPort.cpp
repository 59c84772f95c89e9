/*
 * Holds the process-wide link in an atomic pointer it does not own; get() falls back to a static
 * detached link on null.
 */
#include "core/link/GatewayLinkPort.h"

#include <atomic>

#include "core/link/DetachedGatewayLink.h"

namespace {
std::atomic<GatewayLinkPort*> installed{nullptr};

GatewayLinkPort* detached() {
  static DetachedGatewayLink link;
  return &link;
}
}  // namespace

GatewayLinkPort* GatewayLinkPort::get() {
  GatewayLinkPort* link = installed.load();
  return link ? link : detached();
}

void GatewayLinkPort::install(GatewayLinkPort* link) { installed.store(link); }
