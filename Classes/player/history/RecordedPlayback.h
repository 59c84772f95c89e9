// History playback of recorded clips on the video screen: starts the
// recorded-file engine at a clip and second, moves its records into the
// screen's frame queue until the queue holds about a second ahead (so the
// player paces by the clips' own times, not by the UI tick), and restarts
// the player when a clip brings another stream description. UI thread only;
// the engine, queue and player hooks are injected.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/media/StreamHeader.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/MediaFrame.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/recorded/RecordedClip.h"

class RecordedPlayback {
 public:
  // Records read ahead of the player: about 1 s at 25 fps with sound.
  static constexpr size_t kLeadFrames = 60;
  // Records read per tick at most: a 60 Hz tick then moves up to 3600
  // records/s, far above any clip's rate, without stalling the tick.
  static constexpr int kMaxReadsPerTick = 200;
  // Playback starts at most this many seconds into a clip. A clip's index
  // holds about a minute, often a little less: a later start would name a
  // second the file may not index, the fetch would begin earlier than asked,
  // and the time shown would run ahead of the picture.
  static constexpr int kMaxStartSecond = 55;
  // A clip whose description cannot start a player is passed over; this
  // many in a row end the playback instead of looping.
  static constexpr int kMaxBadHeaders = 3;

  // kWaiting: a run has started and its first record is awaited (the
  // screen's historyActive). kDraining: the clip list ran out; the player still shows what is
  // queued, and the playback ends once the queue is empty.
  enum class State { kIdle, kWaiting, kPlaying, kDraining, kEnded, kFailed };

  // Where a clip's pictures begin in the queue: the queue's clip number its
  // frames carry, the clip (engine path), the second of the clip the fetch
  // started at, and the record time of its first picture. Recordings keep
  // their recorder's clock (milliseconds since it attached to the stream,
  // or the camera's own stream clock), so only differences from this first
  // record time tell how far into the clip a picture lies.
  struct ClipStart {
    uint32_t queueClip = 0;
    std::string path;
    int startIndex = 0;
    uint32_t timeUnit = 1000;  // record time ticks per second
    bool baseKnown = false;
    uint32_t baseRecordMs = 0;
  };
  // Clip starts remembered for pictures still on their way to the screen.
  static constexpr size_t kClipStartsKept = 8;

  struct Hooks {
    // Starts (or restarts) the player for a clip's description; false when
    // it cannot be played.
    std::function<bool(const t_VideoHeader&, const std::string& video, const std::string& audio)> startPlayer;
    // The clip list ran out.
    std::function<void()> ended;
  };

  RecordedPlayback(NetCameraEventsV3* engine, std::shared_ptr<FrameQueue> frames, Hooks hooks);
  ~RecordedPlayback();

  // Plays clips from clipIndex (0-based) at offsetSeconds into it.
  void startHistory(const std::vector<RecordedClip>& clips, int clipIndex, int offsetSeconds, int ownAddrId,
                    const std::string& headerKey, const std::string& mediaKey);
  void stop();
  void tick();

  State state() const { return state_; }
  uint64_t recordsQueued() const { return queued_; }
  int clipsStarted() const { return clipsStarted_; }
  const std::string& currentPath() const { return currentPath_; }
  // The start of the clip whose frames carry this queue clip number; null
  // when it is not (or no longer) known.
  const ClipStart* clipStart(uint32_t queueClip) const;

 private:
  void onRecordHeader(const NetCameraEventsV3::CameraEvent& event, const t_VideoHeader& header,
                      const std::string& video, const std::string& audio);
  void noteClipStart(const NetCameraEventsV3::CameraEvent& event, uint32_t timeUnit);

  NetCameraEventsV3* engine_;
  std::shared_ptr<FrameQueue> frames_;
  Hooks hooks_;
  State state_ = State::kIdle;
  uint64_t queued_ = 0;
  int clipsStarted_ = 0;
  int badHeaders_ = 0;
  bool playerStarted_ = false;
  std::string lastHeader_;
  std::string currentPath_;
  std::deque<ClipStart> clipStarts_;
};
