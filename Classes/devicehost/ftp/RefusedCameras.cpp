/*
 * Holds a set of camera ids in memory and mirrors it to one JSON file. Loading comes first, since
 * it empties the set and fixes the path later saves write to; a newly refused or newly taken
 * camera then rewrites the whole file.
 */
#include "devicehost/ftp/RefusedCameras.h"

#include <cstring>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/SpoolFiles.h"

namespace {

constexpr const char* kMember = "refusedCameras";
// Bounded as the account's cameras are: a file that lists more is none
// this program wrote.
constexpr Json::ArrayIndex kMostCameras = 4096;

}  // namespace

bool RefusedCameras::load(const std::string& path) {
  path_ = path;
  cameras_.clear();
  failSaid_ = false;
  if (path_.empty()) return false;
  int error = 0;
  const std::string text = spoolfiles::readWhole(path_, &error);
  if (error != 0) return false;
  const Json::Value file = stringToJson(text);
  const Json::Value& list = jsonfields::member(file, kMember);
  if (!list.isArray() || list.size() > kMostCameras) {
    cocos2d::log("ftp: %s holds no list of refused cameras; read as none refused", path_.c_str());
    // True although nothing was read: false would make ServiceAnswers::reset adopt its marked
    // cameras over this file.
    return true;
  }
  for (const Json::Value& camera : list) {
    // Bad entries are skipped one by one: [11, "x", -3, 11] loads as {11}.
    if (camera.isInt() && camera.asInt() > 0) cameras_.insert(camera.asInt());
  }
  return true;
}

void RefusedCameras::adopt(const std::set<int>& cameras) {
  cameras_ = cameras;
  save();
}

void RefusedCameras::refused(int camera) {
  // A repeated "no" inserts nothing and so costs no disk write.
  if (camera <= 0 || !cameras_.insert(camera).second) return;
  save();
}

bool RefusedCameras::taken(int camera) {
  if (cameras_.erase(camera) == 0) return false;
  save();
  return true;
}

void RefusedCameras::save() {
  if (path_.empty()) return;
  Json::Value list(Json::arrayValue);
  for (int camera : cameras_) list.append(camera);
  Json::Value file(Json::objectValue);
  file[kMember] = list;
  const int error = spoolfiles::writeFileAtomically(path_, jsonToString(file));
  if (error == 0) {
    // Success arms the message again: fail, fail, success, fail logs twice.
    failSaid_ = false;
    return;
  }
  if (failSaid_) return;
  failSaid_ = true;
  cocos2d::log("ftp: the cameras whose new recordings the service refuses cannot be written to %s: %s; kept in "
               "memory until the next start",
               path_.c_str(), strerror(error));
}
