// A live player's sound through the platform's wave output: a device of
// its own (the talk-back speaker keeps the shared one), pulled on the
// device's thread. Owner thread: open and close.
#pragma once

#include <memory>

#include "player/decode/AudioOutput.h"

class WaveOutPlayer;

class WaveAudioOutput : public AudioOutput {
 public:
  WaveAudioOutput();
  ~WaveAudioOutput() override;
  bool open(int sampleRate, int channels, Pull pull) override;
  void close() override;
  void wake() override;

 private:
  std::unique_ptr<WaveOutPlayer> device_;
};
