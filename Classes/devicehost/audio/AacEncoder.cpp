/*
 * Encodes mono 16-bit PCM to AAC with FFmpeg, one frame of 1024 samples per call. open fixes the
 * rate and output form and allocates a frame and a packet that encode reuses. encode converts
 * samples to float, sends the frame and appends the packets that are ready, each behind an ADTS
 * header if asked.
 */
#include "devicehost/audio/AacEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "cocos2d.h"
#include "devicehost/stream/AdtsHeader.h"

namespace {

// AAC Main: the object type of the 0D 88 configuration.
constexpr int kObjectTypeMain = 1;

// The position in the table is the frequency index that goes into the ADTS header, so the order
// must not change: 8000 gives 11. A rate not listed gives -1.
int frequencyIndexOf(int rate) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == rate) return i;
  }
  return -1;
}

}  // namespace

AacEncoder::~AacEncoder() { close(); }

bool AacEncoder::open(int sampleRate, int channels, bool adts) {
  close();
  frequencyIndex_ = frequencyIndexOf(sampleRate);
  if (frequencyIndex_ < 0 || channels != 1) {
    cocos2d::log("AacEncoder: %d Hz, %d channels not supported", sampleRate, channels);
    return false;
  }
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return false;
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_) return false;
  codec_->sample_rate = sampleRate;
  codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&codec_->ch_layout, channels);
  // Main profile: the object type the stream header announces.
  codec_->profile = FF_PROFILE_AAC_MAIN;
  codec_->bit_rate = 24000;
  // The frame size is known only once the codec is open. It must be 1024, because the frame buffer
  // and the timestamps rely on that number.
  if (avcodec_open2(codec_, codec, nullptr) < 0 || codec_->frame_size != kFrameSamples) {
    cocos2d::log("AacEncoder: cannot open the AAC encoder");
    close();
    return false;
  }
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) {
    // isOpen looks at codec_ alone, so a half-finished open has to be closed again.
    close();
    return false;
  }
  frame_->nb_samples = kFrameSamples;
  frame_->format = AV_SAMPLE_FMT_FLTP;
  frame_->sample_rate = sampleRate;
  av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
  // Allocates by the sample count, format and channel layout set above, so those must come first.
  if (av_frame_get_buffer(frame_, 0) < 0) {
    close();
    return false;
  }
  adts_ = adts;
  channels_ = channels;
  pts_ = 0;
  return true;
}

void AacEncoder::close() {
  avcodec_free_context(&codec_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

bool AacEncoder::encode(const int16_t* pcm, int samples, std::string* out) {
  if (!codec_ || !pcm || samples < 0) return false;
  // The codec may still hold a reference to the previous samples; this gives the frame a fresh
  // buffer then, so that queued audio is not overwritten.
  if (av_frame_make_writable(frame_) < 0) return false;
  auto* dst = reinterpret_cast<float*>(frame_->data[0]);
  // Scales to -1.0 up to just under 1.0. With 100 samples the other 924 become zeros; samples
  // beyond 1024 are ignored.
  for (int i = 0; i < kFrameSamples; ++i) dst[i] = i < samples ? pcm[i] / 32768.0f : 0.0f;
  // Timestamps count samples: 0, 1024, 2048 and so on, starting over with open.
  frame_->pts = pts_;
  pts_ += kFrameSamples;
  if (avcodec_send_frame(codec_, frame_) < 0) return false;
  int err;
  while ((err = avcodec_receive_packet(codec_, packet_)) == 0) {
    uint8_t header[AdtsHeader::kSize];
    if (adts_ && AdtsHeader::write(kObjectTypeMain, frequencyIndex_, channels_,
                                   static_cast<size_t>(packet_->size), header)) {
      out->append(reinterpret_cast<char*>(header), sizeof header);
    }
    out->append(reinterpret_cast<char*>(packet_->data), static_cast<size_t>(packet_->size));
    av_packet_unref(packet_);
  }
  // EAGAIN only means that the codec wants more input, so a call that appended nothing can still
  // succeed.
  return err == AVERROR(EAGAIN) || err == AVERROR_EOF;
}

std::string AacEncoder::audioSpecificConfig() const {
  if (!codec_ || !codec_->extradata || codec_->extradata_size < 2) return "";
  return std::string(reinterpret_cast<char*>(codec_->extradata), static_cast<size_t>(codec_->extradata_size));
}
