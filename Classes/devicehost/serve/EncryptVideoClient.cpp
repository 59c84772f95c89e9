#include "devicehost/serve/EncryptVideoClient.h"

#include <json/value.h>

#include <cstdio>
#include <functional>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/base/SteadyClock.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/MediaLog.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "devicehost/capture/RtspPacketSource.h"
#include "devicehost/serve/RelayChannelSink.h"
#include "devicehost/stream/KeyGroupCache.h"
#include "devicehost/stream/LivePacketFeed.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/stream/RelayClock.h"
#include "devicehost/stream/SegmentOpener.h"

EncryptVideoClient::EncryptVideoClient(std::string address, int viewer, int cameraId,
                                       std::shared_ptr<LivePacketFeed> feed, int silenceLimitMs)
    : address_(std::move(address)),
      cameraId_(cameraId),
      feed_(std::move(feed)),
      silenceLimitMs_(silenceLimitMs),
      silence_(feed_ ? &feed_->silence() : &ownSilence_),
      viewer_(viewer) {}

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

// What one viewer sees of the relay, across the sources it reads: a source
// that takes over continues the chain at its first key frame, with the
// relay's clock running on.
class EncryptVideoClient::Output {
 public:
  explicit Output(EncryptVideoClient* client)
      : client_(client),
        sink_(static_cast<uint32_t>(client->cameraId_), transport(client)),
        chain_(&sink_, [] { return AccountData::getInstance()->getDeviceKey(); }, true) {}

  // A source begins: the first sends its stream header at once; one that
  // takes over waits for its first key frame, which opens a segment, and
  // sends a header only when its streams differ (the viewer's decoder goes
  // on with the one it has).
  void begin(const std::string& streamHeader) {
    clock_.startSource();
    group_ = KeyGroupCache();
    if (!begun_) {
      begun_ = true;
      header_ = streamHeader;
      client_->headerRequest_ = 0;
      client_->sendingTo_ = client_->viewer();
      if (client_->serverOutput_ && !sink_.sendStreamHeader(header_)) client_->serverOutput_ = false;
      return;
    }
    awaitKey_ = true;
    opener_.openAtNextKey();
    if (streamHeader != header_) {
      header_ = streamHeader;
      client_->headerRequest_ = 2;
    }
  }

  // One packet of the source (time in rawMs); false when the relay ends.
  bool write(MediaPacketHeader h, const std::string& frame, uint64_t rawMs) {
    if (awaitKey_) {
      if (!h.isKeyFrame()) return true;  // the viewer cannot decode it
      awaitKey_ = false;
    }
    uint64_t time = 0;
    const RelayClock::Track track = h.isAudio() ? RelayClock::Track::kAudio : RelayClock::Track::kVideo;
    // What the viewer already has of this track from the source before
    // (sound timed ahead of this source's first key frame) is not sent again.
    if (!clock_.map(rawMs, SteadyClock::systemMs(), track, &time)) return true;
    const bool tooLate = time > kMaxTimeMs;
    if (tooLate && client_->written_ == 0) return true;
    h.time = static_cast<uint32_t>(time);
    // A viewer joined: its header, then the newest key frame and what
    // followed it at once (or this key frame), as a segment of its own.
    bool written = true;
    if ((h.isKeyFrame() || !group_.empty()) && client_->headerRequest_.exchange(0) == 2 && client_->serverOutput_) {
      client_->sendingTo_ = client_->viewer();
      sink_.sendStreamHeader(header_);
      // The chain's tail belongs to a segment this viewer never saw: it is
      // not flushed to it ahead of its first key unit.
      chain_.discard();
      opener_.openAtNextKey();
      if (!h.isKeyFrame()) written = group_.replay([this](const MediaPacketHeader& p, const std::string& f) {
        return writeRecord(p, f);
      });
    }
    group_.add(h, frame);
    if (!written || !writeRecord(h, frame)) {
      // The data channel is gone: this relay has no output left.
      client_->serverOutput_ = false;
      return false;
    }
    return !tooLate;
  }

 private:
  static RelayChannelSink::Transport transport(EncryptVideoClient* client) {
    RelayChannelSink::Transport t;
    t.sendFrame = [client](const std::string& body) { return client->sendBody(body); };
    t.isDataChannelConnected = [] { return GatewayLinkPort::get()->isDataChannelConnected(); };
    return t;
  }
  bool writeRecord(const MediaPacketHeader& h, const std::string& payload) {
    bool opens = h.isKeyFrame() && opener_.opens(true, h.time);
    if (!chain_.writeRecord(h, reinterpret_cast<const uint8_t*>(payload.data()), opens)) return false;
    ++client_->written_;
    return true;
  }

  EncryptVideoClient* client_;
  RelayChannelSink sink_;
  MediaChunkChain chain_;
  SegmentOpener opener_{SegmentOpener::Rule::kHubRelay};
  KeyGroupCache group_;
  RelayClock clock_;
  std::string header_;     // the stream header the viewer has
  bool begun_ = false;     // a source has begun
  bool awaitKey_ = false;  // a source took over and gave no key frame yet
};

void EncryptVideoClient::threadMain() {
  // Media flows only on a data channel whose login completed (the service
  // ignores what a channel sends before it).
  while (running_ && !GatewayLinkPort::get()->isDataChannelReady()) {
    if (!stop_.sleepFor(kChannelWaitMs)) break;
  }
  Output out(this);
  FeedTakeover takeover;
  int openFailures = 0;
  while (running_) {
    if (!takeover.reader && feed_) takeover.reader = feed_->subscribe();
    End end;
    if (takeover.reader) {
      end = relayFeed(out, takeover);
      takeover = FeedTakeover();
      // The recorder's session ended (the recorder stopped, was removed or
      // reconnects): the viewer goes on from a session of the relay's own.
      if (end == End::kSourceEnded) continue;
      break;
    }
    end = relayOwnSession(out, &takeover);
    if (end == End::kToFeed) {
      openFailures = 0;
      continue;
    }
    // One more try a second later; the recorder's session may be open by then.
    if (end != End::kOpenFailed || ++openFailures > 1 || !stop_.sleepFor(kRetryMs)) break;
  }
  if (running_) ended_ = true;
  threadDone_ = true;
}

EncryptVideoClient::End EncryptVideoClient::relayOwnSession(Output& out, FeedTakeover* takeover) {
  const std::string shown = redacted(address_);
  RtspPacketSource source(&running_, silenceLimitMs_);
  RtspPacketSource::Open opened;
  {
    // A silence already said: the media library's own lines would repeat
    // at every try.
    MediaLogQuiet quiet(silence_->goesOn());
    opened = source.open(address_, {{"probesize", kProbeSize}, {"timeout", kSocketTimeoutUs}});
  }
  if (opened == RtspPacketSource::Open::kFailed) {
    if (source.silentMs() > 0) {
      sessionSilent(source, shown);  // its probe read no media
    } else if (!silence_->goesOn()) {
      // Within a silence a failed try is part of it (a frozen camera
      // answers no new session), said with the silence's end.
      cocos2d::log("hub relay: cannot open %s", shown.c_str());
    }
    return End::kOpenFailed;
  }
  if (opened == RtspPacketSource::Open::kNoVideo) {
    Json::Value notice;
    notice["status"] = 0;
    notice["message"] = "Could not open input url : " + shown;
    notice["signal"] = 1;
    notice["cameraId"] = cameraId_;
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(notice),
                                      GatewayFrame::kModePlain, viewer());
    return End::kFinished;
  }
  ++ownSessions_;
  const t_VideoHeader& description = source.description();
  cocos2d::log("hub relay: %s video %dx%d%s", shown.c_str(), description.width, description.height,
               source.hasAudio() ? " with audio" : "");
  out.begin(StreamHeader::build(description, source.videoExtradata(), source.audioExtradata()));
  // Once the recorder's session is open again, the relay takes its next key
  // frame and closes this session: one session per camera where it can.
  auto takesOver = [this, takeover](const MediaPacketHeader& h, const std::string& payload) {
    return recorderTakesOver(*takeover, h, payload);
  };
  bool flows = false;  // the session has brought media for the silence limit
  auto next = [&](MediaPacketHeader* h, std::string* payload, uint64_t* raw) {
    RtspPacketSource::Read got;
    {
      MediaLogQuiet quiet(!flows && silence_->goesOn());
      got = source.next(h, payload, raw);
    }
    if (got == RtspPacketSource::Read::kPacket && !flows) flows = mediaFlows(source, shown);
    return got;
  };
  End end = pump(out, next, takesOver);
  if (end == End::kSourceEnded && source.silentMs() > 0) sessionSilent(source, shown);
  if (end != End::kToFeed) takeover->reader.reset();
  fprintf(stderr, "total packets %i\n", written_.load());
  return end;
}

void EncryptVideoClient::sessionSilent(const RtspPacketSource& source, const std::string& shown) {
  const int64_t silentMs = silence_->sessionSilent(source.silentMs(), source.lastMediaMs());
  if (silentMs < 0) return;
  cocos2d::log("hub relay: camera %d (%s) sent no media for %.1f s: the relay's session ended", cameraId_,
               shown.c_str(), static_cast<double>(silentMs) / 1000);
}

bool EncryptVideoClient::mediaFlows(const RtspPacketSource& source, const std::string& shown) {
  const int64_t since = source.mediaFlowsSinceMs();
  if (since < 0) return false;
  const int64_t silentMs = silence_->mediaFlows(since);
  if (silentMs >= 0) {
    cocos2d::log("hub relay: camera %d (%s) sends media again, %.1f s after its silence began", cameraId_,
                 shown.c_str(), static_cast<double>(silentMs) / 1000);
  }
  return true;
}

bool EncryptVideoClient::recorderTakesOver(FeedTakeover& t, const MediaPacketHeader& own, const std::string& payload) {
  // The feed's copy of this key frame follows; what it holds before that,
  // the viewer has from this session (the output waits for a key frame).
  if (t.atOwnNextKey) return own.isKeyFrame();
  if (!t.reader && feed_ && feed_->isOpen()) t.reader = feed_->subscribe(LivePacketFeed::Join::kNextKeyFrame);
  bool takes = false;
  if (t.reader) {
    switch (t.reader->next(&t.first, 0)) {
      case LiveFeedReader::Read::kPacket:
        // Both sessions carry the camera's same pictures, byte for byte.
        if (t.first.payload.size() == t.lastOwnKeySize &&
            std::hash<std::string>{}(t.first.payload) == t.lastOwnKeyHash) {
          t.atOwnNextKey = true;
          takes = own.isKeyFrame();
        } else {
          t.hasFirst = true;
          takes = true;
        }
        break;
      case LiveFeedReader::Read::kEnd:
        t.reader.reset();
        break;
      case LiveFeedReader::Read::kNone:
        break;
    }
  }
  if (own.isKeyFrame() && !takes) {
    t.lastOwnKeySize = payload.size();
    t.lastOwnKeyHash = std::hash<std::string>{}(payload);
  }
  return takes;
}

EncryptVideoClient::End EncryptVideoClient::relayFeed(Output& out, FeedTakeover& takeover) {
  std::shared_ptr<LiveFeedReader> reader = takeover.reader;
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
  out.begin(StreamHeader::build(session.description, session.videoExtradata, session.audioExtradata));
  LivePacket packet;
  End end = pump(
      out,
      [&](MediaPacketHeader* h, std::string* payload, uint64_t* raw) {
        if (takeover.hasFirst) {
          takeover.hasFirst = false;
          packet = std::move(takeover.first);
        } else {
          switch (reader->next(&packet, kFeedWaitMs)) {
            case LiveFeedReader::Read::kEnd:
              return RtspPacketSource::Read::kEnd;
            case LiveFeedReader::Read::kNone:
              return RtspPacketSource::Read::kSkip;  // the loop looks at its running flag
            case LiveFeedReader::Read::kPacket:
              break;
          }
        }
        *h = packet.header;
        payload->swap(packet.payload);
        *raw = packet.rawTime;
        return RtspPacketSource::Read::kPacket;
      },
      nullptr);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    reader_.reset();
  }
  readsFeed_ = false;
  if (reader->dropped() > 0) {
    cocos2d::log("hub relay: camera %d fell behind, %zu packets dropped", cameraId_, reader->dropped());
  }
  fprintf(stderr, "total packets %i\n", written_.load());
  return end;
}

EncryptVideoClient::End EncryptVideoClient::pump(Output& out, const PacketSource& next,
                                                 const HandOver& handOver) {
  MediaPacketHeader h;
  std::string frame;
  uint64_t raw = 0;
  while (running_) {
    RtspPacketSource::Read got = next(&h, &frame, &raw);
    if (got == RtspPacketSource::Read::kEnd) return End::kSourceEnded;
    if (got == RtspPacketSource::Read::kSkip) continue;
    if (handOver && handOver(h, frame)) return End::kToFeed;
    if (!out.write(h, frame, raw)) return End::kFinished;
  }
  return End::kStopped;
}
