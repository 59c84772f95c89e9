// A sine tone encoded to raw AAC frames in memory, as a camera sends its
// sound: one packet per frame, the AudioSpecificConfig apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EncodedTone {
  int sampleRate = 0;
  std::vector<uint8_t> config;  // AudioSpecificConfig
  std::vector<std::string> frames;
};

// Empty frames when the encoder is missing.
EncodedTone encodeTone(int sampleRate, double frequency, double seconds);
// Sign changes per second of 16-bit mono PCM: twice the frequency of a tone.
double zeroCrossingsPerSecond(const std::vector<uint8_t>& pcm, int sampleRate);
