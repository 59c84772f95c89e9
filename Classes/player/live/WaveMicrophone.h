// The platform's microphone (the wave-input device) as the talk-back
// source. Owner thread: start and stop; the device's thread calls back.
#pragma once

#include "player/live/Microphone.h"

class WaveMicrophone : public Microphone {
 public:
  ~WaveMicrophone() override { stop(); }
  bool start(Data data) override;
  void stop() override;

 private:
  bool running_ = false;
};
