// Saves the stream a push player plays into an MP4 file: the player's reader
// thread offers each frame (copied into a queue of at most kMaxQueuedBytes),
// and a writer thread of the recorder's own remuxes them, so the disk never
// holds up the picture. The UI thread starts it, asks it to stop, sees when
// it is done and joins it; the queue and the outcome are under one lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/render/FrameTap.h"
#include "player/render/Mp4Remuxer.h"
#include "player/render/PushAudio.h"
#include "player/render/PushPlayback.h"
#include "player/render/SavedFile.h"

class StreamRecorder : public FrameTap {
 public:
  // Frames waiting for the disk: seconds of any camera's stream (a 4 Mbit/s
  // stream is 0.5 MB a second). Beyond it frames are dropped, video up to
  // the next key frame, so the file stays decodable.
  static constexpr size_t kMaxQueuedBytes = 16u << 20;

  struct Outcome {
    bool saved = false;
    std::string path;     // the saved file
    int error = 0;        // errno of the failure (ENODATA: no picture came)
    double seconds = 0;   // video written
    uint64_t dropped = 0; // frames the full queue turned away
    // The camera's stream changed (a new picture size): the file ends
    // with the last picture before the change, and nothing after it is
    // taken.
    bool streamChanged = false;
  };

  StreamRecorder() = default;
  StreamRecorder(const StreamRecorder&) = delete;
  StreamRecorder& operator=(const StreamRecorder&) = delete;
  // Stops and joins; an unfinished file is finished.
  ~StreamRecorder() override;

  // Opens the file in folder (UI thread, quick) and starts the writer;
  // false with outcome().error set when the folder cannot take a file.
  // name: the name the finished file takes. file: the file to write
  // through (tests make it fail); none: a plain SavedFile.
  bool start(const std::string& folder, const std::string& name, const PushStreamInfo& video,
             const PushAudioInfo& audio, std::unique_ptr<SavedFile> file = nullptr);
  // The reader thread.
  void offer(const MediaFrame& frame) override;
  void detach() override { detached_ = true; }
  // The player's run ended or the tap was taken off: nothing more comes.
  bool detached() const { return detached_; }

  // Ends the file after what is queued; returns at once.
  void requestStop();
  // The writer has finished the file, or failed (a failure ends it by
  // itself: the file is removed and nothing more is taken).
  bool done() const { return done_; }
  // Waits for the writer to end (after requestStop or a failure).
  void join();
  // requestStop and join.
  void stop();
  Outcome outcome() const;

 private:
  void writeLoop();

  Mp4Remuxer remuxer_;  // the writer thread's, once started
  std::string name_;
  std::thread writer_;
  std::atomic<bool> detached_{false};
  std::atomic<bool> done_{false};

  mutable std::mutex mutex_;  // everything below
  std::condition_variable wake_;
  std::deque<MediaFrame> queue_;
  size_t queuedBytes_ = 0;
  bool stopping_ = false;
  bool awaitingKey_ = false;
  bool accepting_ = false;
  Outcome outcome_;
};
