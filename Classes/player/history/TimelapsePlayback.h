// Timelapse on the video screen: the recorded-file engine walks the clips
// from a chosen one, handing out the key frame of every step-th second, and
// one of them goes into the frame queue per half second of the UI's time
// at most, for the recorded-footage player to decode. Each key frame after
// a clip's first moves the shown time on by the step. UI thread only; the
// engine, queue and screen hooks are injected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/media/StreamHeader.h"
#include "player/decode/FrameQueue.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/recorded/RecordedClip.h"

class TimelapsePlayback {
 public:
  // A picture at most this often: the pace of a timelapse.
  static constexpr float kRecordSeconds = 0.5f;
  // Without a picture for this long the screen shows it is waiting.
  static constexpr float kWaitingSeconds = 3.f;

  enum class State { kIdle, kPlaying, kEnded };

  struct Hooks {
    // A clip's description for the recorded-footage player (only when it
    // differs from the one before); false when it cannot be decoded.
    std::function<bool(const t_VideoHeader&, const std::string& videoExtradata)> startPlayer;
    // A clip's first key frame: the clip (by path) and its first second.
    std::function<void(const std::string& path, int startIndex)> clipStarted;
    // A later key frame of the clip: the shown time moves on this much.
    std::function<void(int seconds)> stepped;
    // Whether the screen should show it is waiting for pictures.
    std::function<void(bool)> waiting;
    // The clip list ran out.
    std::function<void()> ended;
  };

  TimelapsePlayback(NetCameraEventsV3* engine, std::shared_ptr<FrameQueue> frames, Hooks hooks);
  ~TimelapsePlayback();

  // Samples clips from clipIndex (0-based) on, every clip from its start.
  void start(const std::vector<RecordedClip>& clips, int clipIndex, int stepSeconds, int ownAddrId,
             const std::string& headerKey, const std::string& mediaKey);
  void stop();
  void tick(float dt);

  State state() const { return state_; }
  int step() const { return step_; }
  uint64_t picturesQueued() const { return queued_; }

 private:
  void onClipHeader(const NetCameraEventsV3::CameraEvent& event, const t_VideoHeader& header,
                    const std::string& video, const std::string& audio);
  void queue(const std::string& record);
  void setWaiting(bool waiting);

  NetCameraEventsV3* engine_;
  std::shared_ptr<FrameQueue> frames_;
  Hooks hooks_;
  State state_ = State::kIdle;
  int step_ = 0;
  float sinceRecord_ = 0;
  bool clipFirst_ = true;  // the next record is its clip's first
  bool playerStarted_ = false;
  bool waiting_ = false;
  std::string lastHeader_;
  uint64_t queued_ = 0;
};
