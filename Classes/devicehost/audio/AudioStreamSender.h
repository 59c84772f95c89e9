// Encodes the camera's microphone chunks to raw AAC frames and writes them
// into the live-stream buffers. The microphone thread pushes chunks (at most
// 10 wait; the oldest goes); the controller's "Audio" thread runs the loop,
// sleeping while nothing waits. Queue and running flag are under one lock;
// the encoder belongs to the loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "devicehost/audio/AacEncoder.h"

class AudioStreamSender {
 public:
  static constexpr size_t kMaxChunks = 10;
  using FrameSink = std::function<void(const uint8_t* frame, size_t n)>;

  // An empty sink writes into the live-stream buffers.
  explicit AudioStreamSender(FrameSink sink = {});

  bool openEncoder(int sampleRate, int channels);
  void setChunkLength(int bytes);
  int chunkLength();
  void push(std::string chunk);
  void run();
  void setRunning();
  void stop();
  size_t queuedChunks();
  int64_t droppedChunks();
  std::string audioSpecificConfig() const { return encoder_.audioSpecificConfig(); }

 private:
  FrameSink sink_;
  AacEncoder encoder_;  // the loop's thread after openEncoder
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> chunks_;  // under mutex_
  bool running_ = true;             // under mutex_
  int chunkLength_ = -1;            // under mutex_
  int64_t dropped_ = 0;             // under mutex_
};
