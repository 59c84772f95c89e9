#include "player/live/UrlStreamReader.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "cocos2d.h"
#include "core/base/SteadyClock.h"
#include "core/media/MediaLog.h"
#include "core/media/RtspSessionStreams.h"
#include "player/decode/CodecOpen.h"

namespace {

constexpr int kRetryMs = 5;  // a read that asked to be tried again

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string schemeOf(const std::string& url) {
  size_t end = url.find("://");
  if (end == std::string::npos) return "";
  std::string scheme = url.substr(0, end);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::vector<uint8_t> extradataOf(const AVCodecParameters* par) {
  if (!par->extradata || par->extradata_size <= 0) return {};
  return std::vector<uint8_t>(par->extradata, par->extradata + par->extradata_size);
}

}  // namespace

std::string UrlStreamReader::protocolsFor(const std::string& url) {
  const std::string scheme = schemeOf(url);
  // No file, pipe, concat or subfile: the address comes from a camera
  // record on the server.
  if (scheme == "rtsp") return "rtsp,rtp,udp,tcp";
  if (scheme == "http") return "http,tcp";
  if (scheme == "https") return "https,tls,tcp";
  return "";
}

bool UrlStreamReader::start(const std::string& url, const std::string& redacted, std::shared_ptr<FrameQueue> frames) {
  stop();
  if (!frames || protocolsFor(url).empty()) return false;
  installMediaLog();
  url_ = url;
  redacted_ = redacted;
  frames_ = std::move(frames);
  stop_ = false;
  opened_ = false;
  packets_ = 0;
  {
    std::lock_guard<std::mutex> guard(infoMutex_);
    info_ = UrlStreamInfo{};
    infoTaken_ = false;
  }
  startMs_ = SteadyClock::systemMs();
  state_ = State::kOpening;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    state_ = State::kFailed;
    return false;
  }
  return true;
}

void UrlStreamReader::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (state_ == State::kOpening || state_ == State::kPlaying) state_ = State::kEnded;
}

bool UrlStreamReader::takeOpened(UrlStreamInfo* info) {
  if (state_ != State::kPlaying) return false;
  std::lock_guard<std::mutex> guard(infoMutex_);
  if (infoTaken_) return false;
  infoTaken_ = true;
  *info = info_;
  return true;
}

// Polled by the library inside every blocking step of the open and reads.
int UrlStreamReader::interrupted(void* self) {
  auto* reader = static_cast<UrlStreamReader*>(self);
  if (reader->stop_) return 1;
  const int64_t now = SteadyClock::systemMs();
  if (!reader->opened_) return now - reader->startMs_ > kOpenLimitMs ? 1 : 0;
  return now - reader->lastPacketMs_ > kSilenceLimitMs ? 1 : 0;
}

void UrlStreamReader::run() {
  AVFormatContext* context = nullptr;
  if (!open(&context) || !describe(context)) {
    if (context) avformat_close_input(&context);
    state_ = State::kFailed;
    return;
  }
  state_ = State::kPlaying;
  readLoop(context);
  avformat_close_input(&context);
  state_ = State::kEnded;
}

bool UrlStreamReader::open(AVFormatContext** context) {
  avformat_network_init();
  AVFormatContext* input = avformat_alloc_context();
  if (!input) return false;
  input->interrupt_callback.callback = &UrlStreamReader::interrupted;
  input->interrupt_callback.opaque = this;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", protocolsFor(url_).c_str(), 0);
  av_dict_set(&options, "timeout", kSocketTimeoutUs, 0);
  av_dict_set(&options, "probesize", kProbeSize, 0);
  av_dict_set(&options, "analyzeduration", kAnalyzeUs, 0);
  av_dict_set(&options, "fflags", "nobuffer", 0);
  if (schemeOf(url_) == "rtsp") {
    // Interleaved in the RTSP connection: one TCP port through any NAT or
    // firewall, no lost datagrams, and in order, so nothing to reorder.
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "reorder_queue_size", "0", 0);
  }
  // On failure the library frees the context itself.
  int result = avformat_open_input(&input, url_.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (result < 0) {
    if (!stop_) cocos2d::log("camera stream %s did not open: %s", redacted_.c_str(), errorText(result).c_str());
    return false;
  }
  *context = input;
  lastPacketMs_ = SteadyClock::systemMs();
  opened_ = true;
  return true;
}

// The last video stream is the picture (cameras list their main stream
// last when they offer two); the first audio stream is the sound.
bool UrlStreamReader::describe(AVFormatContext* context) {
  // An RTSP camera's SDP names every stream's codec and carries its
  // parameter sets: probing packets for what is already known only holds
  // the first picture back (most of a second on a camera's first GOP).
  RtspSessionStreams::sizeFromParameterSets(context);
  int result = RtspSessionStreams::describesEveryStream(context) ? 0 : avformat_find_stream_info(context, nullptr);
  if (result < 0) {
    if (!stop_) cocos2d::log("camera stream %s: no stream information (%s)", redacted_.c_str(), errorText(result).c_str());
    return false;
  }
  videoIndex_ = -1;
  audioIndex_ = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* par = context->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) videoIndex_ = static_cast<int>(i);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex_ < 0) audioIndex_ = static_cast<int>(i);
  }
  if (videoIndex_ < 0 || !isAllowedDecoder(context->streams[videoIndex_]->codecpar->codec_id)) {
    cocos2d::log("camera stream %s has no picture this player takes", redacted_.c_str());
    return false;
  }
  UrlStreamInfo info;
  const AVCodecParameters* video = context->streams[videoIndex_]->codecpar;
  info.video.videoCodec = video->codec_id;
  info.video.width = video->width;
  info.video.height = video->height;
  info.video.timeUnit = 1000;  // frames are pushed in milliseconds
  info.video.videoExtradata = extradataOf(video);
  if (audioIndex_ >= 0 && isAllowedDecoder(context->streams[audioIndex_]->codecpar->codec_id)) {
    const AVCodecParameters* audio = context->streams[audioIndex_]->codecpar;
    info.audio.codec = audio->codec_id;
    info.audio.sampleRate = audio->sample_rate;
    info.audio.channels = audio->ch_layout.nb_channels;
    info.audio.extradata = extradataOf(audio);
  } else {
    audioIndex_ = -1;
  }
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const int index = static_cast<int>(i);
    context->streams[i]->discard = (index == videoIndex_ || index == audioIndex_) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  std::lock_guard<std::mutex> guard(infoMutex_);
  info_ = std::move(info);
  return true;
}

// Ends with the stream: its end, a read error, a silent camera (the
// interrupt) or a stop. The screen decides what follows.
void UrlStreamReader::readLoop(AVFormatContext* context) {
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return;
  while (!stop_) {
    int result = av_read_frame(context, packet.get());
    if (result == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
      continue;
    }
    if (result < 0) {
      if (!stop_) cocos2d::log("camera stream %s ended: %s", redacted_.c_str(), errorText(result).c_str());
      return;
    }
    lastPacketMs_ = SteadyClock::systemMs();
    push(context, packet.get());
    av_packet_unref(packet.get());
  }
}

void UrlStreamReader::push(const AVFormatContext* context, const AVPacket* packet) {
  const bool video = packet->stream_index == videoIndex_;
  if ((!video && packet->stream_index != audioIndex_) || packet->size <= 0) return;
  MediaFrame frame;
  frame.flags = video ? ((packet->flags & AV_PKT_FLAG_KEY) ? MediaFrame::kKey : 0) : MediaFrame::kAudio;
  int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (ts != AV_NOPTS_VALUE) {
    // The queue's camera clock is 32-bit milliseconds that may wrap.
    frame.timeMs = static_cast<uint32_t>(av_rescale_q(ts, context->streams[packet->stream_index]->time_base,
                                                      AVRational{1, 1000}));
  }
  frame.data.assign(packet->data, packet->data + packet->size);
  frames_->push(std::move(frame));
  ++packets_;
}
