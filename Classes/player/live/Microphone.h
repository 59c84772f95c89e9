// Where the talk-back sound comes from: a capture device handing 8000 Hz
// mono 16-bit PCM to one callback on its own thread. start/stop on the
// owner's thread; no callback runs once stop has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class Microphone {
 public:
  using Data = std::function<void(const uint8_t* pcm, size_t bytes)>;

  virtual ~Microphone() = default;
  virtual bool start(Data data) = 0;
  virtual void stop() = 0;
};
