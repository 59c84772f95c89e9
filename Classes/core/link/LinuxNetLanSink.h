// The gateway link's side of the LAN datagram endpoint: the link's address
// family, the device key from the in-memory cache, and the handler the
// application shell gives (the session store's LAN device registry). Called
// on the LAN receive thread and by senders; holds only the link's pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/lan/LanDatagramSink.h"

class LinuxNetMgr;

class LinuxNetLanSink : public LanDatagramSink {
 public:
  explicit LinuxNetLanSink(LinuxNetMgr* link) : link_(link) {}

  // Takes each opened datagram (command, type, payload, sender address);
  // without one they are dropped. Any thread.
  using Handler = std::function<void(uint8_t command, uint8_t type, const std::string& payload,
                                     const std::string& address)>;
  static void setHandler(Handler handler);

  bool overIpv6() override;
  std::string privateKeyPem() override;
  void onLanDatagram(uint8_t command, uint8_t type, uint8_t mode, const std::string& payload,
                     const std::string& address) override;

 private:
  LinuxNetMgr* const link_;
};
