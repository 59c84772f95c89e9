// AAC encoder of the camera's microphone (FFmpeg's native encoder, Main
// profile, so the stream's AudioSpecificConfig stays 0D 88 at 8000 Hz
// mono). Raw frames, or with an ADTS header each. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class AacEncoder {
 public:
  static constexpr int kFrameSamples = 1024;

  AacEncoder() = default;
  ~AacEncoder();
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;

  bool open(int sampleRate, int channels, bool adts);
  void close();
  bool isOpen() const { return codec_ != nullptr; }
  // Encodes up to one frame of samples (fewer are padded with silence) and
  // appends what the encoder gives back: zero frames while it primes, else
  // one. False on an encoder error.
  bool encode(const int16_t* pcm, int samples, std::string* out);
  // AudioSpecificConfig of the open encoder (first two bytes 0D 88 here).
  std::string audioSpecificConfig() const;

 private:
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool adts_ = false;
  int frequencyIndex_ = 0;
  int channels_ = 0;
  int64_t pts_ = 0;
};
