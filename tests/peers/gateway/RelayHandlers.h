// The stand-in gateway's live-relay side: a viewer's 83 start / keep-alive /
// stop is forwarded to the device that serves the camera (sender = the
// viewer's address id), and the start is answered. A camera whose device is
// not connected is played by the synthetic camera when there is one. The device's own frames
// reach the viewer by the peer's routing on their target id. Handlers run
// on the peer's I/O thread; the camera map is under this object's mutex.
#pragma once

#include <json/value.h>

#include <map>
#include <mutex>
#include <string>

#include "gateway/GatewayPeer.h"
#include "gateway/SyntheticCamera.h"

namespace gatewaypeer {

class RelayHandlers {
 public:
  // Camera code when the camera's device did not connect.
  static constexpr int kCameraDidNotConnect = 144;

  // cameras: the account's camera records (fixture "cameras").
  RelayHandlers(GatewayPeer& peer, Json::Value cameras);
  // Registers the 83 handler; the object must outlive the peer's run.
  void install();
  // The device (address id) that serves a camera, over the record's addr_id.
  void setCameraDevice(int cameraId, int addrId);
  // A camera the account gained while running (a program signed in as this
  // PC's camera): its record, served by the device of its addr_id.
  void serveCamera(const Json::Value& record);
  // Plays the account's cameras whose device is not connected (not owned;
  // it must outlive the peer's run).
  void setSyntheticCamera(SyntheticCamera* camera) { synthetic_ = camera; }

 private:
  void onSignal(const PeerFrame& frame);
  bool playSynthetic(int viewer, int cameraId, int command, int device);
  Json::Value cameraRecord(int cameraId) const;
  int deviceOf(int cameraId) const;

  GatewayPeer& peer_;
  const Json::Value cameras_;
  mutable std::mutex mutex_;  // the two maps
  std::map<int, int> devices_;
  std::map<int, Json::Value> served_;
  SyntheticCamera* synthetic_ = nullptr;
};

}  // namespace gatewaypeer
