// The decoding half of the recorded-footage player (timelapse steps and
// slider previews; VideoSpeedPlay draws what it decodes): one play thread
// decodes the video frames pushed into its queue (sound is
// dropped) with the stream description the screen last published, into
// the newest picture the screen draws; no pacing. A run starts on resume
// and ends on pause; while paused or without a description the thread
// waits on a condition, so an idle player costs no CPU. The thread is
// started by start and joined by stop and the destructor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "player/decode/CodecOpen.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/NewestPicture.h"
#include "player/render/PushPlayback.h"

class SpeedPlayDecoder {
 public:
  // How long a run waits for a frame before it looks at its flags again
  // (a push or a pause wakes it at once).
  static constexpr int kWaitMs = 100;

  SpeedPlayDecoder() = default;
  SpeedPlayDecoder(const SpeedPlayDecoder&) = delete;
  SpeedPlayDecoder& operator=(const SpeedPlayDecoder&) = delete;
  ~SpeedPlayDecoder() { stop(); }

  // Starts the play thread, paused; false when it cannot start.
  bool start(std::shared_ptr<FrameQueue> frames, std::shared_ptr<NewestPicture> out);
  // The description of the clip now shown. The screen hands over a copy
  // it never touches again: the thread reads it while the screen moves on.
  void publish(std::shared_ptr<const PushStreamInfo> description);
  // A run with the description published last; pause ends it at the next
  // frame.
  void resume();
  void pause();
  void stop();

  bool running() const { return running_; }
  uint64_t decoded() const { return decoded_; }
  uint64_t runs() const { return runs_; }

 private:
  void loop();
  void playRun(const PushStreamInfo& description);
  // Sends one packet and takes every picture it gives; a key frame that
  // gives none on its own (a decoder holding pictures for reordering) is
  // drained and the decoder flushed for the next.
  void decode(AVCodecContext* codec, const MediaFrame& frame, AVFrame* picture);
  bool keepRunning();

  std::shared_ptr<FrameQueue> frames_;
  std::shared_ptr<NewestPicture> out_;
  std::mutex mutex_;  // the fields below up to the thread
  std::condition_variable changed_;
  std::shared_ptr<const PushStreamInfo> description_;
  bool wanted_ = false;  // resumed and not paused
  bool stopping_ = false;
  uint64_t generation_ = 0;  // bumped by every resume and pause
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> decoded_{0};
  std::atomic<uint64_t> runs_{0};
};
