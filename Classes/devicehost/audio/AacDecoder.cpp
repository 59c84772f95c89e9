/*
 * Decodes AAC packets to 16-bit PCM with FFmpeg. open prepares the codec context and the frame and
 * packet that decode reuses on each call; close frees all three. Each packet is sent to the codec,
 * then its frames are drained and converted into the caller's buffer.
 */
#include "devicehost/audio/AacDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

AacDecoder::~AacDecoder() { close(); }

// Closes first, so it can be called again on an open decoder. ADTS frames carry their
// configuration in their own headers, so only raw frames need extradata.
bool AacDecoder::open(bool adts, const std::string& audioSpecificConfig) {
  close();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (!codec) return false;
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_) return false;
  if (!adts && !audioSpecificConfig.empty()) {
    const size_t n = audioSpecificConfig.size();
    // FFmpeg requires zeroed padding after the data and av_malloc memory, since freeing the
    // context frees it too.
    codec_->extradata = static_cast<uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec_->extradata) {
      close();
      return false;
    }
    std::memcpy(codec_->extradata, audioSpecificConfig.data(), n);
    codec_->extradata_size = static_cast<int>(n);
  }
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_ || avcodec_open2(codec_, codec, nullptr) < 0) {
    close();
    return false;
  }
  return true;
}

// The FFmpeg calls accept null and reset the pointers, so closing twice is harmless and isOpen
// turns false.
void AacDecoder::close() {
  avcodec_free_context(&codec_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

size_t AacDecoder::decode(const uint8_t* packet, size_t n, uint8_t* out, size_t capacity) {
  if (!codec_ || !packet || n == 0 || n > 1 << 20) return 0;
  // The decoder reads past the end in padded steps: hand it a padded copy.
  if (av_new_packet(packet_, static_cast<int>(n)) < 0) return 0;
  std::memcpy(packet_->data, packet, n);
  int err = avcodec_send_packet(codec_, packet_);
  av_packet_unref(packet_);
  if (err < 0) {
    avcodec_flush_buffers(codec_);
    return 0;
  }
  size_t written = 0;
  bool failed = false;
  for (;;) {
    err = avcodec_receive_frame(codec_, frame_);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) break;
    if (err < 0) {
      failed = true;
      break;
    }
    const int samples = frame_->nb_samples;
    // Only planar float is converted, and only the first plane, which is the first channel.
    const bool planarFloat = frame_->format == AV_SAMPLE_FMT_FLTP;
    if (planarFloat && frame_->data[0]) {
      const auto* src = reinterpret_cast<const float*>(frame_->data[0]);
      // Stops when out is full, even inside a frame: 1000 bytes take 500 of 1024 samples. The
      // outer loop still drains the codec.
      for (int i = 0; i < samples && written + 2 <= capacity; ++i) {
        float v = std::clamp(src[i], -1.0f, 1.0f);
        auto s = static_cast<int16_t>(v * 32767.0f);
        std::memcpy(out + written, &s, 2);
        written += 2;
      }
    }
    av_frame_unref(frame_);
  }
  if (failed) {
    avcodec_flush_buffers(codec_);
    // Samples already written to out from earlier frames of this packet are not counted.
    return 0;
  }
  return written;
}
