// The live road's headline figures on loopback: time from the tap to the
// first picture on the RTSP road (a real RTSP camera: GStreamer's server
// from the test peers), and the CPU of live 1080p decoding beside
// `ffmpeg -threads 1 -i same_stream -f null -` (ratio; goal <= 1.2), with
// the resident memory of the whole process while it decodes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "ProcessFigures.h"
#include "WaitFor.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/NewestPicture.h"
#include "player/live/UrlStreamReader.h"
#include "player/render/PushPlayback.h"
#include "support/RtspCameraProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
// The waits below time the first picture: each is looked at often enough
// that the look adds nothing that shows.
constexpr auto kWakePause = std::chrono::microseconds(200);

// Reader open, stream description, decoder start, first decoded picture:
// what the camera screen does from the tap on an RTSP camera.
void BM_RtspTimeToFirstPicture(benchmark::State& state) {
  // The RTSP camera of the test peers, on a free loopback port.
  testsupport::RtspCameraProcess camera;
  if (!camera.start("", "", "none")) {
    state.SkipWithError("no RTSP server (GStreamer)");
    return;
  }
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/test";
  double opened = 0;  // seconds from the tap to the stream's description
  for (auto _ : state) {
    auto frames = std::make_shared<FrameQueue>();
    frames->setModes(true, false);
    auto pictures = std::make_shared<NewestPicture>();
    UrlStreamReader reader;
    PushPlayback playback;
    const auto tap = Clock::now();
    if (!reader.start(url, url, frames)) {
      state.SkipWithError("reader did not start");
      return;
    }
    UrlStreamInfo info;
    Clock::time_point openedAt;
    if (!bench::waitFor([&] { return reader.takeOpened(&info); }, std::chrono::seconds(15), kWakePause) ||
        (openedAt = Clock::now(), false) || !playback.start(info.video, frames, pictures, true) ||
        !bench::waitFor([&] { return pictures->delivered() > 0; }, std::chrono::seconds(15), kWakePause)) {
      state.SkipWithError("no picture");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - tap).count());
    opened += std::chrono::duration<double>(openedAt - tap).count();
    playback.stop();
    reader.stop();
  }
  state.counters["opened_ms"] = 1000 * opened / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RtspTimeToFirstPicture)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kFps = 30;
constexpr int kSeconds = 4;

// A moving 1080p30 pattern in H.264 (Annex B, headers repeated).
std::vector<MediaFrame> encode1080(std::string* annexB) {
  std::vector<MediaFrame> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return out;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = 1920;
  enc->height = 1080;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = AVRational{1, kFps};
  enc->gop_size = 2 * kFps;
  enc->max_b_frames = 0;
  enc->bit_rate = 6'000'000;
  av_opt_set(enc->priv_data, "preset", "veryfast", 0);
  av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
  av_opt_set(enc->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
  if (avcodec_open2(enc, codec, nullptr) < 0) {
    avcodec_free_context(&enc);
    return out;
  }
  AVFrame* frame = av_frame_alloc();
  frame->width = enc->width;
  frame->height = enc->height;
  frame->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) >= 0) {
      MediaFrame f;
      f.flags = (packet->flags & AV_PKT_FLAG_KEY) ? MediaFrame::kKey : 0;
      f.data.assign(packet->data, packet->data + packet->size);
      annexB->append(reinterpret_cast<const char*>(packet->data), packet->size);
      out.push_back(std::move(f));
      av_packet_unref(packet);
    }
  };
  for (int i = 0; i < kFps * kSeconds; ++i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < frame->height; ++y) {
      for (int x = 0; x < frame->width; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + 4 * i);
    }
    for (int p = 1; p < 3; ++p) {
      for (int y = 0; y < frame->height / 2; ++y) {
        for (int x = 0; x < frame->width / 2; ++x) frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + x - i);
      }
    }
    frame->pts = i;
    avcodec_send_frame(enc, frame);
    drain();
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  return out;
}

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(usage.ru_utime) + sec(usage.ru_stime);
}

// Live decoding as the camera screen runs it (push player, newest picture
// taken by the "UI" at once), against ffmpeg decoding the same stream on
// one thread. Both CPU times are whole-process (all threads).
void BM_Live1080pCpuRatio(benchmark::State& state) {
  static std::vector<MediaFrame> clip;
  static std::string clipBytes;
  if (clip.empty()) clip = encode1080(&clipBytes);
  if (clip.empty()) {
    state.SkipWithError("no H.264 encoder");
    return;
  }
  char path[] = "/tmp/orvendale-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, clipBytes.data(), clipBytes.size()) != static_cast<ssize_t>(clipBytes.size())) {
    state.SkipWithError("cannot write the clip");
    return;
  }
  close(fd);
  double ours = 0, theirs = 0, peakMb = 0;
  for (auto _ : state) {
    auto frames = std::make_shared<FrameQueue>();
    frames->setModes(true, false);
    auto pictures = std::make_shared<NewestPicture>();
    PushPlayback playback;
    PushStreamInfo info;
    info.videoCodec = AV_CODEC_ID_H264;
    info.width = 1920;
    info.height = 1080;
    const double before = cpuSeconds(RUSAGE_SELF);
    if (!playback.start(info, frames, pictures, true)) {
      state.SkipWithError("decoder did not open");
      return;
    }
    uint32_t t = 0;
    for (const MediaFrame& f : clip) {
      const uint64_t shown = pictures->delivered();
      MediaFrame copy;
      copy.flags = f.flags;
      copy.timeMs = t += 1000 / kFps;
      copy.data = f.data;
      frames->push(std::move(copy));
      bench::waitFor([&] { return pictures->delivered() > shown; }, std::chrono::seconds(5), kWakePause);
      pictures->take();
    }
    peakMb = std::max(peakMb, residentMb());
    playback.stop();
    ours += cpuSeconds(RUSAGE_SELF) - before;

    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    pid_t pid = fork();
    if (pid == 0) {
      execlp("ffmpeg", "ffmpeg", "-loglevel", "quiet", "-threads", "1", "-i", path, "-f", "null", "-",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    theirs += cpuSeconds(RUSAGE_CHILDREN) - childBefore;
  }
  unlink(path);
  state.counters["cpu_ours_s"] = ours / state.iterations();
  state.counters["cpu_ffmpeg_s"] = theirs / state.iterations();
  state.counters["cpu_ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["rss_mb"] = peakMb;
}
BENCHMARK(BM_Live1080pCpuRatio)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
