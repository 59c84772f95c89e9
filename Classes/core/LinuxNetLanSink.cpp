#include "core/LinuxNetLanSink.h"

#include "core/AccountData.h"
#include "core/LinuxNetMgr.h"
#include "core/SessionState.h"

bool LinuxNetLanSink::overIpv6() { return link_->isOverIpv6(); }

std::string LinuxNetLanSink::privateKeyPem() { return SessionState::getInstance()->get().devicePrivateKey; }

// The registry decides by command and type alone; the mode only told the
// endpoint how to open the payload.
void LinuxNetLanSink::onLanDatagram(uint8_t command, uint8_t type, uint8_t, const std::string& payload,
                                    const std::string& address) {
  AccountData::getInstance()->parseLanDatagram(command, type, payload, address);
}
