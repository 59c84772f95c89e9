/*
 * Relays one camera's stream to a viewer from a background thread. The calls init, then
 * setServerOutput(true), then start lead to a thread that waits for the data channel, opens the
 * input, sends a stream header and loops: read a packet, time it, copy or wrap it, pass it through
 * the chunk chain to the sink and out by sendBody. Control flows back through atomics: running_
 * ends the loop and interrupts FFmpeg, headerRequest_ asks for a new header, and ended_ tells tick
 * to join the thread.
 */
#include "devicehost/EncryptVideoClient.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <json/value.h>

#include <vector>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "devicehost/AdtsWrapper.h"
#include "devicehost/MediaChunkChain.h"
#include "devicehost/RelayChannelSink.h"
#include "devicehost/SegmentOpener.h"

namespace {

// A failed open is tried once more by threadMain; the normal end also covers an input without
// video, which is not retried.
constexpr int kOpenFailed = 1;
constexpr int kNormalEnd = 0;

// FFmpeg polls this during blocking calls, and nonzero aborts them. The opaque pointer is
// running_, so clearing that flag also breaks off a stalled open or read.
int interruptWhenStopped(void* opaque) {
  return static_cast<std::atomic<bool>*>(opaque)->load() ? 0 : 1;
}

// The stream of the input and its time in milliseconds; false to skip it.
bool packetTime(const AVPacket* pkt, const AVStream* stream, uint32_t* ms) {
  // The presentation time is preferred and the decoding time stands in. With a time base of
  // 1/90000, a value of 180000 becomes 2000 ms.
  int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (ts == AV_NOPTS_VALUE) return false;
  int64_t t = av_rescale_q_rnd(ts, stream->time_base, AVRational{1, 1000},
                               static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  *ms = static_cast<uint32_t>(t);
  return true;
}

}  // namespace

EncryptVideoClient::EncryptVideoClient(std::string address, int viewer, int cameraId)
    : address_(std::move(address)), cameraId_(cameraId), viewer_(viewer) {}

EncryptVideoClient::~EncryptVideoClient() {
  stop();
  if (thread_.joinable()) thread_.join();
}

std::string EncryptVideoClient::redacted(const std::string& address) {
  size_t scheme = address.find("://");
  size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t at = address.find('@', from);
  // An @ behind the first slash belongs to the path, so such an address comes back unchanged. For
  // example, u:p@cam/live has its @ at 3 and its slash at 7 and becomes ***@cam/live.
  size_t slash = address.find('/', from);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return address;
  return address.substr(0, from) + "***@" + address.substr(at + 1);
}

// Must come before setServerOutput(true), whose flag it clears. A leftover ended_ would make the
// next tick stop the new run.
void EncryptVideoClient::init() {
  headerRequest_ = 0;
  ended_ = false;
  threadDone_ = false;
  serverOutput_ = false;
}

void EncryptVideoClient::setViewer(int viewer) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Asking again for the same viewer must not trigger another header.
    if (viewer_ == viewer) return;
    viewer_ = viewer;
  }
  // A viewer that never had the stream needs its header first.
  headerRequest_ = 2;
}

// Takes mutex_, which is not recursive, so a caller must not already hold it.
int EncryptVideoClient::viewer() {
  std::lock_guard<std::mutex> guard(mutex_);
  return viewer_;
}

void EncryptVideoClient::setServerOutput(bool on) {
  if (serverOutput_.load() == on) return;
  serverOutput_ = on;
  if (on) {
    headerRequest_ = 2;
  } else {
    stopDetached();
  }
}

void EncryptVideoClient::start() {
  // Set before the thread exists, because threadMain gives up at once when it finds running_
  // false. An earlier thread must be joined by then: assigning over a joinable std::thread
  // terminates the program.
  running_ = true;
  stop_.reset();
  thread_ = std::thread([this] { threadMain(); });
}

void EncryptVideoClient::sendStopSignal() {
  Json::Value signal;
  signal["signal"] = 1;
  signal["cameraId"] = cameraId_;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(signal),
                                    GatewayFrame::kModePlain, viewer());
}

void EncryptVideoClient::stopDetached() {
  // The exchange lets just one caller through per run, so repeated stops send a single signal.
  if (!running_.exchange(false)) return;
  // Ends the waits in threadMain early; the cleared running_ ends the reads.
  stop_.request();
  if (thread_.joinable()) sendStopSignal();
}

void EncryptVideoClient::stop() {
  stopDetached();
  if (thread_.joinable()) thread_.join();
}

void EncryptVideoClient::keepAlive() {
  std::lock_guard<std::mutex> guard(mutex_);
  keepAliveSeconds_ = 0;
}

void EncryptVideoClient::tick(float dt) {
  if (running_) {
    bool expired;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      keepAliveSeconds_ += dt;
      expired = keepAliveSeconds_ > kKeepAliveSeconds;
    }
    // Done after the lock is released, since stopDetached reaches viewer(), which locks mutex_
    // again.
    if (expired) stopDetached();
  }
  // The relay thread cannot join itself, so it raises ended_ and the join happens here. Later
  // ticks find nothing running or joinable and do nothing.
  if (ended_) stop();
}

bool EncryptVideoClient::sendBody(const std::string& body) {
  if (!serverOutput_) return false;
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_PACKET, FRAME_CMD_REQ, body,
                                           GatewayFrame::kModePlain, viewer());
}

void EncryptVideoClient::threadMain() {
  while (running_ && !GatewayLinkPort::get()->isDataChannelConnected()) {
    if (!stop_.sleepFor(kChannelWaitMs)) break;
  }
  // One retry after a pause; a second failure, or a stop during the pause, marks the relay ended.
  if (running_ && openRtsp() == kOpenFailed && running_) {
    stop_.sleepFor(kRetryMs);
    if (!running_ || openRtsp() == kOpenFailed) ended_ = true;
  }
  threadDone_ = true;
}

int EncryptVideoClient::openRtsp() {
  const std::string shown = redacted(address_);
  avformat_network_init();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", kProbeSize, 0);
  av_dict_set(&options, "timeout", kSocketTimeoutUs, 0);
  AVFormatContext* input = avformat_alloc_context();
  input->interrupt_callback.callback = interruptWhenStopped;
  input->interrupt_callback.opaque = &running_;
  int opened = avformat_open_input(&input, address_.c_str(), nullptr, &options);
  av_dict_free(&options);
  // A failed open frees the context and nulls the pointer, which avformat_close_input accepts, so
  // one path serves both failures.
  if (opened < 0 || avformat_find_stream_info(input, nullptr) < 0) {
    cocos2d::log("hub relay: cannot open %s", shown.c_str());
    avformat_close_input(&input);
    return kOpenFailed;
  }
  int video = -1, audio = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVMediaType type = input->streams[i]->codecpar->codec_type;
    // With several streams of one kind the last wins: video at 0 and 1 selects 1.
    if (type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_AUDIO) audio = static_cast<int>(i);
  }
  if (video < 0) {
    Json::Value notice;
    notice["status"] = 0;
    notice["message"] = "Could not open input url : " + shown;
    notice["signal"] = 1;
    notice["cameraId"] = cameraId_;
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(notice),
                                      GatewayFrame::kModePlain, viewer());
    // Returning a normal end avoids the retry, so ended_ has to be set here for tick to join the
    // thread.
    ended_ = true;
    avformat_close_input(&input);
    return kNormalEnd;
  }
  const AVCodecParameters* v = input->streams[video]->codecpar;
  const AVCodecParameters* a = audio >= 0 ? input->streams[audio]->codecpar : nullptr;
  cocos2d::log("hub relay: %s video %dx%d%s", shown.c_str(), v->width, v->height, a ? " with audio" : "");
  AdtsWrapper adts;
  if (a && a->codec_id == AV_CODEC_ID_AAC) adts.configure(a->extradata, static_cast<size_t>(a->extradata_size));

  t_VideoHeader description;
  description.videoCodecTag = StreamHeader::videoCodecTag(v->codec_id);
  description.width = static_cast<uint16_t>(v->width);
  description.height = static_cast<uint16_t>(v->height);
  if (a) {
    description.audioCodecTag = StreamHeader::audioCodecTag(a->codec_id);
    description.audioChannels = static_cast<uint8_t>(a->ch_layout.nb_channels);
    description.audioSampleRate = static_cast<uint32_t>(a->sample_rate);
  }
  std::string videoExtra(reinterpret_cast<const char*>(v->extradata), v->extradata ? v->extradata_size : 0);
  std::string audioExtra = a && a->extradata ? std::string(reinterpret_cast<const char*>(a->extradata), a->extradata_size)
                                             : std::string();
  const std::string streamHeader = StreamHeader::build(description, videoExtra, audioExtra);

  RelayChannelSink::Transport transport;
  transport.sendFrame = [this](const std::string& body) { return sendBody(body); };
  transport.isDataChannelConnected = [] { return GatewayLinkPort::get()->isDataChannelConnected(); };
  RelayChannelSink sink(static_cast<uint32_t>(cameraId_), transport);
  // The header goes out before any record. If it fails, clearing the flag makes sendBody refuse
  // everything after it.
  if (serverOutput_ && !sink.sendStreamHeader(streamHeader)) serverOutput_ = false;
  headerRequest_ = 0;
  MediaChunkChain chain(&sink, [] { return AccountData::getInstance()->getDeviceKey(); }, true);
  SegmentOpener opener(SegmentOpener::Rule::kHubRelay);

  AVPacket* pkt = av_packet_alloc();
  std::string frame;
  while (running_) {
    int got = av_read_frame(input, pkt);
    if (got == AVERROR(EAGAIN)) continue;
    if (got < 0) break;
    const AVStream* stream = input->streams[pkt->stream_index];
    MediaPacketHeader h;
    uint32_t ms = 0;
    bool keep = packetTime(pkt, stream, &ms);
    if (pkt->stream_index == video) {
      h.type = (pkt->flags & AV_PKT_FLAG_KEY) ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo;
      // Copied because the packet is released before the frame is written.
      frame.assign(reinterpret_cast<const char*>(pkt->data), pkt->size);
    } else if (pkt->stream_index == audio) {
      h.type = MediaPacketHeader::kAudio;
      keep = keep && adts.wrap(pkt->data, static_cast<size_t>(pkt->size), &frame);
    } else {
      keep = false;
    }
    // Negative times wrap to large values: -10 ms becomes 4294967286, above the limit of
    // 4200000000. Such packets are skipped while nothing has been written; afterwards, one is
    // still written and then ends the relay.
    bool tooLate = ms > kMaxTimeMs;
    av_packet_unref(pkt);
    if (!keep || (tooLate && written_ == 0)) continue;
    h.time = ms;
    h.size = static_cast<uint32_t>(frame.size());
    bool opens = false;
    if (h.isKeyFrame()) {
      // A pending header waits for a key frame, where decoding can begin. The exchange consumes
      // the request, so it is served once.
      if (headerRequest_.exchange(0) == 2 && serverOutput_) sink.sendStreamHeader(streamHeader);
      opens = opener.opens(true, ms);
    }
    if (!chain.writeRecord(h, reinterpret_cast<const uint8_t*>(frame.data()), opens)) {
      // The data channel is gone: this relay has no output left.
      serverOutput_ = false;
      break;
    }
    ++written_;
    if (tooLate) break;
  }
  av_packet_free(&pkt);
  // Still running here means the input or output ended by itself, not through a stop, so tick must
  // be told.
  if (running_) ended_ = true;
  avformat_close_input(&input);
  fprintf(stderr, "total packets %i\n", written_.load());
  return kNormalEnd;
}
