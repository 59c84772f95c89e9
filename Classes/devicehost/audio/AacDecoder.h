// AAC decoder of talk-back packets: ADTS frames, or raw frames of the
// camera's configuration (0D 88). Output is 16-bit mono PCM, never more
// than the caller's buffer holds. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class AacDecoder {
 public:
  AacDecoder() = default;
  ~AacDecoder();
  AacDecoder(const AacDecoder&) = delete;
  AacDecoder& operator=(const AacDecoder&) = delete;

  // adts false: raw frames described by audioSpecificConfig.
  bool open(bool adts, const std::string& audioSpecificConfig = "");
  void close();
  bool isOpen() const { return codec_ != nullptr; }
  // Decodes the frames of one packet into out; frames that no longer fit
  // are dropped. Returns the bytes written; 0 for a packet that does not
  // decode (the decoder is then ready for the next one).
  size_t decode(const uint8_t* packet, size_t n, uint8_t* out, size_t capacity);

 private:
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};
