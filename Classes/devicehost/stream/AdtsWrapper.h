// Gives raw AAC frames from a stream (an IP camera's RTSP audio) the ADTS
// header they need to play on their own, configured from the stream's
// AudioSpecificConfig. With channel configuration 0 the first frame also
// carries the stream's program config element. Owned by one relay thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class AdtsWrapper {
 public:
  // Largest frame an ADTS header can describe (13-bit length).
  static constexpr size_t kMaxFrame = 8191;

  // False (frames are then left unchanged) for a configuration ADTS cannot
  // carry: an object type outside 1..4, an explicit frequency, a 960-sample
  // frame, a core coder or an extension.
  bool configure(const uint8_t* asc, size_t length);
  bool enabled() const { return enabled_; }

  // The frame behind its header; false when it cannot take one (too long).
  bool wrap(const uint8_t* frame, size_t length, std::string* out);

  const std::string& pceBytes() const { return pce_; }

 private:
  bool enabled_ = false;
  int objectType_ = 0;
  int frequencyIndex_ = 0;
  int channels_ = 0;
  std::string pce_;  // element id and copied bits; sent once
};
