// What a device sends for one of its recordings when asked with frame 86:
// the header reply (5), then each indexed second as a key unit followed by
// its chained stream in units of a given size, the last with "playend" 1;
// or, for a thumbnail (8), the key unit of one second (6). Reply bodies are
// [n][JSON][payload] as the device writes them. Plain functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace hubreplies {

std::string body(const std::string& json, const std::string& payload);
// fileName: as the device names it; from: first second sent; step: 1 for
// playback, fastSec for a timelapse (key units only).
std::vector<std::string> playback(const std::string& file, const std::string& headerKey,
                                  const std::string& fileName, int from, int step,
                                  size_t chunkSize);
std::vector<std::string> thumbnail(const std::string& file, const std::string& headerKey,
                                   const std::string& fileName, int second);

}  // namespace hubreplies
