// Where a live player's sound goes: a device that pulls 16-bit PCM from
// the player's queue on its own thread. open/close on the player's owner
// thread; the pull runs on the device's thread until close returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class AudioOutput {
 public:
  // Fills up to capacity bytes; returns the bytes of real sound given.
  using Pull = std::function<size_t(uint8_t* buffer, size_t capacity)>;

  virtual ~AudioOutput() = default;
  // false when no device can play that format.
  virtual bool open(int sampleRate, int channels, Pull pull) = 0;
  // No pull runs after it returns.
  virtual void close() = 0;
  // Sound was queued: a device waiting for it may pull again.
  virtual void wake() {}
};
