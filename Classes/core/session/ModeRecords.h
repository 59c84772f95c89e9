// This PC's records in the server's answer to a change of role ("modeInfo"
// of reply 19): the camera record and the hub record are its inner
// "cameraInfo" and "hubInfo" objects, the viewer's lists its "cameraList"
// and "hubList". One reading for every screen that takes such an answer, so
// an answer that carries no record (or names another role) leaves the one
// this PC holds as it is. Stateless; UI thread (the session store guards
// its own fields).
#pragma once

#include <json/value.h>

class ModeRecords {
 public:
  // "modeInfo" given as an object or as its JSON text; anything else reads
  // as an empty object.
  static Json::Value read(const Json::Value& modeInfo);
  // Keeps what the answer carries for the new role: camera mode (2) the
  // camera and hub records, hub mode (3) the hub record, the viewer (1) the
  // camera and hub lists. A record or list that is missing, or is not an
  // object (an array for the lists), changes nothing.
  static void keep(const Json::Value& modeInfo, int mode);
};
