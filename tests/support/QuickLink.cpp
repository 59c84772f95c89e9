#include "support/QuickLink.h"

#include "core/base/ByteStrings.h"
#include "core/link/SessionState.h"

namespace testsupport {

LinuxNetMgr::Options quickLinkOptions() {
  LinuxNetMgr::Options options;
  options.reconnectPauseMs = 20;
  options.sendIdleSleepMs = 5;
  options.dataChannel.idleSleepMs = 20;
  options.dataChannel.receiveTimeoutMs = 100;
  options.dataChannel.sendLoopMs = 5;
  return options;
}

void pointSessionAt(const QuickSession& session) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverHost = session.host;
    s.defaultServerIp = session.host;
    s.serverPort = session.port;
    s.defaultServerPort = session.port;
    s.ownAddrId = session.ownAddrId;
    s.serverPublicKey = session.serverPublicKey;
    s.token = session.token;
    s.aesKey = hexStringToBytes(session.token);
    s.sessionUserId = session.userId;
    s.userId = session.userId;
    s.mode = session.mode;
  });
}

}  // namespace testsupport
