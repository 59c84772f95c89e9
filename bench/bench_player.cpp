// Live player figures: frame queue hand-over, the live media receiver's
// decrypt-and-cut rate over randomly split chunks, and the time from a pushed
// compressed 720p/1080p picture to its decoded picture being ready to draw.
// Prints figures only; nothing here is a pass/fail check.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/LiveMediaReceiver.h"
#include "player/decode/NewestPicture.h"
#include "player/render/PushPlayback.h"

namespace {

constexpr int kGop = 50;  // 2 s at 25 fps

// A moving diagonal pattern, so every picture costs real decoding.
std::vector<MediaFrame> encode(int width, int height, int count) {
  // Stays empty when the encoder is absent or won't open, which the caller takes as a reason to
  // skip.
  std::vector<MediaFrame> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return out;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = width;
  enc->height = height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one picture, so the loop index serves as the pts.
  enc->time_base = AVRational{1, 25};
  enc->gop_size = kGop;
  // Without B-frames, and with the zerolatency tune below, pictures come out in the order they
  // went in, and none waits for a later one.
  enc->max_b_frames = 0;
  enc->bit_rate = 4'000'000;
  av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
  av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
  // Headers before each key frame let a decoder start at any of them; without scene-cut detection
  // the moving pattern can't add key frames between the regular ones.
  av_opt_set(enc->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
  if (avcodec_open2(enc, codec, nullptr) < 0) {
    avcodec_free_context(&enc);
    return out;
  }
  AVFrame* frame = av_frame_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  // Takes whatever packets are ready. A negative result means either that the encoder wants more
  // input or, after the flush, that it has finished. The bytes are copied because the packet is
  // reused.
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) >= 0) {
      MediaFrame f;
      f.flags = 0x80 | ((packet->flags & AV_PKT_FLAG_KEY) ? MediaFrame::kKey : 0);
      f.data.assign(packet->data, packet->data + packet->size);
      out.push_back(std::move(f));
      av_packet_unref(packet);
    }
  };
  for (int i = 0; i < count; ++i) {
    // The encoder may still hold the previous picture's buffer; this gives the frame a new one in
    // that case, so that drawing doesn't alter it.
    av_frame_make_writable(frame);
    for (int y = 0; y < height; ++y) {
      // The sum wraps at 256: x = 100, y = 200 in picture 0 gives 300, stored as 44. Rows are
      // linesize bytes apart, which can be more than the width.
      for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + 4 * i);
    }
    // The two colour planes have half the width and height in 4:2:0, and drift the opposite way to
    // the brightness.
    for (int p = 1; p < 3; ++p) {
      for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + x - i);
      }
    }
    frame->pts = i;
    avcodec_send_frame(enc, frame);
    drain();
  }
  // A null frame tells the encoder that the input is over, so the last drain gets anything it
  // still holds.
  avcodec_send_frame(enc, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  return out;
}

// The same source frame is pushed many times, so each push gets its own copy with a new time.
MediaFrame copyOf(const MediaFrame& f, uint32_t timeMs) {
  MediaFrame c;
  c.flags = f.flags;
  c.timeMs = timeMs;
  c.data = f.data;
  return c;
}

// The queue holds one frame at most here, and the figure includes copying its 20,000 bytes.
void BM_FrameQueuePushPop(benchmark::State& state) {
  FrameQueue queue;
  queue.setModes(true, false);
  MediaFrame proto;
  proto.flags = 0x80 | MediaFrame::kKey;
  proto.data.assign(20000, 0x5A);
  uint32_t t = 0;
  for (auto _ : state) {
    queue.push(copyOf(proto, t += 40));
    benchmark::DoNotOptimize(queue.pop());
  }
}
BENCHMARK(BM_FrameQueuePushPop);

// 8 Mbit/s of 25 fps video is 40 KB a picture; the chain arrives in pieces
// of any size (the data channel's reads), the consumer drains at once.
void BM_LiveMediaReceive(benchmark::State& state) {
  // One second of records: a flag byte, the time and the length as big-endian 32-bit numbers, then
  // 40,000 bytes. 25 records of 40,009 bytes make 1,000,225, padded with zeros to 1,000,240, a
  // multiple of the 16-byte AES block.
  const std::string key = "0123456789abcdef";
  std::string plain;
  for (int i = 0; i < 25; ++i) {
    std::string record(9, '\0');
    auto* h = reinterpret_cast<uint8_t*>(record.data());
    h[0] = 0x80;
    byteorder::putBE32(h + 1, static_cast<uint32_t>(40 * i));
    byteorder::putBE32(h + 5, 40000);
    record.append(40000, static_cast<char>(i));
    plain += record;
  }
  plain.resize((plain.size() + 15) / 16 * 16, '\0');
  unsigned char iv[16] = {};
  const std::string cipher = EncodeAESWithIV(key, plain, iv);
  std::vector<size_t> cuts;
  // The fixed seed gives the same cuts in each run, so figures can be compared. A piece has 1 to
  // 16,384 bytes, and the last is shortened to end exactly with the cipher text.
  uint32_t seed = 12345;
  for (size_t at = 0; at < cipher.size();) {
    seed = seed * 1103515245 + 12345;
    size_t n = std::min<size_t>(1 + (seed >> 8) % 16384, cipher.size() - at);
    cuts.push_back(n);
    at += n;
  }
  auto queue = std::make_shared<FrameQueue>();
  queue->setModes(true, false);
  LiveMediaReceiver receiver(queue);
  for (auto _ : state) {
    receiver.beginRoute(key);
    size_t at = 0;
    for (size_t n : cuts) {
      receiver.onStreamData(reinterpret_cast<const uint8_t*>(cipher.data()) + at, n, false);
      at += n;
      while (!queue->pop().empty()) {
      }
    }
    // The next pass begins at 0 ms again after this one ended at 960 ms.
    queue->resetTimeBases();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cipher.size()));
}
BENCHMARK(BM_LiveMediaReceive)->Unit(benchmark::kMillisecond);

// Push of one compressed picture at a time until its decoded picture is in
// the hand-off: the decoding share of glass-to-glass latency.
void BM_PushToPicture(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  // Kept between calls, since the library may run the function several times per size and encoding
  // is slow. The width alone identifies the clip, so the sizes listed below must differ in width.
  static std::vector<MediaFrame> clip;
  static int clipWidth = 0;
  if (clipWidth != width) {
    clip = encode(width, height, kGop * 2);
    clipWidth = width;
  }
  if (clip.empty()) {
    state.SkipWithError("no H.264 encoder");
    return;
  }
  auto frames = std::make_shared<FrameQueue>();
  frames->setModes(true, false);
  auto pictures = std::make_shared<NewestPicture>();
  PushPlayback playback;
  PushStreamInfo info;
  info.videoCodec = AV_CODEC_ID_H264;
  info.width = width;
  info.height = height;
  if (!playback.start(info, frames, pictures, true)) {
    state.SkipWithError("decoder did not open");
    return;
  }
  size_t next = 0;
  uint32_t t = 0;
  for (auto _ : state) {
    // Read before the push: a picture decoded at once would otherwise be counted already, and the
    // wait below would not end.
    const uint64_t before = pictures->delivered();
    auto start = std::chrono::steady_clock::now();
    frames->push(copyOf(clip[next], t += 40));
    // The clip is two groups of 50 pictures, so going from 99 back to 0 lands on a key frame,
    // while the times keep rising.
    next = (next + 1) % clip.size();
    while (pictures->delivered() == before) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Emptying the hand-off is outside the measured time, which covers the copy, the push and the
    // wait.
    pictures->take();
  }
  playback.stop();
  state.counters["skipped"] = static_cast<double>(pictures->skipped());
}
// The library takes the times set in the loop as the result.
BENCHMARK(BM_PushToPicture)->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
