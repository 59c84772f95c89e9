// One recording being fetched for the recorded-file engine: its address,
// keys, parsed header and state, and the records it hands out one by one.
// The factory picks the kind of fetcher by where the file lives. UI thread
// only (engine calls, HTTP and gateway responses all arrive there).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/media/StreamHeader.h"
#include "player/recorded/RecordingUrl.h"

class NetCameraFileV3 : public cocos2d::Ref {
 public:
  using DataCallback = std::function<void(NetCameraFileV3*, std::string)>;

  enum State { kStopped = 0, kStarting = 1, kHeaderRequested = 2, kMediaRequested = 4, kComplete = 5 };
  // readRecord results.
  enum Read {
    kRecord = 0,
    kWaitingHeader = 1,
    kHeaderTimedOut = 2,
    kWaitingMedia = 5,
    kMediaTimedOut = 6,
    kInactive = 7,
    kFinished = 8,
  };
  static constexpr int kPlayback = 0;
  static constexpr int kPreview = 80;
  static constexpr int kThumbnail = 90;
  // Seconds without any response before the engine restarts or skips.
  static constexpr int64_t kTimeoutS = 30;

  // null when the address is unusable (or names a kind not built here).
  static NetCameraFileV3* create(const std::string& host, const std::string& path, int ownAddrId,
                                 const std::string& headerKey, const std::string& mediaKey,
                                 int startIndex, int fastSec, bool isp2p);
  static RecordingUrl::Class classifyUrl(const std::string& url, int ownAddrId) {
    return RecordingUrl::classify(url, ownAddrId);
  }
  // Seconds since the epoch; tests drive it by hand.
  static void setClock(std::function<int64_t()> nowSeconds);
  static int64_t nowSeconds();

  ~NetCameraFileV3() override;

  virtual int getOffset() { return 0; }
  // The second of the file the records begin at: the start index, unless
  // the file's index made the fetch begin elsewhere (a start past its last
  // entry begins at the last whole second before it).
  virtual int firstIndex() const { return startIndex_; }
  virtual std::string popData() { return ""; }
  int getRangeUnits() const { return rangeUnits_; }
  void setRangeUnits(int units) { rangeUnits_ = units; }
  int getState() const { return state_; }
  void setState(int state) { state_ = state; }
  virtual void start(int startIndex, int fastSec, DataCallback callback);
  virtual void stop();
  int readRecord(std::string* out);

  bool hasHeader() const { return headerParsed_; }
  const t_VideoHeader& header() const { return header_; }
  const std::string& videoExtradata() const { return videoExtradata_; }
  const std::string& audioExtradata() const { return audioExtradata_; }
  const std::string& url() const { return url_; }
  const std::string& path() const { return path_; }
  int startIndex() const { return startIndex_; }
  int fastSec() const { return fastSec_; }
  bool isActive() const { return active_; }
  // Nothing arrived for longer than this many seconds.
  bool quietFor(int64_t seconds) const { return nowSeconds() - lastActivity_ > seconds; }
  const std::string& cachedResult() const { return cachedResult_; }

 protected:
  NetCameraFileV3(const std::string& host, const std::string& path, int ownAddrId,
                  const std::string& headerKey, const std::string& mediaKey, int startIndex,
                  int fastSec);
  void touch() { lastActivity_ = nowSeconds(); }

  int rangeUnits_ = 3;
  int state_ = kStarting;
  t_VideoHeader header_{};
  bool headerParsed_ = false;
  std::string videoExtradata_;
  std::string audioExtradata_;
  int fastSec_ = 0;
  uint64_t dataOffset_ = 0;
  uint64_t fileSize_ = 0;
  std::string url_;
  std::string host_;
  std::string path_;
  int startIndex_ = 0;
  RecordingUrl parsed_;
  std::string mediaKey_;
  std::string headerKey_;
  int ownAddrId_ = 0;
  int64_t lastActivity_ = 0;
  int64_t timeout_ = kTimeoutS;
  int headerAttempts_ = 0;
  bool active_ = true;
  DataCallback callback_;
  std::string cachedResult_;
};
