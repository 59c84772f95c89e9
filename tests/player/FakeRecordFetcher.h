// A recorded-file fetcher for engine tests: its records come from a script,
// its starts and stops are counted, and its data callback is the test's to
// call. Header-only, shared by the engine's test programs.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/media/MediaPacketHeader.h"
#include "player/recorded/NetCameraFileV3.h"
#include "player/recorded/RecordedClip.h"

inline std::string record(uint32_t timeMs, uint8_t type = MediaPacketHeader::kVideo) {
  MediaPacketHeader h;
  h.type = type;
  h.time = timeMs;
  h.size = 4;
  std::string r(MediaPacketHeader::kSize, '\0');
  h.writeWire(reinterpret_cast<uint8_t*>(r.data()));
  return r + "abcd";
}

// Clips of the cloud store under these paths.
inline std::vector<RecordedClip> storeClips(std::initializer_list<const char*> paths) {
  std::vector<RecordedClip> out;
  for (const char* p : paths) {
    RecordedClip c;
    c.host = "https://store.test";
    c.path = p;
    out.push_back(c);
  }
  return out;
}

// A fetcher whose readRecord answers come from a script; every start and
// stop is counted.
class FakeFetcher : public NetCameraFileV3 {
 public:
  FakeFetcher(const std::string& host, const std::string& path, int fastSec)
      : NetCameraFileV3(host, path, 1, "k", "k", 0, fastSec) {
    header_.indexCount = 60;
    header_.timeScale = 1000;
    state_ = kMediaRequested;
    touch();
  }
  void start(int startIndex, int fastSec, DataCallback callback) override {
    ++starts;
    lastStartIndex = startIndex;
    active_ = true;
    state_ = kMediaRequested;
    touch();
    callback_ = std::move(callback);
  }
  void stop() override {
    ++stops;
    active_ = false;
  }
  std::string popData() override {
    if (records.empty()) return "";
    std::string r = records.front();
    records.pop_front();
    return r;
  }
  void setHeader(uint16_t count, uint16_t unit) {
    header_.indexCount = count;
    header_.timeScale = unit;
  }
  void timeOut() { lastActivity_ = nowSeconds() - 100; }
  void finish() { state_ = kComplete; }
  void fail() { state_ = kStopped; }
  void markHeader() { headerParsed_ = true; }

  std::deque<std::string> records;
  int starts = 0;
  int stops = 0;
  int lastStartIndex = -1;
  using NetCameraFileV3::callback_;
};
