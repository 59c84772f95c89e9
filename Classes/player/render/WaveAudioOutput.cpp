/*
 * Passes the AudioOutput calls on to one WaveOutPlayer that this object owns, turning its zero for
 * success into true.
 */
#include "player/render/WaveAudioOutput.h"

#include "WaveOutPlayer.h"

WaveAudioOutput::WaveAudioOutput() : device_(std::make_unique<WaveOutPlayer>()) {}

WaveAudioOutput::~WaveAudioOutput() { close(); }

bool WaveAudioOutput::open(int sampleRate, int channels, Pull pull) {
  return device_->open(sampleRate, channels, std::move(pull)) == 0;
}

void WaveAudioOutput::close() { device_->close(); }

void WaveAudioOutput::wake() { device_->wake(); }
