#include "devicehost/cloud/AsideFacts.h"

#include <algorithm>

#include <json/value.h>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

constexpr const char* kCameraId = "cameraId";
constexpr const char* kRefusedFirst = "refusedFirst";
constexpr const char* kRefusedLast = "refusedLast";
constexpr const char* kRefusals = "refusals";
constexpr const char* kUnreadableTries = "unreadable";
constexpr const char* kCameraPause = "cameraPause";
constexpr const char* kCameraTries = "cameraRefusals";
constexpr const char* kCameraTriesAtFirst = "cameraRefusalsAtFirst";
constexpr const char* kCameraTakenAt = "cameraTakenAt";
constexpr const char* kRefusedNew = "refusedAt";

}  // namespace

AsideFacts AsideFacts::read(const std::string& text) {
  using namespace jsonfields;
  const Json::Value facts = stringToJson(text);
  AsideFacts f;
  f.camera = getInt(facts, kCameraId);
  f.count = std::max(0, getInt(facts, kRefusals));
  if (f.count > 0) {
    f.first = getInt64(facts, kRefusedFirst);
    f.last = getInt64(facts, kRefusedLast);
    f.unreadable = std::min(std::max(0, getInt(facts, kUnreadableTries)), f.count);
    f.cameraPause = std::max<int64_t>(0, getInt64(facts, kCameraPause));
  }
  f.refusedNew = getInt64(facts, kRefusedNew) != 0;
  f.cameraTries = std::max(0, getInt(facts, kCameraTries));
  f.cameraTakenAt = std::min(std::max(0, getInt(facts, kCameraTakenAt)), f.cameraTries);
  // A count at its first refusal past the camera's own is none a run of
  // ours wrote: read as unknown, which gives up no sooner.
  const int atFirst = getInt(facts, kCameraTriesAtFirst, kUnknown);
  if (atFirst != kUnknown && atFirst <= f.cameraTries) f.cameraTriesAtFirst = atFirst;
  return f;
}

std::string AsideFacts::writtenInto(const std::string& text) const {
  Json::Value facts = stringToJson(text);
  if (!facts.isObject()) return "";
  facts[kRefusedFirst] = Json::Int64(first);
  facts[kRefusedLast] = Json::Int64(last);
  facts[kRefusals] = count;
  // Only once a try found the file unreadable: the facts of a segment its
  // store refused stay as they were.
  if (unreadable > 0) facts[kUnreadableTries] = unreadable;
  // The gate its refusal closed, for a restart; a try that found the file
  // unreadable closed none.
  if (cameraPause > 0) {
    facts[kCameraPause] = Json::Int64(cameraPause);
  } else {
    facts.removeMember(kCameraPause);
  }
  facts[kCameraTries] = cameraTries;
  if (cameraTakenAt > 0) {
    facts[kCameraTakenAt] = cameraTakenAt;
  } else {
    facts.removeMember(kCameraTakenAt);
  }
  if (cameraTriesAtFirst != kUnknown) {
    facts[kCameraTriesAtFirst] = cameraTriesAtFirst;
  } else {
    facts.removeMember(kCameraTriesAtFirst);
  }
  return jsonToString(facts);
}
