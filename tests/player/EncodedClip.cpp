#include "EncodedClip.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kLumaStep = 8;
constexpr int kLumaBase = 20;

void paint(AVFrame* frame, int index) {
  av_frame_make_writable(frame);
  for (int y = 0; y < frame->height; ++y) {
    std::memset(frame->data[0] + y * frame->linesize[0], kLumaBase + kLumaStep * index, frame->width);
  }
  for (int p = 1; p < 3; ++p) {
    for (int y = 0; y < (frame->height + 1) / 2; ++y) {
      std::memset(frame->data[p] + y * frame->linesize[p], 128, (frame->width + 1) / 2);
    }
  }
}

void drain(AVCodecContext* encoder, EncodedClip* clip) {
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(encoder, packet) >= 0) {
    clip->packets.push_back(PacketPtr(av_packet_clone(packet)));
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

}  // namespace

int pictureIndexFromLuma(uint8_t luma) { return (luma - kLumaBase + kLumaStep / 2) / kLumaStep; }

PacketPtr copyPacket(const AVPacket* packet) { return PacketPtr(av_packet_clone(packet)); }

EncodedClip encodeClip(int width, int height, int frames, int gop, int bFrames) {
  EncodedClip clip;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return clip;
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1, 25};
  encoder->gop_size = gop;
  encoder->max_b_frames = bFrames;
  // The fastest preset has no B frames of its own; zero latency forbids them.
  av_opt_set(encoder->priv_data, "preset", bFrames > 0 ? "veryfast" : "ultrafast", 0);
  if (bFrames == 0) av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
  // Repeat the parameter sets before every key frame, as a camera does.
  av_opt_set(encoder->priv_data, "x264-params", "keyint_min=1:scenecut=0:repeat-headers=1", 0);
  if (avcodec_open2(encoder, codec, nullptr) < 0) {
    avcodec_free_context(&encoder);
    return clip;
  }
  clip.width = width;
  clip.height = height;
  AVFrame* frame = av_frame_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(frame, 0);
  for (int i = 0; i < frames; ++i) {
    paint(frame, i % 28);
    frame->pts = i;
    avcodec_send_frame(encoder, frame);
    drain(encoder, &clip);
  }
  avcodec_send_frame(encoder, nullptr);
  drain(encoder, &clip);
  av_frame_free(&frame);
  avcodec_free_context(&encoder);
  return clip;
}

MediaFrame videoFrame(const AVPacket* packet, uint32_t timeMs) {
  MediaFrame f;
  f.flags = 0x80 | ((packet->flags & AV_PKT_FLAG_KEY) ? MediaFrame::kKey : 0);
  f.timeMs = timeMs;
  f.data.assign(packet->data, packet->data + packet->size);
  return f;
}
