// The gateway link's side of the peer-to-peer client: the account mode from
// the session record, live media to the play view, file messages to the bus,
// and a viewer's play, stop and acknowledgement to the device host (hooks the
// application installs; the device host sits above the link). Called on the
// P2P receive thread; holds only the link's pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/p2p/P2PClientSink.h"

class LinuxNetMgr;

class LinuxNetP2PSink : public P2PClientSink {
 public:
  explicit LinuxNetP2PSink(LinuxNetMgr* link) : link_(link) {}

  struct PlayHooks {
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void()> ack;
    // The account's media key (the session sits above the link).
    std::function<std::string()> mediaKey;
  };
  // Any thread; a call already under way finishes with the hooks it took.
  static void setPlayHooks(PlayHooks hooks);

  int accountMode() override;
  void startP2PPlay() override;
  void stopP2PPlay() override;
  void p2pPlayAck() override;
  std::string mediaKey() override;
  void dispatchP2PMedia(const std::string& message) override;
  void onFileMessage(int32_t peerId, const std::string& data) override;

 private:
  static PlayHooks playHooks();

  LinuxNetMgr* const link_;
};
