// The video bitrate choices offered for a capture size "W:H": seven steps of
// one ladder, starting higher as the smaller side grows. The camera settings
// screen shows them and the device host applies the chosen one. No state;
// any thread.
#pragma once

#include <string>
#include <vector>

// "64k" .. "2048k"; empty when the size does not split at ":".
std::vector<std::string> getBitrateNames(const std::string& videoSize);
// The same choices in kbit/s.
std::vector<int> getBitrateValues(const std::string& videoSize);
