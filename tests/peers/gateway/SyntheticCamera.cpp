/*
 * Plays a short H.264 and AAC clip in an endless loop to each registered viewer, encrypted with
 * the media key. makeClip renders the file, load turns it into a time-ordered list of frames in
 * memory, and start launches one thread that gathers the messages due for each session and sends
 * them through the peer. A session has its own clock, position in the clip and cipher state, so
 * viewers who join at different times do not disturb each other. The session map is under mutex_,
 * but the loaded clip is read without it, so load has to finish before start and must not run
 * beside the thread.
 */
#include "gateway/SyntheticCamera.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/media/StreamHeader.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kWireVideo = 0x80;
constexpr uint8_t kWireAudio = 0x81;
constexpr uint8_t kWireKey = 0x82;
constexpr size_t kBlock = 16;

// Most significant byte first: 500 goes out as 00 00 01 F4.
void putBE32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// AES-CBC without padding over whole blocks, continuing iv in place.
std::string cbcEncrypt(const std::string& key, const std::string& plain, unsigned char* iv) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                             : key.size() == 32 ? EVP_aes_256_cbc()
                                                : nullptr;
  // An empty result stands for an unsupported key length, empty input or a partial block, and iv
  // is then unchanged.
  if (!cipher || plain.empty() || plain.size() % kBlock != 0) return "";
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size(), '\0');
  int n = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv) &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                              reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(ctx);
  // No final call is needed: with padding off and whole blocks, the update already yields as many
  // bytes as it was given.
  if (!ok || static_cast<size_t>(n) != plain.size()) return "";
  // CBC mixes each block with the ciphertext block before it. Keeping the last one as the next IV
  // makes two calls encrypt as one continuous message.
  memcpy(iv, out.data() + out.size() - kBlock, kBlock);
  return out;
}

// Nine bytes of type, time and length precede the payload, so 100 payload bytes make a 109-byte
// record. The length separates the payload from the zero fill added before encryption.
std::string record(const SyntheticCamera::Frame& f, uint32_t time) {
  std::string r(1, static_cast<char>(f.type));
  putBE32(&r, time);
  putBE32(&r, static_cast<uint32_t>(f.payload.size()));
  return r + f.payload;
}

// ADTS: the camera sends raw AAC frames, its configuration in the header.
size_t adtsHeaderSize(const uint8_t* p, size_t n) {
  // Twelve set bits mark an ADTS header. Zero means there is none, and load then keeps the packet
  // whole.
  if (n < 7 || p[0] != 0xFF || (p[1] & 0xF0) != 0xF0) return 0;
  // The low bit set means no checksum; clear, two CRC bytes extend the header from 7 to 9.
  return (p[1] & 0x01) ? 7 : 9;
}

// Packs the two-byte AudioSpecificConfig: 5 bits of object type, 4 of rate index, 4 of channels.
// ADTS stores the object type minus one, hence the + 1. AAC-LC (2) at 8000 Hz (index 11) in mono
// gives 15 88 in hex. Call it only once adtsHeaderSize has found a header.
std::string audioConfigFromAdts(const uint8_t* p) {
  int profile = ((p[2] >> 6) & 0x03) + 1;
  int rateIndex = (p[2] >> 2) & 0x0F;
  int channels = ((p[2] & 0x01) << 2) | ((p[3] >> 6) & 0x03);
  std::string config(2, '\0');
  config[0] = static_cast<char>((profile << 3) | (rateIndex >> 1));
  config[1] = static_cast<char>(((rateIndex & 1) << 7) | (channels << 3));
  return config;
}

}  // namespace

SyntheticCamera::SyntheticCamera(GatewayPeer& peer, std::string mediaKey) : peer_(peer), key_(std::move(mediaKey)) {}

SyntheticCamera::~SyntheticCamera() { stop(); }

bool SyntheticCamera::makeClip(const std::string& path) {
  struct stat st;
  // An existing clip is reused, so changed ffmpeg arguments take effect only after the old file is
  // deleted.
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
  // ffmpeg writes beside the target and the rename comes last, so an interrupted render never
  // leaves a partial clip under the final name.
  std::string partial = path + ".part";
  std::string seconds = std::to_string(kClipSeconds);
  // Baseline without B frames and a key frame every second, headers in
  // every key frame: what a camera sends. The frame number is burnt in so
  // a viewer's picture tells which frame it is.
  const char* argv[] = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", seconds.c_str(), "-vf",
                        "drawtext=text='%{frame_num}':x=20:y=20:fontsize=64:fontcolor=white:box=1:boxcolor=black",
                        "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "baseline",
                        "-pix_fmt", "yuv420p", "-g", "25", "-bf", "0", "-x264-params", "repeat-headers=1", "-c:a",
                        "aac", "-ar", "8000", "-ac", "1", "-b:a", "24k", "-f", "mpegts", partial.c_str(), nullptr};
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execvp("ffmpeg", const_cast<char* const*>(argv));
    // Reached only when exec fails. _exit keeps the child from running the parent's exit handlers,
    // and 127 makes the parent return false.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return rename(partial.c_str(), path.c_str()) == 0;
}

bool SyntheticCamera::load(const std::string& path) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(input, nullptr) < 0) {
    avformat_close_input(&input);
    return false;
  }
  int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // Audio is optional: a negative index matches no packet, which leaves a silent clip.
  if (video < 0 || input->streams[video]->codecpar->codec_id != AV_CODEC_ID_H264) {
    avformat_close_input(&input);
    return false;
  }
  width_ = input->streams[video]->codecpar->width;
  height_ = input->streams[video]->codecpar->height;
  std::vector<Frame> frames;
  int64_t firstMs = -1;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input, packet) >= 0) {
    bool isVideo = packet->stream_index == video;
    bool isAudio = packet->stream_index == audio;
    int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if ((isVideo || isAudio) && pts != AV_NOPTS_VALUE) {
      // Converts stream ticks to milliseconds; at MPEG-TS's 90 kHz, 3600 ticks are 40 ms.
      int64_t ms = av_rescale_q(pts, input->streams[packet->stream_index]->time_base, AVRational{1, 1000});
      bool key = isVideo && (packet->flags & AV_PKT_FLAG_KEY);
      // A stream starts at a key frame.
      if (firstMs < 0 && key) firstMs = ms;
      // Drops whatever is stamped before the first key frame, so the subtraction below cannot go
      // negative.
      if (firstMs >= 0 && ms >= firstMs) {
        Frame f;
        f.type = isAudio ? kWireAudio : (key ? kWireKey : kWireVideo);
        f.timeMs = static_cast<uint32_t>(ms - firstMs);
        size_t skip = isAudio ? adtsHeaderSize(packet->data, packet->size) : 0;
        if (skip && audioConfig_.empty()) audioConfig_ = audioConfigFromAdts(packet->data);
        f.payload.assign(reinterpret_cast<const char*>(packet->data) + skip, packet->size - skip);
        if (!f.payload.empty()) frames.push_back(std::move(f));
      }
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  // dueBodies stops at the first frame that is not yet due, so times must ascend. The stable sort
  // keeps the opening key frame ahead of audio stamped the same millisecond.
  std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.timeMs < b.timeMs; });
  if (frames.empty()) return false;
  frames_ = std::move(frames);
  // One frame interval past the last, so a loop does not repeat a time.
  durationMs_ = frames_.back().timeMs + 40;
  return true;
}

std::string SyntheticCamera::headerBody(int cameraId) const {
  t_VideoHeader h = StreamHeader::cameraHeader(static_cast<uint16_t>(width_), static_cast<uint16_t>(height_));
  std::string body(1, '\x01');
  putBE32(&body, static_cast<uint32_t>(cameraId));
  return body + StreamHeader::block(StreamHeader::build(h, "", audioConfig_));
}

std::string SyntheticCamera::unitBody(int cameraId, Session& s, const std::string& rec) {
  std::string plain = rec;
  // Rounds up to whole AES blocks: a 109-byte record grows to 112.
  plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, '\0');
  unsigned char zero[kBlock] = {};
  std::string cipher = cbcEncrypt(key_, plain, zero);
  // A unit is encrypted from its own zero IV and can be decrypted without the chain. Clearing the
  // session's IV also covers a flush that had nothing pending and returned before its own reset.
  memset(s.iv, 0, sizeof s.iv);
  std::string body(1, '\x02');
  putBE32(&body, static_cast<uint32_t>(cameraId));
  putBE32(&body, static_cast<uint32_t>(cipher.size()));
  return body + cipher;
}

// The chain goes out in whole blocks; a flush (before a unit) sends the
// rest zero-filled, and the next chain starts from a zero IV.
std::string SyntheticCamera::chainBody(int cameraId, Session& s, const std::string& rec, bool flush) {
  // Records run together, so the tail of one may wait for the next. From an empty buffer, 109
  // bytes send 96 and keep 13; 50 more make 63, send 48 and keep 15, which a flush fills to 16.
  s.pending += rec;
  size_t whole = s.pending.size() / kBlock * kBlock;
  if (flush && s.pending.size() > whole) {
    s.pending.resize(whole + kBlock, '\0');
    whole += kBlock;
  }
  if (whole == 0) return "";
  std::string cipher = cbcEncrypt(key_, s.pending.substr(0, whole), s.iv);
  s.pending.erase(0, whole);
  if (flush) memset(s.iv, 0, sizeof s.iv);
  std::string body(1, '\x03');
  putBE32(&body, static_cast<uint32_t>(cameraId));
  return body + cipher;
}

// Call with mutex_ held, as it advances the session. After a late wake-up it returns all overdue
// messages at once.
std::vector<std::string> SyntheticCamera::dueBodies(const Key& key, Session& s, Clock::time_point now) {
  std::vector<std::string> out;
  if (!s.headerSent) {
    out.push_back(headerBody(key.second));
    s.headerSent = true;
  }
  uint64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.started).count();
  for (;;) {
    const Frame& f = frames_[s.next];
    // Times keep rising across loops: with a 10000 ms clip, the frame at 40 ms is due at 20040 in
    // loop 2.
    uint64_t due = uint64_t{s.loop} * durationMs_ + f.timeMs;
    if (due > elapsed) break;
    std::string rec = record(f, static_cast<uint32_t>(due));
    if (f.type == kWireKey) {
      // The rest of the chain must precede the key frame, or records would arrive out of order.
      std::string rest = chainBody(key.second, s, "", true);
      if (!rest.empty()) out.push_back(rest);
      out.push_back(unitBody(key.second, s, rec));
    } else {
      std::string body = chainBody(key.second, s, rec, false);
      if (!body.empty()) out.push_back(body);
    }
    if (++s.next == frames_.size()) {
      s.next = 0;
      ++s.loop;
    }
  }
  return out;
}

bool SyntheticCamera::start() {
  // A second call while the thread runs starts nothing and still returns true; without a loaded
  // clip it returns false.
  if (frames_.empty() || thread_.joinable()) return !frames_.empty();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

void SyntheticCamera::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
    sessions_.clear();
  }
  wake_.notify_all();
  // Joined without the lock, because run() needs the mutex to wake up and see stopping_.
  if (thread_.joinable()) thread_.join();
}

bool SyntheticCamera::startFor(int viewerAddr, int cameraId, int cameraAddr) {
  if (frames_.empty()) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  Session s;
  s.cameraAddr = cameraAddr;
  s.started = s.lastKeepAlive = Clock::now();
  // Replaces any session of the same viewer and camera, which then starts again with a new header
  // and the first frame.
  sessions_[{viewerAddr, cameraId}] = std::move(s);
  wake_.notify_all();
  return true;
}

void SyntheticCamera::keepAlive(int viewerAddr, int cameraId) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = sessions_.find({viewerAddr, cameraId});
  // A session that has already timed out is not revived; the viewer needs a new startFor.
  if (it != sessions_.end()) it->second.lastKeepAlive = Clock::now();
}

void SyntheticCamera::stopFor(int viewerAddr, int cameraId) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Messages that run() had already gathered may still go out after this returns.
  sessions_.erase({viewerAddr, cameraId});
}

size_t SyntheticCamera::sessions() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return sessions_.size();
}

void SyntheticCamera::run() {
  struct Out {
    Key key;
    int sender;
    std::vector<std::string> bodies;
  };
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    std::vector<Out> out;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (now - it->second.lastKeepAlive > std::chrono::milliseconds(kKeepAliveTimeoutMs)) {
        it = sessions_.erase(it);
        continue;
      }
      out.push_back({it->first, it->second.cameraAddr, dueBodies(it->first, it->second, now)});
      ++it;
    }
    // Sending happens without the lock, so a slow peer does not hold up startFor or keepAlive.
    // Failed keys are only noted here, since sessions_ may not be touched until the lock is back.
    lock.unlock();
    std::vector<Key> gone;
    for (const Out& o : out) {
      for (const std::string& body : o.bodies) {
        if (!peer_.sendToAddr(o.key.first, 84, 0, body, o.sender, true, false)) {
          gone.push_back(o.key);
          break;
        }
        // Counts messages sent, including headers and flushed chain rests, not clip frames.
        ++framesSent_;
      }
    }
    lock.lock();
    // A viewer whose data channel is gone gets nothing more.
    for (const Key& k : gone) sessions_.erase(k);
    // Paces the loop and releases the mutex for other callers; stop() ends the wait early.
    wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stopping_; });
  }
}

}  // namespace gatewaypeer
