// This PC's real gateway link to a stand-in gateway on loopback, signed in as
// a device whose session the stand-in bound directly (no login exchange):
// the set-up of the roads from the device host to the service. Test thread
// only.
#pragma once

#include <memory>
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

  // The stand-in, started, with the device's address id; handlers are
  // installed on peer() between this and connect().
  bool startGateway();
  // The session pointed at the stand-in, the link started and installed as
  // the process's gateway link port.
  void connect();
  // Once the link is connected: the stand-in binds its session, as a login
  // would. False when the link did not connect in time.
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
};

}  // namespace testsupport
