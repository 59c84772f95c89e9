// One recorded file of a camera as the recordings reply lists it, with the
// address it is fetched from. Plain value; UI thread.
#pragma once

#include <cstdint>
#include <string>

struct RecordedClip {
  int64_t start_time = 0;    // epoch ms
  int64_t end_time = 0;      // epoch ms
  int64_t expired_time = 0;  // epoch ms
  int64_t event_time = 0;    // epoch ms of a motion or sound event inside, 0 none
  bool expiring = false;     // never played
  std::string path;
  std::string host;  // scheme and host; host + path is the file's address
  std::string storage_type;
  std::string protocol = "http";
  int32_t camera_type = 0;
  int32_t camera_id = 0;
  std::string keyFrameRecord;
};
