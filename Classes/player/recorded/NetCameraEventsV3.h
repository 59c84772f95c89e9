// The process-wide engine that plays a camera's recorded clips: one fetcher
// per clip of the current page, look-ahead to the next clip, one media
// record per ask, and the slider preview and timeline thumbnails; it owns
// the keep-alive range pool (a lane per store) the cloud fetchers use. UI thread only (the
// pool's workers touch only its queue).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/media/StreamHeader.h"
#include "player/recorded/KeepAlivePool.h"
#include "player/recorded/NetCameraFileV3.h"
#include "player/recorded/RecordedClip.h"

class NetCameraEventsV3 {
 public:
  struct CameraEvent {
    std::string path;
    std::string host;
    int startIndex = 0;
    NetCameraFileV3* fetcher = nullptr;  // retained; null in callback copies
    int retries = 0;
  };
  using HeaderCallback = std::function<void(CameraEvent, t_VideoHeader, std::string videoExtradata,
                                            std::string audioExtradata)>;
  using DataCallback = NetCameraFileV3::DataCallback;

  enum Result { kRecord = 0, kStarting = 1, kNoData = 5, kNothing = 8, kEnded = 9 };
  enum PlayState { kNormal = 1, kTimelapse = 2, kPreviewing = 3 };
  // The next clip's fetch starts when fewer seconds than this remain.
  static constexpr uint32_t kLookAheadSeconds = 20;
  // Previews wait behind no more than this many queued ranges.
  static constexpr size_t kMaxQueuedForPreview = 20;
  // A thumbnail fetch quiet for this long no longer holds the next back:
  // a stop of playback drops its queued ranges, so it may never finish.
  static constexpr int64_t kThumbnailStaleSeconds = 15;

  // Makes a clip's fetcher (the factory of NetCameraFileV3 unless tests
  // script their own); returns it autoreleased or null.
  using FetcherFactory = std::function<NetCameraFileV3*(
      const std::string& host, const std::string& path, int ownAddrId, const std::string& headerKey,
      const std::string& mediaKey, int startIndex, int fastSec, bool isp2p)>;

  static NetCameraEventsV3* getInstance();
  void setFetcherFactory(FetcherFactory factory) { factory_ = std::move(factory); }
  NetCameraEventsV3();
  ~NetCameraEventsV3();

  // The screen that drives the engine; callbacks and stop/reset of another
  // owner are ignored (a leaving screen must not stop the next one's play).
  void claim(const void* owner) { owner_ = owner; }
  bool isOwner(const void* owner) const { return owner_ == owner; }
  void setHeaderCallback(HeaderCallback callback) { headerCallback_ = std::move(callback); }
  void setKeys(const std::string& headerKey, const std::string& mediaKey);
  void setPoolOptions(KeepAliveOptions options) { pool_.setOptions(std::move(options)); }

  void setClipList(std::vector<RecordedClip> clips);
  void startPlay(int ownAddrId, int clipNumber, int startIndex, int timelapseStep, bool isp2p);
  void preview(std::vector<RecordedClip> clips, int ownAddrId, const std::string& host,
               const std::string& path, int clipNumber, int index, DataCallback callback, bool isp2p);
  bool fetchThumbnail(int ownAddrId, const std::string& host, const std::string& path, int index,
                      DataCallback callback, bool isp2p);
  int readFrame(std::string* out);
  void stop();
  // Forgets clips, callbacks, the pool and the keys; owner null = anyone.
  void reset(const void* owner = nullptr);

  bool isPlaying() const { return playing_; }
  void setPlaying(bool playing) { playing_ = playing; }
  bool isFileRemoved() const { return fileRemoved_; }
  void setFileRemoved(bool removed) { fileRemoved_ = removed; }
  bool isRunning() const { return running_; }

  void dispatchResponses(float elapsed = 0) { pool_.dispatchResponses(elapsed); }
  uint64_t addRequest(const std::string& host, RangeRequest request) {
    return pool_.addRequest(host, std::move(request));
  }
  KeepAlivePool& pool() { return pool_; }

  int currentClip() const { return current_; }
  size_t clipCount() const { return clips_.size(); }
  const CameraEvent& clip(size_t i) const { return clips_[i]; }
  int timelapseStep() const { return step_; }

 private:
  CameraEvent* currentEntry();
  bool createFetcher(CameraEvent& e, int fastSec, DataCallback callback);
  void prefetch(int k);
  bool nextClip();
  void clearClips();
  void selectClip(int clipNumber, int index);
  void onFirstRecord(const std::string& record);

  bool playing_ = false;
  bool fileRemoved_ = false;
  int step_ = 0;
  int lookAheadLimit_ = 2;
  std::vector<CameraEvent> clips_;
  int current_ = -1;  // 1-based
  HeaderCallback headerCallback_;
  int delivered_ = 0;
  uint32_t baseTime_ = 0;
  uint16_t indexCount_ = 0;
  uint16_t timeUnit_ = 0;
  int ownAddrId_ = 0;
  std::string mediaKey_;
  std::string headerKey_;
  bool isp2p_ = false;
  int playState_ = kNormal;
  bool running_ = false;
  NetCameraFileV3* thumbnail_ = nullptr;
  const void* owner_ = nullptr;
  FetcherFactory factory_;
  RangeRequester* previousRequester_ = nullptr;
  std::function<void()> previousFileRemoved_;
  KeepAlivePool pool_;
};
