#include "core/link/LinuxNetLanSink.h"

#include <mutex>

#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"

namespace {

std::mutex gHandlerMutex;
LinuxNetLanSink::Handler gHandler;  // under gHandlerMutex

}  // namespace

void LinuxNetLanSink::setHandler(Handler handler) {
  std::lock_guard<std::mutex> guard(gHandlerMutex);
  gHandler = std::move(handler);
}

bool LinuxNetLanSink::overIpv6() { return link_->isOverIpv6(); }

std::string LinuxNetLanSink::privateKeyPem() { return SessionState::getInstance()->get().devicePrivateKey; }

// The registry decides by command and type alone; the mode only told the
// endpoint how to open the payload.
void LinuxNetLanSink::onLanDatagram(uint8_t command, uint8_t type, uint8_t, const std::string& payload,
                                    const std::string& address) {
  Handler handler;
  {
    std::lock_guard<std::mutex> guard(gHandlerMutex);
    handler = gHandler;
  }
  if (handler) handler(command, type, payload, address);
}
