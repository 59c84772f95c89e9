// Sound waiting for the output device, bounded in time rather than in
// buffers: the audio decode thread appends, the device's pull callback
// takes. Beyond the cap the oldest sound goes, so a stall never turns into
// lasting delay. Any two threads; one mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class PcmOutputQueue {
 public:
  // 150 ms is the most sound kept ahead of the device: enough to ride
  // over a late decode, little enough to keep lips and voice together.
  static constexpr int kMaxQueuedMs = 150;

  // bytesPerSecond and blockAlign of the device's format.
  PcmOutputQueue(int bytesPerSecond, int blockAlign);

  void append(const uint8_t* pcm, size_t size);
  // Fills out with queued sound and silence for what is missing (counted
  // as an underrun); returns the bytes of real sound given.
  size_t pull(uint8_t* out, size_t size);
  void clear();

  size_t queuedBytes() const;
  int queuedMs() const;
  uint64_t droppedBytes() const;
  uint64_t underruns() const;

 private:
  size_t capBytes() const;

  const int bytesPerSecond_;
  const int blockAlign_;
  mutable std::mutex mutex_;  // every field below
  std::deque<uint8_t> bytes_;
  uint64_t dropped_ = 0;
  uint64_t underruns_ = 0;
};
