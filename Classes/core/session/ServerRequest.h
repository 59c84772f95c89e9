// One request waiting in the request queue. Plain value; UI thread only.
#pragma once

#include <cstdint>
#include <string>

struct ServerRequest {
  uint8_t cmd = 0;
  uint8_t type = 0;
  std::string body;
  int32_t mode = 0xFD;
  int32_t target = -1;
  std::string extra;  // always empty
  int64_t enqueued = 0;  // wall-clock seconds
};
