// Server replies and pushes, login replies and LAN datagrams into the session
// store and the request queue: whatever the bytes, no crash, throw or hang.
// Input: byte 0 command, byte 1 type, byte 2 picks the consumer, rest payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cocos2d.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"

namespace {
void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  // Settings are flushed on many replies: keep them in memory-backed storage.
  char pattern[] = "/dev/shm/orv-fuzz-XXXXXX";
  char tmpPattern[] = "/tmp/orv-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) dir = mkdtemp(tmpPattern);
  if (dir) cocos2d::FileUtils::getInstance()->setWritablePath(dir);
  AccountData::getInstance()->setMode(1);
  ServerChangeMgr::getInstance();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  setUpOnce();
  std::string payload(reinterpret_cast<const char*>(data) + 3, size - 3);
  AccountData* account = AccountData::getInstance();
  switch (data[2] % 4) {
    case 0:
      ServerChangeMgr::getInstance()->handleFrame(data[0], data[1] & 1, -1, payload);
      break;
    case 1:
      account->parseLoginResponse(payload);
      account->setMode(1);  // keep relogin replies in play
      break;
    case 2:
      account->setLanPairingMode(data[1] & 2);
      account->setLanPairingState(1);
      account->parseLanDatagram(data[0] % 5, data[1] % 4, payload, "192.168.1.2");
      break;
    default:
      account->setScheduleList(payload);
      account->isCameraInScheduleAt(data[0], data[1] % 8, 600);
      break;
  }
  ServerChangeMgr::getInstance()->update(0.1f);
  return 0;
}
