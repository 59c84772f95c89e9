// What ffprobe reads from an elementary stream file, in the short forms the
// capture tests compare. Test thread only.
#pragma once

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

inline std::string probeSize(const std::string& path) {
  std::string out;
  testsupport::runCommand("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0:s=x '" + path + "'", &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == 'x')) out.pop_back();
  return out;
}

}  // namespace mediaprobe
