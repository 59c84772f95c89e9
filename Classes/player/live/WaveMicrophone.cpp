#include "player/live/WaveMicrophone.h"

#include "WaveIn.h"

bool WaveMicrophone::start(Data data) {
  WaveIn* device = WaveIn::getInstance();
  device->setCallback(std::move(data));
  running_ = device->start();
  if (!running_) device->setCallback(nullptr);
  return running_;
}

// The device's stop joins its thread; the callback goes only after it.
void WaveMicrophone::stop() {
  if (!running_) return;
  running_ = false;
  WaveIn* device = WaveIn::getInstance();
  device->stop();
  device->setCallback(nullptr);
}
