#include "EncodedTone.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

EncodedTone encodeTone(int sampleRate, double frequency, double seconds) {
  EncodedTone tone;
  tone.sampleRate = sampleRate;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return tone;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_rate = sampleRate;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = 32000;
  av_channel_layout_default(&c->ch_layout, 1);
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return tone;
  }
  tone.config.assign(c->extradata, c->extradata + c->extradata_size);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const int total = static_cast<int>(seconds * sampleRate);
  int done = 0;
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) == 0) {
      tone.frames.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
      av_packet_unref(packet);
    }
  };
  while (done < total) {
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->sample_rate = sampleRate;
    av_frame_get_buffer(frame, 0);
    auto* s = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < c->frame_size; ++i) s[i] = 0.5f * std::sin(2 * M_PI * frequency * (done + i) / sampleRate);
    frame->pts = done;
    done += c->frame_size;
    avcodec_send_frame(c, frame);
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(c, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return tone;
}

double zeroCrossingsPerSecond(const std::vector<uint8_t>& pcm, int sampleRate) {
  size_t samples = pcm.size() / 2;
  if (samples < 2) return 0;
  int crossings = 0;
  int16_t previous;
  std::memcpy(&previous, pcm.data(), 2);
  for (size_t i = 1; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, pcm.data() + 2 * i, 2);
    if ((s >= 0) != (previous >= 0)) ++crossings;
    previous = s;
  }
  return crossings * static_cast<double>(sampleRate) / samples;
}
