/*
 * Computes a loudness level from the RMS of 16-bit samples on a decibel scale.
 */
#include "devicehost/audio/PcmLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int pcmLevel(const uint8_t* pcm, size_t n) {
  const size_t samples = n / 2;
  if (!pcm || samples == 0) return 0;
  double sum = 0.0;
  for (size_t i = 0; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, pcm + 2 * i, 2);
    sum += static_cast<double>(s) * s;
  }
  const double rms = std::sqrt(sum / static_cast<double>(samples));
  // Keeps zero out of the logarithm. An RMS of 1 already gives 10, and 3276.8 gives 80.
  if (rms < 1.0) return 0;
  const double db = 20.0 * std::log10(rms / 32768.0) + 100.0;
  return static_cast<int>(std::lround(std::clamp(db, 0.0, 100.0)));
}
