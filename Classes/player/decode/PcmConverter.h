// Turns decoded audio frames, whatever their sample format, rate and
// channel layout, into interleaved signed 16-bit PCM for the output device.
// The frame's own format is used (a decoder's opened context may report
// another: SBR doubles the rate, PS makes stereo). One decode thread.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwrContext;

class PcmConverter {
 public:
  PcmConverter(int outRate, int outChannels);
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  // Appends the frame's samples to out; false when it cannot be converted.
  bool convert(const AVFrame* frame, std::vector<uint8_t>* out);
  int outRate() const { return outRate_; }
  int outChannels() const { return outChannels_; }
  // Bytes of one sample frame (all channels) and of one second of output.
  int blockAlign() const { return 2 * outChannels_; }
  int bytesPerSecond() const { return blockAlign() * outRate_; }

 private:
  bool configure(const AVFrame* frame);

  int outRate_;
  int outChannels_;
  SwrContext* swr_ = nullptr;
  int inFormat_ = -1;
  int inRate_ = 0;
  int inChannels_ = 0;
};
