#include "devicehost/serve/EncryptVideoClient.h"

#include <json/value.h>

#include <vector>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "devicehost/capture/RtspPacketSource.h"
#include "devicehost/serve/RelayChannelSink.h"
#include "devicehost/stream/KeyGroupCache.h"
#include "devicehost/stream/LivePacketFeed.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/stream/SegmentOpener.h"

namespace {

constexpr int kOpenFailed = 1;
constexpr int kNormalEnd = 0;

}  // namespace

EncryptVideoClient::EncryptVideoClient(std::string address, int viewer, int cameraId,
                                       std::shared_ptr<LivePacketFeed> feed)
    : address_(std::move(address)), cameraId_(cameraId), feed_(std::move(feed)), viewer_(viewer) {}

EncryptVideoClient::~EncryptVideoClient() {
  stop();
  if (thread_.joinable()) thread_.join();
}

std::string EncryptVideoClient::redacted(const std::string& address) {
  size_t scheme = address.find("://");
  size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  size_t at = address.find('@', from);
  size_t slash = address.find('/', from);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return address;
  return address.substr(0, from) + "***@" + address.substr(at + 1);
}

void EncryptVideoClient::init() {
  headerRequest_ = 0;
  ended_ = false;
  threadDone_ = false;
  serverOutput_ = false;
}

void EncryptVideoClient::setViewer(int viewer) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (viewer_ == viewer) return;
    viewer_ = viewer;
  }
  // A viewer that never had the stream needs its header first.
  headerRequest_ = 2;
}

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
  if (!running_.exchange(false)) return;
  stop_.request();
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (reader_) reader_->close();
  }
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
    if (expired) stopDetached();
  }
  if (ended_) stop();
}

bool EncryptVideoClient::sendBody(const std::string& body) {
  if (!serverOutput_) return false;
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_PACKET, FRAME_CMD_REQ, body,
                                           GatewayFrame::kModePlain, sendingTo_.load());
}

void EncryptVideoClient::threadMain() {
  // Media flows only on a data channel whose login completed (the service
  // ignores what a channel sends before it).
  while (running_ && !GatewayLinkPort::get()->isDataChannelReady()) {
    if (!stop_.sleepFor(kChannelWaitMs)) break;
  }
  if (running_ && relayFeed()) {
    threadDone_ = true;
    return;
  }
  if (running_ && openRtsp() == kOpenFailed && running_) {
    stop_.sleepFor(kRetryMs);
    if (!running_ || openRtsp() == kOpenFailed) ended_ = true;
  }
  threadDone_ = true;
}

int EncryptVideoClient::openRtsp() {
  const std::string shown = redacted(address_);
  RtspPacketSource source(&running_);
  RtspPacketSource::Open opened =
      source.open(address_, {{"probesize", kProbeSize}, {"timeout", kSocketTimeoutUs}});
  if (opened == RtspPacketSource::Open::kFailed) {
    cocos2d::log("hub relay: cannot open %s", shown.c_str());
    return kOpenFailed;
  }
  if (opened == RtspPacketSource::Open::kNoVideo) {
    Json::Value notice;
    notice["status"] = 0;
    notice["message"] = "Could not open input url : " + shown;
    notice["signal"] = 1;
    notice["cameraId"] = cameraId_;
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(notice),
                                      GatewayFrame::kModePlain, viewer());
    ended_ = true;
    return kNormalEnd;
  }
  const t_VideoHeader& description = source.description();
  cocos2d::log("hub relay: %s video %dx%d%s", shown.c_str(), description.width, description.height,
               source.hasAudio() ? " with audio" : "");
  const std::string streamHeader =
      StreamHeader::build(description, source.videoExtradata(), source.audioExtradata());
  relay([&source](MediaPacketHeader* h, std::string* payload, uint64_t* raw) { return source.next(h, payload, raw); },
        streamHeader);
  if (running_) ended_ = true;
  fprintf(stderr, "total packets %i\n", written_.load());
  return kNormalEnd;
}

bool EncryptVideoClient::relayFeed() {
  std::shared_ptr<LiveFeedReader> reader = feed_ ? feed_->subscribe() : nullptr;
  if (!reader) return false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    reader_ = reader;
  }
  // A stop that came before the reader was listed did not close it.
  if (!running_) reader->close();
  readsFeed_ = true;
  const LiveSession& session = reader->session();
  cocos2d::log("hub relay: camera %d from its recorder's session, video %dx%d", cameraId_,
               session.description.width, session.description.height);
  LivePacket packet;
  relay(
      [&](MediaPacketHeader* h, std::string* payload, uint64_t* raw) {
        switch (reader->next(&packet, kFeedWaitMs)) {
          case LiveFeedReader::Read::kEnd:
            return RtspPacketSource::Read::kEnd;
          case LiveFeedReader::Read::kNone:
            return RtspPacketSource::Read::kSkip;  // the loop looks at its running flag
          case LiveFeedReader::Read::kPacket:
            break;
        }
        *h = packet.header;
        payload->swap(packet.payload);
        *raw = packet.rawTime;
        return RtspPacketSource::Read::kPacket;
      },
      StreamHeader::build(session.description, session.videoExtradata, session.audioExtradata));
  {
    std::lock_guard<std::mutex> guard(mutex_);
    reader_.reset();
  }
  if (running_) ended_ = true;
  if (reader->dropped() > 0) {
    cocos2d::log("hub relay: camera %d fell behind, %zu packets dropped", cameraId_, reader->dropped());
  }
  fprintf(stderr, "total packets %i\n", written_.load());
  return true;
}

void EncryptVideoClient::relay(const PacketSource& next, const std::string& streamHeader) {
  RelayChannelSink::Transport transport;
  transport.sendFrame = [this](const std::string& body) { return sendBody(body); };
  transport.isDataChannelConnected = [] { return GatewayLinkPort::get()->isDataChannelConnected(); };
  RelayChannelSink sink(static_cast<uint32_t>(cameraId_), transport);
  headerRequest_ = 0;
  sendingTo_ = viewer();
  if (serverOutput_ && !sink.sendStreamHeader(streamHeader)) serverOutput_ = false;
  MediaChunkChain chain(&sink, [] { return AccountData::getInstance()->getDeviceKey(); }, true);
  SegmentOpener opener(SegmentOpener::Rule::kHubRelay);
  KeyGroupCache group;
  auto write = [&](const MediaPacketHeader& packet, const std::string& payload) {
    bool opens = packet.isKeyFrame() && opener.opens(true, packet.time);
    if (!chain.writeRecord(packet, reinterpret_cast<const uint8_t*>(payload.data()), opens)) return false;
    ++written_;
    return true;
  };

  MediaPacketHeader h;
  std::string frame;
  uint64_t raw = 0;
  while (running_) {
    RtspPacketSource::Read got = next(&h, &frame, &raw);
    if (got == RtspPacketSource::Read::kEnd) break;
    bool tooLate = raw > kMaxTimeMs;
    if (got == RtspPacketSource::Read::kSkip || (tooLate && written_ == 0)) continue;
    // A viewer joined: its header, then the newest key frame and what
    // followed it at once (or this key frame), as a segment of its own.
    bool written = true;
    if ((h.isKeyFrame() || !group.empty()) && headerRequest_.exchange(0) == 2 && serverOutput_) {
      sendingTo_ = viewer();
      sink.sendStreamHeader(streamHeader);
      // The chain's tail belongs to a segment this viewer never saw: it is
      // not flushed to it ahead of its first key unit.
      chain.discard();
      opener.openAtNextKey();
      if (!h.isKeyFrame()) written = group.replay(write);
    }
    group.add(h, frame);
    if (!written || !write(h, frame)) {
      // The data channel is gone: this relay has no output left.
      serverOutput_ = false;
      break;
    }
    if (tooLate) break;
  }
}
