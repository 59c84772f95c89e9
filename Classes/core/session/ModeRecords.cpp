/*
 * Routes the records in a role-change answer to the session store. keep first has read turn the
 * answer into an object, then passes on the parts that belong to the given mode; in hub mode a
 * camera record is ignored even when present.
 */
#include "core/session/ModeRecords.h"

#include "core/base/AccountMode.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/session/AccountData.h"

Json::Value ModeRecords::read(const Json::Value& modeInfo) {
  Json::Value info = modeInfo.isString() ? stringToJson(modeInfo.asString()) : modeInfo;
  return info.isObject() ? info : Json::Value(Json::objectValue);
}

void ModeRecords::keep(const Json::Value& modeInfo, int mode) {
  const Json::Value info = read(modeInfo);
  AccountData* session = AccountData::getInstance();
  const Json::Value& camera = jsonfields::member(info, "cameraInfo");
  const Json::Value& hub = jsonfields::member(info, "hubInfo");
  switch (mode) {
    case kModeCamera:
      if (camera.isObject()) session->setLocalCameraInfo(jsonToString(camera));
      if (hub.isObject()) session->setLocalHubInfo(jsonToString(hub));
      return;
    case kModeHub:
      if (hub.isObject()) session->setLocalHubInfo(jsonToString(hub));
      return;
    case kModeViewer: {
      const Json::Value& cameras = jsonfields::member(info, "cameraList");
      const Json::Value& hubs = jsonfields::member(info, "hubList");
      // An empty array still counts as a list and is handed on; a missing list is not, so the
      // store keeps its own.
      if (cameras.isArray()) session->setCameraList(cameras);
      if (hubs.isArray()) session->setHubList(hubs);
      return;
    }
    default:
      return;
  }
}
