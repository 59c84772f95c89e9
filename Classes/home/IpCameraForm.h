// What the form of an IP camera (record type 0 or 2) shows, read from the
// camera's record and the account's hubs, and the camera edit a save sends.
// A save changes only what the rows hold: a hub the form could not match,
// an alarm mode or alarm type no row offers and an unset protocol pass
// through as stored, so an unrelated save never detaches the camera from
// its hub or rewrites its alarm settings. Value type; any thread.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "core/session/CameraInfo.h"

struct HubChoice {
  int id = -1;
  int addr_id = 0;
  std::string name;
  std::string ftp_url;  // "host:port" from the hub's parameters; "" when absent
};

struct IpCameraForm {
  static constexpr int kNoHub = -1;
  static constexpr int kDefaultSnapshotPort = 80;

  // The rows' contents; keys are "" where the row shows nothing.
  std::string name;
  std::string username;
  std::string password;
  std::string ip;
  std::string port;
  std::string protocolKey;  // "1" RTSP, "2" HTTP, "3" HTTPS
  std::string videoAddress;
  std::string snapshotUrl;
  std::string snapshotPort;
  std::string publicIp;    // type 0 only
  std::string publicPort;  // type 0 only
  std::string alarmKey;    // "0" None, "3" Motion and Sound
  std::string sensorKey;   // "0" Perimeter, "1" Interior, "2" None
  bool flip = false;
  int hubIndex = -1;  // into the hub choices; -1: none matched

  // A reply record of another type is edited as type 0 without a hub, else 2.
  static int formType(int type, int hubId);
  // The hub list reply's hubs of type 1, in reply order.
  static std::vector<HubChoice> hubChoices(const Json::Value& reply);
  static IpCameraForm fromCamera(const CameraInfo& camera, const std::vector<HubChoice>& hubs);

  // A port the user typed: 1..65535, or 0 when it is none.
  static int portOf(const std::string& text);

  // 0 when the rows can be saved, else the text id that says what is wrong.
  int problem(const CameraInfo& camera) const;
  // The camera edit body; call only when problem() is 0.
  Json::Value body(const CameraInfo& camera, const std::vector<HubChoice>& hubs) const;
};
