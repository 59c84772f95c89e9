// The gateway link's side of the peer-to-peer client: the account mode from
// the session record, live media to the play view, file messages to the bus.
// Called on the P2P receive thread; holds only the link's pointer.
#pragma once

#include <cstdint>
#include <string>

#include "core/p2p/P2PClientSink.h"

class LinuxNetMgr;

class LinuxNetP2PSink : public P2PClientSink {
 public:
  explicit LinuxNetP2PSink(LinuxNetMgr* link) : link_(link) {}

  int accountMode() override;
  void dispatchP2PMedia(const std::string& message) override;
  void onFileMessage(int32_t peerId, const std::string& data) override;

 private:
  LinuxNetMgr* const link_;
};
