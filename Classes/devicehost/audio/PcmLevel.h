// The loudness of a piece of 16-bit PCM as the sound detector reads it:
// decibels above -100 dBFS of its RMS, 0..100 (full-scale sine about 97,
// silence 0). One step is 1 dB, so the detector's threshold
// "baseline + step x factor + 10" is a rise in dB over the learned quiet.
#pragma once

#include <cstddef>
#include <cstdint>

int pcmLevel(const uint8_t* pcm, size_t n);
