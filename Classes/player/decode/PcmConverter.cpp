/*
 * Runs decoded audio through one libswresample context that is kept between calls and rebuilt when
 * a frame's format, rate or channel count changes. convert refuses unusable frames, has configure
 * fit the context to the frame, then grows the caller's buffer, fills it and cuts it back to what
 * was made. The context carries resampling state over, so frames must come in stream order.
 */
#include "player/decode/PcmConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

PcmConverter::PcmConverter(int outRate, int outChannels)
    : outRate_(outRate > 0 ? outRate : 8000), outChannels_(outChannels > 0 ? outChannels : 1) {}

PcmConverter::~PcmConverter() { swr_free(&swr_); }

bool PcmConverter::configure(const AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  if (swr_ && frame->format == inFormat_ && frame->sample_rate == inRate_ && channels == inChannels_) return true;
  // swr_free also nulls the pointer, so after a failure below the next frame finds no context and
  // builds one afresh.
  swr_free(&swr_);
  // Zeroed: copying into a layout first frees what it holds, and stack
  // garbage there would be freed as a channel map.
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, outChannels_);
  AVChannelLayout inLayout{};
  // An unspecified layout gives only a count; the default for it is used, stereo for 2.
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&inLayout, channels);
  } else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) {
    return false;
  }
  int result = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, outRate_, &inLayout,
                                   static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (result < 0 || swr_init(swr_) < 0) {
    swr_free(&swr_);
    return false;
  }
  inFormat_ = frame->format;
  inRate_ = frame->sample_rate;
  inChannels_ = channels;
  return true;
}

bool PcmConverter::convert(const AVFrame* frame, std::vector<uint8_t>* out) {
  if (!frame || frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
  if (!configure(frame)) return false;
  // An upper bound that includes samples held back from earlier frames; made below is the real
  // count.
  const int room = swr_get_out_samples(swr_, frame->nb_samples);
  if (room < 0) return false;
  const size_t start = out->size();
  out->resize(start + static_cast<size_t>(room) * blockAlign());
  uint8_t* dest = out->data() + start;
  const int made = swr_convert(swr_, &dest, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (made < 0) {
    out->resize(start);
    return false;
  }
  out->resize(start + static_cast<size_t>(made) * blockAlign());
  return true;
}
