// One request waiting in the request queue. Plain value; UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/link/GatewayFrame.h"

struct ServerRequest {
  uint8_t cmd = 0;
  uint8_t type = 0;
  std::string body;
  int32_t mode = GatewayFrame::kModePlain;
  int32_t target = GatewayFrame::kServerAddrId;
  std::string extra;  // always empty
  int64_t enqueued = 0;  // wall-clock seconds
};
