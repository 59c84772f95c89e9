#include "core/link/LinuxNetP2PSink.h"

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"

int LinuxNetP2PSink::accountMode() { return SessionState::getInstance()->get().mode; }

// The play view is called through a counted reference with no link lock
// held: a screen torn down meanwhile stays alive until the call is over.
void LinuxNetP2PSink::dispatchP2PMedia(const std::string& message) { link_->dispatchP2PMedia(message); }

void LinuxNetP2PSink::onFileMessage(int32_t peerId, const std::string& data) {
  int ownAddrId = SessionState::getInstance()->get().ownAddrId;
  abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, 1, peerId, ownAddrId,
                                                           FRAME_CMD_FILE_DATA, FRAME_CMD_RES, data);
}
