// The camera's last picture for the home screen: the first picture a live
// screen shows, cut to a centred circle (transparent outside) and written
// as a PNG readable by this user only. The conversion and the encoding run
// on a worker of their own from a reference to the decoded picture, so the
// UI thread never waits for them; the file appears whole (temporary name,
// then rename). Owner (UI thread): start and join.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "player/decode/NewestPicture.h"

class CameraThumbnail {
 public:
  // Smaller pictures make no useful thumbnail.
  static constexpr int kMinSide = 21;

  CameraThumbnail() = default;
  CameraThumbnail(const CameraThumbnail&) = delete;
  CameraThumbnail& operator=(const CameraThumbnail&) = delete;
  ~CameraThumbnail() { join(); }

  // Writes the picture to path on the worker; false when one is under way,
  // the picture is too small or path is empty.
  bool start(const AVFrame* picture, const std::string& path);
  void join();
  // The last run wrote its file.
  bool written() const { return written_; }

  // The circle as RGBA (diameter x diameter): the picture's centre, the
  // corners transparent. Any thread; empty when it cannot convert.
  static std::vector<uint8_t> circle(const AVFrame* picture, int* diameter);
  static bool write(const AVFrame* picture, const std::string& path);

 private:
  std::thread worker_;
  std::atomic<bool> written_{false};
};
