/*
 * Passes a viewer's live request on to the device that serves the camera and falls back to the
 * synthetic camera when the device cannot be reached. onSignal looks up the record and the device,
 * forwards the command under the viewer's address, and answers a start with the outcome; other
 * commands get no answer. Records and devices set while running take precedence over the account's
 * fixed list, and the mutex guards those two maps.
 */
#include "gateway/RelayHandlers.h"

#include <json/json.h>

#include <memory>

namespace gatewaypeer {

namespace {

std::string compactJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

bool parseObject(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string errors;
  // jsoncpp reports bad text by returning false but throws when the nesting passes its depth
  // limit, so both ways out are treated as a failed parse.
  try {
    return reader->parse(text.data(), text.data() + text.size(), out, &errors) && out->isObject();
  } catch (const std::exception&) {
    return false;
  }
}

// Missing and non-integer members read as 0, which serves here as "no such camera, device or
// command".
int intOf(const Json::Value& v, const char* key) { return v[key].isInt() ? v[key].asInt() : 0; }

}  // namespace

RelayHandlers::RelayHandlers(GatewayPeer& peer, Json::Value cameras) : peer_(peer), cameras_(std::move(cameras)) {}

void RelayHandlers::install() {
  peer_.setHandler(83, [this](GatewayPeer&, const PeerFrame& f) { onSignal(f); });
}

void RelayHandlers::setCameraDevice(int cameraId, int addrId) {
  std::lock_guard<std::mutex> guard(mutex_);
  devices_[cameraId] = addrId;
}

void RelayHandlers::serveCamera(const Json::Value& record) {
  int cameraId = intOf(record, "id");
  int addrId = intOf(record, "addr_id");
  // A record without a positive id and address is dropped, so the two maps are filled together or
  // not at all.
  if (cameraId <= 0 || addrId <= 0) return;
  std::lock_guard<std::mutex> guard(mutex_);
  served_[cameraId] = record;
  devices_[cameraId] = addrId;
}

bool RelayHandlers::playSynthetic(int viewer, int cameraId, int command, int device) {
  switch (command) {
    case 1:
      return synthetic_->startFor(viewer, cameraId, device);
    case 2:
      synthetic_->keepAlive(viewer, cameraId);
      return true;
    case 3:
      synthetic_->stopFor(viewer, cameraId);
      return true;
    default:
      return false;
  }
}

Json::Value RelayHandlers::cameraRecord(int cameraId) const {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = served_.find(cameraId);
    if (it != served_.end()) return it->second;
  }
  if (!cameras_.isArray()) return Json::Value();
  for (const Json::Value& camera : cameras_) {
    if (camera.isObject() && intOf(camera, "id") == cameraId) return camera;
  }
  return Json::Value();
}

int RelayHandlers::deviceOf(int cameraId) const {
  {
    // The lock ends with this block because cameraRecord takes the same non-recursive mutex;
    // calling it while holding the lock would deadlock.
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = devices_.find(cameraId);
    if (it != devices_.end()) return it->second;
  }
  return intOf(cameraRecord(cameraId), "addr_id");
}

// Only a viewer's request to the server is handled here; frames a device
// addresses to a viewer never reach a handler (the peer routes them).
void RelayHandlers::onSignal(const PeerFrame& frame) {
  Json::Value request;
  if (frame.type != 0 || !parseObject(frame.payload, &request)) return;
  int cameraId = intOf(request, "cameraId");
  int command = intOf(request, "command");
  Json::Value record = cameraRecord(cameraId);
  int device = deviceOf(cameraId);
  Json::Value forward;
  forward["command"] = command;
  if (command == 1) {
    forward["cameraInfo"] = record;
  } else {
    forward["cameraId"] = cameraId;
  }
  bool delivered = device > 0 && peer_.sendToAddr(device, 83, 0, compactJson(forward), frame.sender, false, false);
  // The synthetic camera steps in only for a camera with a known record, and its result for a
  // start becomes the status below.
  if (!delivered && synthetic_ && record.isObject()) delivered = playSynthetic(frame.sender, cameraId, command, device);
  if (command != 1) return;
  Json::Value answer;
  answer["command"] = 1;
  // A delivered start is answered with status 1 and code 0, a failed one with status 0 and code
  // 144.
  answer["status"] = delivered ? 1 : 0;
  answer["code"] = delivered ? 0 : kCameraDidNotConnect;
  peer_.reply(frame, compactJson(answer));
}

}  // namespace gatewaypeer
