// The live video screen's queue between the media producers (data channel,
// LAN client and UI threads) and the player threads that pop. Every step of
// a push or a pop runs whole under one mutex; the played-frame log has its
// own, taken only after the queue's is released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "player/decode/MediaFrame.h"

class FrameQueue {
 public:
  // Live: beyond this many queued frames a key frame discards the queued
  // non-key video, so decoding restarts there (about 1 s of audio + video).
  static constexpr size_t kCatchUpFrames = 60;
  // Beyond this many queued frames nothing more is queued as it stands.
  static constexpr size_t kCapFrames = 300;
  // History: a rebased step forward of more than this drops the frame.
  // Live: a step of more than this either way is a camera clock jump.
  static constexpr uint32_t kGapMs = 10000;
  // Live: where the time line goes on after a camera clock jump (one frame
  // at 25 fps after the last accepted one).
  static constexpr uint32_t kJumpStepMs = 40;
  // Played video frames remembered for a reader that may never come.
  static constexpr size_t kTimeLogCap = 512;

  enum class PushResult {
    kQueued,
    kEmpty,         // no payload
    kTooOld,        // history: before the first frame since the reset
    kGap,           // history: more than kGapMs after the last accepted
    kFull,          // over the cap (recorded feed: back off)
    kAwaitingKey,   // non-key video after a dropped video frame
  };

  // One video frame handed to the player: its record time as the source
  // stamped it, the time the player sees (rebased), and the clip it came in
  // (the count of time-base resets and clip starts).
  struct TimeLogEntry {
    uint8_t flags;
    uint32_t cameraTimeMs;
    uint32_t playTimeMs;
    uint32_t clip;
  };

  void setModes(bool live, bool timelapse);
  PushResult push(MediaFrame frame);
  // The oldest frame, or an empty one when nothing is queued.
  MediaFrame pop();
  // As pop, waiting up to wait for a frame (a push or wake() ends the wait).
  MediaFrame popWait(std::chrono::milliseconds wait);
  // Ends every popWait under way (a stopping consumer).
  void wake();
  void clear();
  // A new live start: the next frame anchors the time line at 0.
  void resetTimeBases();
  // A new recorded clip: its first frame lands 100 ms after the last one.
  void startNewClip();
  // The clip frames pushed from now on belong to: it changes with every
  // startNewClip and resetTimeBases.
  uint32_t clipNumber() const;
  size_t size() const;
  // Frames offered to push so far, taken or not: a stream that still sends.
  uint64_t offered() const;
  // True while a recorded feed may push more without meeting the cap.
  bool hasRoom() const;
  uint32_t lastFrameTime() const;
  std::vector<TimeLogEntry> takeTimeLog();
  void clearTimeLog();

 private:
  struct Entry {
    MediaFrame frame;
    uint32_t cameraTimeMs;
    uint32_t clip;
  };
  bool rebaseLive(uint32_t cameraTime, uint32_t* time);
  bool rebaseHistory(uint32_t cameraTime, uint32_t* time, PushResult* refusal);
  void dropQueuedNonKeyVideo();
  bool makeRoomLive();
  MediaFrame takeFront(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;  // everything below up to timeLogMutex_
  std::condition_variable pushed_;
  std::deque<Entry> queue_;
  bool live_ = false;
  bool timelapse_ = false;
  bool firstKnown_ = false;
  uint32_t firstFrameTime_ = 0;
  uint32_t frameTimeOffset_ = 0;
  uint32_t lastFrameTime_ = 0;
  bool awaitingKey_ = false;
  uint32_t clip_ = 0;
  uint64_t offered_ = 0;
  uint64_t wakeCount_ = 0;

  std::mutex timeLogMutex_;  // timeLog_
  std::deque<TimeLogEntry> timeLog_;
};
