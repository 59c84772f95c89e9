// One camera of the account as the server describes it. Plain value: the
// session store hands out copies, so any thread may hold one.
#pragma once

#include <string>

struct CameraInfo {
  int id = 0;
  int camera_handler_id = 0;
  int type = 0;
  std::string name;
  std::string username;
  std::string password;
  std::string spare_text1;  // not filled from the account lists
  std::string ip_address;
  int http_port = 0;
  int rtsp_port = 0;
  std::string parameters;  // JSON text
  std::string date_created;
  std::string date_updated;
  int addr_id = 0;  // the camera's gateway address id
  int hub_id = 0;
  int spare_int1 = 0;        // not filled from the account lists
  std::string spare_text2;   // not filled from the account lists
  // Only this PC's own camera record carries the next three.
  bool is_live = false;
  bool motion_detect = false;
  bool sound_detect = false;
  std::string json;  // the whole camera object as compact JSON text
  int spare_int2 = 0;  // not filled from the account lists
};
