// What ffprobe reads from an elementary stream file, in the short forms the
// capture tests compare, and what an Annex B payload holds. Test thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/TempDir.h"

namespace mediaprobe {

// One character per decoded frame: 1 for a key frame, 0 otherwise.
inline std::string probeKeyFrames(const std::string& path) {
  std::string out;
  testsupport::runCommand("ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 '" + path + "'", &out);
  std::string flags;
  for (char c : out) {
    if (c == '0' || c == '1') flags += c;
  }
  return flags;
}

// The pictures an Annex B payload begins: coded slices (NAL unit types 1
// to 5) whose first macroblock is 0, the first bit of the slice header
// set (ue(v) of 0). A picture cut into slices counts once, a delimiter
// alone not at all, as a decoder sees them.
inline int picturesBegunIn(const std::string& annexB) {
  int count = 0;
  for (size_t at = 0; at + 4 < annexB.size(); ++at) {
    if (annexB[at] != 0 || annexB[at + 1] != 0 || annexB[at + 2] != 1) continue;
    const int type = static_cast<uint8_t>(annexB[at + 3]) & 0x1F;
    if (type >= 1 && type <= 5 && (static_cast<uint8_t>(annexB[at + 4]) & 0x80) != 0) ++count;
  }
  return count;
}

inline std::string probeSize(const std::string& path) {
  std::string out;
  testsupport::runCommand("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0:s=x '" + path + "'", &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == 'x')) out.pop_back();
  return out;
}

}  // namespace mediaprobe
