#include "rangestore/FmRecordingMaker.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/base/FileAccess.h"
#include "core/base/MD5.h"
#include "core/media/MediaPacketHeader.h"
#include "core/media/StreamHeader.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/record/LocalStorage.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "rangestore/LocalStoreSink.h"

namespace {

constexpr int kCamera = 7;

struct Unit {
  bool audio = false;
  bool key = false;
  uint32_t ms = 0;
  std::string bytes;
};

std::vector<Unit> demux(const std::string& path, bool audio) {
  std::vector<Unit> units;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return units;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ctx, pkt) == 0) {
    Unit u;
    u.audio = audio;
    u.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    u.bytes.assign(reinterpret_cast<const char*>(pkt->data), pkt->size);
    // Raw AAC travels without its ADTS header.
    if (audio && u.bytes.size() > 9) u.bytes.erase(0, (pkt->data[1] & 1) ? 7 : 9);
    units.push_back(std::move(u));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  return units;
}

// NAL units of one type from an Annex B access unit (start codes removed).
std::string nalOfType(const std::string& au, int type) {
  size_t i = 0;
  while (i + 3 < au.size()) {
    size_t start = au.find(std::string("\0\0\1", 3), i);
    if (start == std::string::npos) return "";
    start += 3;
    size_t end = au.find(std::string("\0\0\1", 3), start);
    size_t stop = end == std::string::npos ? au.size() : end;
    if (stop > start && stop < au.size() && au[stop - 1] == '\0') --stop;
    if (start < au.size() && (au[start] & 0x1F) == type) return au.substr(start, stop - start);
    i = start;
  }
  return "";
}

// The access unit without its parameter sets (SPS 7, PPS 8), for a camera
// that sends them only in the stream header.
std::string withoutParameterSets(const std::string& au) {
  const std::string code("\0\0\1", 3);
  std::string out;
  size_t start = au.find(code);
  while (start != std::string::npos) {
    size_t next = au.find(code, start + 3);
    size_t stop = next == std::string::npos ? au.size() : next;
    // A four-byte start code leaves its leading zero at the end of the unit before.
    if (next != std::string::npos && stop > start + 3 && au[stop - 1] == '\0') --stop;
    const int type = start + 3 < au.size() ? (au[start + 3] & 0x1F) : 0;
    if (type != 7 && type != 8) out += std::string("\0", 1) + au.substr(start, stop - start);
    start = next;
  }
  return out;
}

int run(const std::string& command) { return std::system(command.c_str()); }

bool copyFile(const std::string& from, const std::string& to) {
  bool ok = false;
  const std::string bytes = readLocalFile(from, &ok);
  if (!ok) return false;
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// Runs encode, a command that writes the files named by the "@OUT0@",
// "@OUT1@" ... in it, and leaves them at outs. One encode of a clip costs
// more than most tests, and the stand-in gateway makes the same recordings
// at every start: the first result of each command is kept in the build
// folder and copied after. Entries are put in place by a rename, so
// programs running at once see each whole or not at all.
bool encodeCached(std::string encode, const std::vector<std::string>& outs) {
  const std::string cache = std::string(ORVENDALE_TEST_BINARY_DIR) + "/fixture-cache/";
  const std::string key = MD5::md5Hex(encode);
  bool cached = true;
  for (size_t i = 0; i < outs.size() && cached; ++i) {
    cached = copyFile(cache + key + "." + std::to_string(i), outs[i]);
  }
  if (cached) return true;
  for (size_t i = 0; i < outs.size(); ++i) {
    const std::string mark = "@OUT" + std::to_string(i) + "@";
    encode.replace(encode.find(mark), mark.size(), outs[i]);
  }
  if (run(encode + " </dev/null") != 0) return false;
  mkdir(cache.c_str(), 0700);
  static std::atomic<int> serial{0};
  // The last one first: an entry whose first file is there is whole.
  for (size_t i = outs.size(); i-- > 0;) {
    const std::string entry = cache + key + "." + std::to_string(i);
    const std::string temporary = entry + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    if (!copyFile(outs[i], temporary) || std::rename(temporary.c_str(), entry.c_str()) != 0) {
      std::remove(temporary.c_str());
      break;
    }
  }
  return true;
}

}  // namespace

int FmRecordingMaker::pictureFromLuma(int luma) {
  return std::clamp((luma - 16 + 4) / 8, 0, 27);
}

std::string FmRecordingMaker::make(const FmRecordingSpec& spec, const std::string& headerKey,
                                   const std::string& mediaKey, const std::string& scratch) {
  if (spec.seconds < 1 || spec.seconds > 59 || spec.fps < 1) return "";
  std::string video = scratch + "/clip.h264", audio = scratch + "/clip.aac";
  std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
  // The encoder writes the parameter sets before every key frame; a
  // camera without them in band gets them taken out below.
  std::string x264 = "-x264-params repeat-headers=1";
  std::string encode =
      "ffmpeg -nostdin -y -v error -f lavfi -i \"color=c=black:s=" + size +
      ":r=" + std::to_string(spec.fps) + ":d=" + std::to_string(spec.seconds) +
      ",geq=lum='16+8*mod(N,28)':cb=128:cr=128\" -c:v libx264 -g " + std::to_string(spec.fps) +
      " -keyint_min " + std::to_string(spec.fps) + " -sc_threshold 0 -bf " +
      (spec.bFrames ? "2" : "0") + " " + x264 + " -pix_fmt yuv420p -f h264 '@OUT0@'";
  std::vector<std::string> outs{video};
  if (spec.audio) {
    encode += " -f lavfi -t " + std::to_string(spec.seconds) +
              " -i sine=frequency=440:sample_rate=8000 -map 1:a -c:a aac -ar 8000 -ac 1 -f adts '@OUT1@'";
    outs.push_back(audio);
  }
  if (!encodeCached(encode, outs)) return "";
  std::vector<Unit> units = demux(video, false);
  if (units.empty() || !units[0].key) return "";
  for (size_t i = 0; i < units.size(); ++i) units[i].ms = pictureTimeMs(spec, static_cast<int>(i));
  if (spec.audio) {
    std::vector<Unit> sound = demux(audio, true);
    for (size_t i = 0; i < sound.size(); ++i)
      sound[i].ms = spec.firstTimeMs + static_cast<uint32_t>(i * 128);
    std::vector<Unit> merged;
    std::merge(units.begin(), units.end(), sound.begin(), sound.end(), std::back_inserter(merged),
               [](const Unit& a, const Unit& b) { return a.ms < b.ms; });
    units.swap(merged);
  }

  std::string sps = nalOfType(units[0].bytes, 7), pps = nalOfType(units[0].bytes, 8);
  if (!spec.inBandHeaders)
    for (Unit& u : units)
      if (!u.audio) u.bytes = withoutParameterSets(u.bytes);
  std::string streamHeader = StreamHeader::cameraStreamHeader(
      static_cast<uint16_t>(spec.width), static_cast<uint16_t>(spec.height), sps, pps);
  t_VideoHeader header;
  std::string videoExtra, audioExtra;
  if (!StreamHeader::parse(reinterpret_cast<const uint8_t*>(streamHeader.data()),
                           streamHeader.size(), &header, &videoExtra, &audioExtra))
    return "";

  LocalStorage store(scratch + "/home/");
  LocalStorage::Hooks hooks;
  hooks.nowMs = [] { return int64_t{1'700'000'000'000}; };
  hooks.sendReport = [](const std::string&) { return true; };
  store.setHooks(hooks);
  if (!store.init(headerKey, mediaKey)) return "";
  if (!store.startRecording(kCamera, header, videoExtra + audioExtra)) return "";
  LocalStoreSink sink(&store, kCamera);
  MediaChunkChain chain(&sink, [mediaKey] { return mediaKey; }, false);
  for (const Unit& u : units) {
    MediaPacketHeader h;
    h.type = u.audio ? MediaPacketHeader::kAudio
                     : (u.key ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo);
    h.time = u.ms;
    h.size = static_cast<uint32_t>(u.bytes.size());
    if (!chain.writeRecord(h, reinterpret_cast<const uint8_t*>(u.bytes.data()), !u.audio && u.key))
      return "";
  }
  chain.flush();
  store.finishRecording(kCamera, true);
  FolderListing stored = scanFolder(store.storageFolder(), 0, true);
  if (stored.entries.size() != 1) return "";
  FILE* f = std::fopen(stored.entries[0].fullPath.c_str(), "rb");
  if (!f) return "";
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  // The scratch folder may make the next recording: leave its store empty.
  std::remove(stored.entries[0].fullPath.c_str());
  return bytes;
}
