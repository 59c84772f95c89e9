// One queued piece of sound for the speaker: PCM or one AAC packet (with its
// ADTS header). Plain value.
#pragma once

#include <string>

struct AudioPacket {
  // The Windows queue element holds this much; longer input is refused.
  static constexpr size_t kMaxBytes = 8192;
  bool isAac = false;
  std::string data;
};
