// This PC's real gateway link to a stand-in gateway on loopback, signed in as
// a device whose session the stand-in binds when the link's relogin comes in,
// without answering it (no login exchange): the set-up of the roads from the
// device host to the service. Test thread only, but for the stand-in's
// relogin handler.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "gateway/GatewayPeer.h"
#include "support/TempDir.h"

namespace testsupport {

// The device's link as the device host sees it: no login reply marked it
// signed in, yet its session is bound.
class BoundLink : public LinuxNetLinkPort {
 public:
  using LinuxNetLinkPort::LinuxNetLinkPort;
  bool isLoggedIn() override { return true; }
};

class BoundDeviceLink {
 public:
  static constexpr int kUserId = 43;
  static constexpr const char* kToken = "ffeeddccbbaa99887766554433221100";

  // mode: the account mode the session is in (2 camera, 3 hub).
  explicit BoundDeviceLink(int mode = 2);
  ~BoundDeviceLink();
  BoundDeviceLink(const BoundDeviceLink&) = delete;
  BoundDeviceLink& operator=(const BoundDeviceLink&) = delete;

  // The stand-in, started, with the device's address id and the relogin
  // handler that binds the session; other handlers are installed on peer()
  // between this and connect(), the stand-in's own ones (which answer a
  // relogin) only after bindSession().
  bool startGateway();
  // The session pointed at the stand-in, the link started and installed as
  // the process's gateway link port.
  void connect();
  // Waits until the stand-in has bound the session of the link's first
  // relogin and the link is connected. False when either did not happen in
  // time.
  bool bindSession(int waitMs);

  gatewaypeer::GatewayPeer& peer() { return *peer_; }
  LinuxNetMgr& link() { return *link_; }
  int deviceAddr() const { return deviceAddr_; }

 private:
  const int mode_;
  TempDir state_;  // the stand-in's key and address ids
  std::unique_ptr<gatewaypeer::GatewayPeer> peer_;
  std::unique_ptr<LinuxNetMgr> link_;
  std::unique_ptr<BoundLink> port_;
  int deviceAddr_ = 0;
  std::mutex mutex_;
  std::condition_variable bound_;
  std::string socketId_;  // under mutex_: set by the stand-in's I/O thread
};

}  // namespace testsupport
