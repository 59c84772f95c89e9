/*
 * Keeps this PC's own camera record in two forms under one lock: the parsed camera_ and the JSON
 * text cameraText_. A setter edits the record inside a locked block, then calls publish, which
 * passes the result to AccountData, and finally sends the server an edit frame. publish and
 * sendCameraRecord take the lock themselves, so they are called after that block has ended.
 * parseCameraInfo also completes an incoming record with defaults, a password and this PC's
 * address.
 */
#include "core/session/CameraData.h"

#include <cstdlib>

#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::has;
using jsonfields::member;

namespace {

// Which device receives the live-state report besides the server.
constexpr int32_t kLiveStateTarget = -2;

// Text that is not a JSON object gives an empty object, so callers can set keys on the result
// without testing it.
Json::Value objectOf(const std::string& text) {
  Json::Value v = stringToJson(text);
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

// "parameters" arrives as a JSON text or, from some servers, as an object.
std::string parametersOf(const Json::Value& record) {
  const Json::Value& p = member(record, "parameters");
  if (p.isString()) return p.asString();
  if (p.isObject()) return jsonToString(p);
  return "{}";
}

// A missing key counts as on; a key that is present must be 1.
bool onUnlessAbsent(const Json::Value& parameters, const char* key) {
  return !has(parameters, key) || getInt(parameters, key) == 1;
}

void sendFrame(uint8_t cmd, const std::string& body, int32_t target) {
  GatewayLinkPort::get()->sendFrame(cmd, 0, body, GatewayFrame::kModeAes, target);
}

}  // namespace

bool CameraData::getFlag() {
  ScopedLock guard(lock_);
  return flag_;
}

void CameraData::setFlag(bool flag) {
  ScopedLock guard(lock_);
  flag_ = flag;
}

std::string CameraData::newPassword() {
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // The terminating zero of the literal is not part of the alphabet, which leaves 56 characters.
  constexpr size_t kAlphabetSize = sizeof kAlphabet - 1;
  // Bytes at or above this would favour the first letters.
  constexpr unsigned kAcceptBelow = 256 - 256 % kAlphabetSize;
  // 256 % 56 is 32, so bytes from 224 up are rejected and each character has exactly four byte
  // values. Byte 200 gives index 200 % 56 = 32; byte 230 is skipped.
  std::string code;
  while (code.size() < kPasswordLength) {
    // Draws twice the bytes needed, as some are rejected; the outer loop draws again if a batch
    // still falls short.
    for (unsigned char b : makeRandomBytes(static_cast<int>(2 * kPasswordLength))) {
      if (b >= kAcceptBelow) continue;
      code.push_back(kAlphabet[b % kAlphabetSize]);
      if (code.size() == kPasswordLength) break;
    }
  }
  return code;
}

// The caller must hold lock_. cameraText_ is not touched here, so the caller also has to bring
// that in step.
void CameraData::fillFrom(const Json::Value& r) {
  camera_.id = has(r, "id") ? getInt(r, "id") : getInt(r, "cameraId");
  camera_.name = getText(r, "name");
  camera_.username = getText(r, "username");
  camera_.password = getText(r, "password");
  camera_.parameters = parametersOf(r);
  camera_.addr_id = getInt(r, "addr_id");
  camera_.ip_address = getText(r, "ip_address");
  camera_.rtsp_port = getInt(r, "rtsp_port");
  camera_.http_port = getInt(r, "http_port");
  // Unlike the other fields, the handler id keeps its old value when the record has none.
  if (has(r, "camera_handler_id")) camera_.camera_handler_id = getInt(r, "camera_handler_id");
  Json::Value p = objectOf(camera_.parameters);
  camera_.is_live = getInt(p, "is_live") == 1;
  camera_.motion_detect = onUnlessAbsent(p, "motion_detect");
  camera_.sound_detect = onUnlessAbsent(p, "sound_detect");
  saveLocally_ = getInt(p, "video_save_local") != 0;
}

void CameraData::parseCameraInfo(const std::string& modeInfo) {
  Json::Value info = objectOf(modeInfo);
  // A copy, so the changes below can be written into it before it becomes cameraText_.
  Json::Value r = member(info, "cameraInfo");
  if (!r.isObject()) return;
  {
    ScopedLock guard(lock_);
    fillFrom(r);
    Json::Value p = objectOf(camera_.parameters);
    // Only missing keys get a default; settings already in the record survive.
    if (!has(p, "video_save_local")) p["video_save_local"] = 0;
    if (!has(p, "video_framerate")) p["video_framerate"] = 9;
    if (!has(p, "video_bitrate")) p["video_bitrate"] = 4;
    if (!has(p, "flash_light")) p["flash_light"] = false;  // no torch on this platform
    if (!has(p, "torch_mode")) p["torch_mode"] = 1;
    saveLocally_ = getInt(p, "video_save_local") != 0;
    // Nothing in this system knows a peer id for this PC: viewers get 0.
    p["peerId"] = 0;
    // An existing password is kept. A new one goes into both camera_ and r, so that the parsed
    // record and the text sent to the server agree.
    if (camera_.password.empty()) {
      camera_.username = kDefaultUserName;
      camera_.password = newPassword();
      r["username"] = camera_.username;
      r["password"] = camera_.password;
    }
    // Address and port describe this PC, so they overwrite what the record brought.
    camera_.ip_address = GatewayLinkPort::get()->getLocalIp();
    camera_.rtsp_port = kRtspPort;
    camera_.parameters = jsonToString(p);
    r["ip_address"] = camera_.ip_address;
    r["rtsp_port"] = camera_.rtsp_port;
    r["parameters"] = camera_.parameters;
    // Comes last, once r holds every change made above.
    cameraText_ = jsonToString(r);
  }
  publish();
  sendCameraRecord();
}

// Takes the text as given: no defaults are added, no password is made and nothing goes to the
// server.
void CameraData::updateCameraInfo(const std::string& cameraJson) {
  Json::Value r = objectOf(cameraJson);
  {
    ScopedLock guard(lock_);
    cameraText_ = cameraJson;
    fillFrom(r);
  }
  publish();
}

CameraInfo CameraData::getCameraInfo() {
  ScopedLock guard(lock_);
  return camera_;
}

std::string CameraData::getCameraText() {
  ScopedLock guard(lock_);
  return cameraText_;
}

bool CameraData::isSaveLocally() {
  ScopedLock guard(lock_);
  return saveLocally_;
}

int CameraData::getAlarmMode() {
  ScopedLock guard(lock_);
  return getInt(objectOf(camera_.parameters), "alarm_mode");
}

// The caller must hold lock_. Starting from cameraText_ keeps the fields that camera_ does not
// model. The text is returned so the caller can send it after releasing the lock.
std::string CameraData::storeParameters(const Json::Value& parameters) {
  camera_.parameters = jsonToString(parameters);
  Json::Value r = objectOf(cameraText_);
  r["parameters"] = camera_.parameters;
  r["cameraId"] = static_cast<Json::UInt>(camera_.id);
  cameraText_ = jsonToString(r);
  return cameraText_;
}

void CameraData::setUseBackCamera(bool back) {
  std::string text;
  {
    ScopedLock guard(lock_);
    Json::Value p = objectOf(camera_.parameters);
    p["use_back_camera"] = back ? 1 : 0;
    text = storeParameters(p);
  }
  publish();
  sendFrame(FRAME_CMD_CAMERA_EDIT, text, GatewayFrame::kServerAddrId);
}

void CameraData::setIsLive(bool live) {
  std::string text;
  {
    ScopedLock guard(lock_);
    camera_.is_live = live;
    Json::Value p = objectOf(camera_.parameters);
    p["is_live"] = live ? 1 : 0;
    camera_.parameters = jsonToString(p);
    // The report carries the new parameters; the stored camera text keeps
    // its own until the next full update.
    Json::Value r = objectOf(cameraText_);
    r["parameters"] = camera_.parameters;
    r["cameraId"] = static_cast<Json::UInt>(camera_.id);
    text = jsonToString(r);
  }
  // publish lays camera_.parameters over the stored text, so AccountData sees the new live state
  // although cameraText_ was left alone.
  publish();
  sendFrame(FRAME_CMD_CAMERA_EDIT, text, GatewayFrame::kServerAddrId);
  sendFrame(FRAME_CMD_CAMERA_LIVE_STATE, text, kLiveStateTarget);
}

// Picks the entry with the smallest number after the colon: "1920:1080", "640:480", "1280:720"
// gives 1. Equal heights keep the earlier entry. The result is 0 when no entry is well formed, and
// also for an empty list, so callers must test for that before indexing.
int CameraData::defaultSizeIndex(const std::vector<std::string>& sizes) {
  int best = -1;
  long bestHeight = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string& s = sizes[i];
    size_t colon = s.find(':');
    if (colon == std::string::npos || s.find(':', colon + 1) != std::string::npos) continue;
    char* end = nullptr;
    std::string heightText = s.substr(colon + 1);
    long height = std::strtol(heightText.c_str(), &end, 10);
    // Rejects "640:" as empty and "640:480p" because the parse stops at the p.
    if (heightText.empty() || *end != '\0') continue;
    if (best < 0 || height < bestHeight) {
      best = static_cast<int>(i);
      bestHeight = height;
    }
  }
  return best < 0 ? 0 : best;
}

void CameraData::setVideoSizes(const std::vector<std::string>& back, const std::vector<std::string>& front) {
  // Without back sizes nothing is stored, even if front sizes were given.
  if (back.empty()) return;
  std::string text;
  {
    ScopedLock guard(lock_);
    Json::Value p = objectOf(camera_.parameters);
    Json::Value backList(Json::arrayValue), frontList(Json::arrayValue);
    for (const std::string& s : back) backList.append(s);
    for (const std::string& s : front) frontList.append(s);
    p["backVideoSizes"] = backList;
    p["frontVideoSizes"] = frontList;
    auto choose = [&p](const std::vector<std::string>& list, const char* prefix) {
      const std::string key = std::string(prefix) + "_video_size";
      // A size chosen earlier is kept, along with its index, bitrate and frame rate.
      if (list.empty() || has(p, key.c_str())) return;
      int index = defaultSizeIndex(list);
      p[key] = list[static_cast<size_t>(index)];
      p[std::string(prefix) + "_video_index"] = index;
      p[std::string(prefix) + "_video_bitrate"] = 4;
      p[std::string(prefix) + "_video_framerate"] = 9;
    };
    choose(back, "back");
    choose(front, "front");
    text = storeParameters(p);
  }
  publish();
  sendFrame(FRAME_CMD_CAMERA_EDIT, text, GatewayFrame::kServerAddrId);
}

void CameraData::sendCameraRecord() {
  std::string text;
  {
    ScopedLock guard(lock_);
    Json::Value r = objectOf(cameraText_);
    // The id goes out as "cameraId", whichever key the record came with.
    r["cameraId"] = static_cast<Json::UInt>(camera_.id);
    text = jsonToString(r);
  }
  sendFrame(FRAME_CMD_CAMERA_EDIT, text, GatewayFrame::kServerAddrId);
}

void CameraData::publish() {
  std::string text;
  {
    ScopedLock guard(lock_);
    Json::Value r = objectOf(cameraText_);
    // setLocalCameraInfo reads the id under "id" only, so a text that carries just "cameraId"
    // needs it added.
    r["id"] = camera_.id;
    r["parameters"] = camera_.parameters;
    text = jsonToString(r);
  }
  // Called with lock_ released, so it is not held while AccountData stores the record.
  AccountData::getInstance()->setLocalCameraInfo(text);
}
