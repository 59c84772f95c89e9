// A short H.264 + AAC clip encoded by ffmpeg, pushed into live-stream buffers
// on a thread of its own at the clip's pace (looping), as the capture
// threads would; and the receiving side's pieces the serving tests share:
// records back from encrypted messages, and ffprobe's view of them.
// Feeder: start/stop on the test thread, pushes on its own thread.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/media/MediaChunkReassembler.h"
#include "devicehost/stream/CameraServer.h"
#include "support/TempDir.h"

namespace clipfeeder {

struct Unit {
  bool audio;
  int64_t ms;
  std::string bytes;
  bool key = false;  // a video key frame
};

// The packets of an elementary stream file, as libavformat splits them.
inline std::vector<Unit> demux(const std::string& path, bool audio, int64_t frameMs) {
  std::vector<Unit> units;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return units;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ctx, pkt) == 0) {
    std::string bytes(reinterpret_cast<const char*>(pkt->data), pkt->size);
    if (audio) bytes.erase(0, (pkt->data[1] & 1) ? 7 : 9);  // raw AAC: drop the ADTS header
    units.push_back({audio, static_cast<int64_t>(units.size()) * frameMs, bytes,
                     !audio && (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  return units;
}

// What a clip is made of: the picture's size, the video's bit rate (0:
// x264's own choice) and whether an 8 kHz tone goes with it.
struct ClipSpec {
  const char* size = "160x120";
  int videoKbps = 0;
  bool audio = true;
};

// 2 s of test pattern at 25 fps (a key frame every 10) and, unless left
// out, an 8 kHz tone, merged in time order. Empty when ffmpeg fails.
inline std::vector<Unit> makeClip(const testsupport::TempDir& dir, const ClipSpec& spec = {}) {
  const std::string rate = spec.videoKbps > 0 ? std::to_string(spec.videoKbps) + "k" : "";
  const std::string bitRate = rate.empty() ? "" : "-b:v " + rate + " -maxrate " + rate + " -bufsize " + rate + " ";
  std::string encode = "ffmpeg -nostdin -y -v error -t 2 -f lavfi -i testsrc=size=" + std::string(spec.size) +
                       ":rate=25 -t 2 -f lavfi -i sine=frequency=440:sample_rate=8000 "
                       "-map 0:v -c:v libx264 -g 10 -bf 0 " + bitRate + "-pix_fmt yuv420p -f h264 '" +
                       dir.file("clip.h264") + "' -map 1:a -c:a aac -ar 8000 -ac 1 -f adts '" + dir.file("clip.aac") +
                       "' </dev/null";
  if (testsupport::runCommand(encode) != 0) return {};
  std::vector<Unit> video = demux(dir.file("clip.h264"), false, 40);
  if (!spec.audio) return video;
  std::vector<Unit> audio = demux(dir.file("clip.aac"), true, 128);
  std::vector<Unit> all;
  std::merge(video.begin(), video.end(), audio.begin(), audio.end(), std::back_inserter(all),
             [](const Unit& a, const Unit& b) { return a.ms < b.ms; });
  return all;
}

class Feeder {
 public:
  Feeder(CameraServer* server, std::vector<Unit> units) : server_(server), units_(std::move(units)) {}
  ~Feeder() { stop(); }
  void start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        int64_t last = 0;
        for (const Unit& u : units_) {
          if (stop_) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(u.ms - last));
          last = u.ms;
          const auto* p = reinterpret_cast<const uint8_t*>(u.bytes.data());
          u.audio ? server_->pushAudio(p, u.bytes.size()) : server_->pushVideo(p, u.bytes.size());
          ++pushed_;
        }
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Units pushed so far: a test that moves a server's clock by hand paces
  // it by the camera's output.
  int pushed() const { return pushed_.load(); }

 private:
  CameraServer* server_;
  std::vector<Unit> units_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pushed_{0};
  std::thread thread_;
};

// Collects the video of decrypted records as an Annex B file.
struct Collected {
  std::string video;
  int videoRecords = 0;
  int audioRecords = 0;
  int keyRecords = 0;
};

inline void drain(MediaChunkReassembler& reader, Collected* out) {
  MediaChunkReassembler::Record record;
  while (reader.next(&record)) {
    if (record.header.isAudio()) {
      ++out->audioRecords;
      continue;
    }
    ++out->videoRecords;
    if (record.header.isKeyFrame()) ++out->keyRecords;
    out->video += record.payload;
  }
}

// Frames ffprobe decodes from an Annex B file.
inline int decodedFrames(const testsupport::TempDir& dir, const std::string& video) {
  std::string path = dir.file("received.h264");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return -1;
  fwrite(video.data(), 1, video.size(), f);
  fclose(f);
  std::string out;
  testsupport::runCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                          "stream=nb_read_frames,width,height -of csv=p=0 '" + path + "'",
                          &out);
  // "160,120,N"
  size_t comma = out.rfind(',');
  if (out.rfind("160,120,", 0) != 0 || comma == std::string::npos) return -1;
  return atoi(out.c_str() + comma + 1);
}

}  // namespace clipfeeder
