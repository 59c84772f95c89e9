// The talk-back sound on its way to the camera: the microphone's thread
// queues PCM, the UI thread takes it as talk bodies (0x01 + PCM) to send,
// so capture never waits on the network. At most kMaxQueuedBytes wait;
// beyond that the oldest sound goes (late speech is worse than a gap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class TalkUplink {
 public:
  static constexpr uint8_t kSpeech = 0x01;
  static constexpr uint8_t kEnd = 0x02;
  // One body's PCM: 256 ms at 8000 Hz mono 16-bit, well under the
  // gateway's frame limit and a camera's receive buffer.
  static constexpr size_t kMaxChunkBytes = 4096;
  // One second of speech.
  static constexpr size_t kMaxQueuedBytes = 16000;

  // The microphone's thread.
  void push(const uint8_t* pcm, size_t bytes);
  // The bodies to send now, oldest first, each whole samples.
  std::vector<std::string> take();
  void clear();
  static std::string endBody() { return std::string(1, static_cast<char>(kEnd)); }
  uint64_t droppedBytes() const;

 private:
  mutable std::mutex mutex_;  // both fields
  std::deque<uint8_t> pcm_;
  uint64_t dropped_ = 0;
};
