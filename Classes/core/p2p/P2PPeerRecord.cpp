/*
 * Resets a peer record whole, clearing its flags and stamping it in wall-clock seconds.
 */
#include "core/p2p/P2PPeerRecord.h"

#include <ctime>

void P2PPeerRecord::set(int32_t peerId, const std::string& addr, int32_t peerPort) {
  id = peerId;
  address = addr;
  port = peerPort;
  lastSeen = static_cast<int64_t>(time(nullptr));
  heard = false;
  failed = false;
  waiting = false;
}
