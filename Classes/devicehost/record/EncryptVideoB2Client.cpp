#include "devicehost/record/EncryptVideoB2Client.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/SteadyClock.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/MediaLog.h"
#include "core/session/AccountData.h"
#include "devicehost/capture/RtspPacketSource.h"
#include "devicehost/record/CloudCacheSink.h"
#include "devicehost/record/ConstRecordingClient.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/serve/EncryptVideoClient.h"
#include "devicehost/stream/CameraSilence.h"
#include "devicehost/stream/LivePacketFeed.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/stream/SegmentOpener.h"

EncryptVideoB2Client::EncryptVideoB2Client(std::string url, int cameraId, CacheFactory makeCache,
                                           ActivitySender sendActivity, AddressLookup addressOf,
                                           std::shared_ptr<LivePacketFeed> feed, int silenceLimitMs)
    : cameraId_(cameraId),
      makeCache_(makeCache ? std::move(makeCache) : CacheFactory(&ConstRecordingClient::makeDefaultCache)),
      sendActivity_(std::move(sendActivity)),
      addressOf_(std::move(addressOf)),
      feed_(feed ? std::move(feed) : std::make_shared<LivePacketFeed>()),
      silenceLimitMs_(silenceLimitMs),
      url_(std::move(url)) {
  if (!sendActivity_) {
    sendActivity_ = [](const std::string& body) {
      GatewayLinkPort::get()->sendFrame(FRAME_CMD_ACTIVITY_LOG, FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                        GatewayFrame::kServerAddrId);
    };
  }
  if (!addressOf_) addressOf_ = [](int) { return std::string(); };
}

EncryptVideoB2Client::~EncryptVideoB2Client() { stop(); }

uint32_t EncryptVideoB2Client::clampTime(uint64_t ms) {
  if (ms <= kMaxTimeMs) return static_cast<uint32_t>(ms);
  // Goes back in time, so the cache refuses the unit; kept as the stream's
  // own fault rather than guessed around.
  cocos2d::log("vPacket.timestamp > 4200000000 set to 1 at video_start_time = %llu\n",
               static_cast<unsigned long long>(ms));
  return 1;
}

bool EncryptVideoB2Client::init() {
  endedWithError_ = false;
  finished_ = false;
  if (!cache_) {
    cache_ = makeCache_(cameraId_);
    cache_->init(cameraId_);
    sink_ = std::make_unique<CloudCacheSink>(cameraId_, cache_.get());
  }
  return true;
}

void EncryptVideoB2Client::start(uint8_t motion) {
  if (sink_) sink_->setMotionStatus(motion);
  if (thread_.joinable()) return;
  stop_.reset();
  running_ = true;
  thread_ = std::thread([this] { threadMain(); });
}

void EncryptVideoB2Client::stop() {
  running_ = false;
  stop_.request();
  if (thread_.joinable()) thread_.join();
  sink_.reset();
  cache_.reset();
}

bool EncryptVideoB2Client::isRecording() { return cache_ && cache_->isWriting(); }

void EncryptVideoB2Client::setMotionStatus(uint8_t status) {
  if (sink_) sink_->setMotionStatus(status);
}

void EncryptVideoB2Client::setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token) {
  if (cache_) cache_->setB2UploadInfo(sequence, uploadUrl, token);
}

std::string EncryptVideoB2Client::url() {
  std::lock_guard<std::mutex> guard(urlMutex_);
  return url_;
}

void EncryptVideoB2Client::threadMain() {
  installMediaLog();
  int countdown = 0;
  while (running_) {
    if (countdown < 1) {
      std::string address = addressOf_(cameraId_);
      if (!address.empty()) {
        std::lock_guard<std::mutex> guard(urlMutex_);
        url_ = address;
      }
      openRtsp();
      sendActivity_(ConstRecordingClient::activityBody(cameraId_, "record_stop"));
      countdown = kSessionPauseRounds;
    }
    --countdown;
    if (!stop_.sleepFor(kRoundMs)) break;
  }
  finished_ = true;
  cocos2d::log("StartRecord end");
}

void EncryptVideoB2Client::openRtsp() {
  const std::string address = url();
  const std::string shown = EncryptVideoClient::redacted(address);
  RtspPacketSource source(&running_, silenceLimitMs_);
  CameraSilence& silence = feed_->silence();
  std::map<std::string, std::string> options = {
      {"min_port", kMinPort}, {"max_port", kMaxPort}, {"timeout", kSocketTimeoutUs}};
  RtspPacketSource::Open opened;
  {
    // The media library's own line about a camera already logged as out
    // of reach, or as silent, would repeat at every try.
    MediaLogQuiet quiet(reach_ == Reach::kUnreachable || silence.goesOn());
    opened = source.open(address, options);
  }
  if (opened == RtspPacketSource::Open::kFailed && source.silentMs() == 0) {
    // Within a silence a failed try is part of it (a frozen camera answers
    // no new session): said with the silence's end, not on its own.
    if (reach_ != Reach::kUnreachable && !silence.goesOn()) {
      cocos2d::log("avformat_open_input error:%d (%s); camera %d out of reach, tried again every %d s", source.lastError(),
                   shown.c_str(), cameraId_, kSessionPauseRounds * kRoundMs / 1000);
    }
    reach_ = Reach::kUnreachable;
    return;
  }
  if (reach_ == Reach::kUnreachable && !silence.goesOn()) {
    cocos2d::log("camera %d reached again (%s)", cameraId_, shown.c_str());
  }
  reach_ = Reach::kReachable;
  if (opened == RtspPacketSource::Open::kFailed) {
    sessionSilent(source, shown);  // its probe read no media
    return;
  }
  if (opened == RtspPacketSource::Open::kNoVideo) {
    cocos2d::log("Failed to retrieve input video stream");
    endedWithError_ = true;
    return;
  }
  feed_->open(LiveSession{source.description(), source.videoExtradata(), source.audioExtradata()});
  if (cache_) cache_->clearCacheData(source.description(), source.videoExtradata() + source.audioExtradata());
  sendActivity_(ConstRecordingClient::activityBody(cameraId_, "record_start"));
  MediaChunkChain chain(sink_.get(), [] { return AccountData::getInstance()->getDeviceKey(); }, false);
  SegmentOpener opener(SegmentOpener::Rule::kHubRecorder);
  MediaPacketHeader h;
  std::string payload;
  uint64_t raw = 0;
  bool flows = false;  // the session has brought media for the silence limit
  while (running_ && cache_) {
    RtspPacketSource::Read got;
    {
      MediaLogQuiet quiet(!flows && silence.goesOn());
      got = source.next(&h, &payload, &raw);
    }
    if (got == RtspPacketSource::Read::kEnd) {
      if (source.silentMs() > 0) {
        sessionSilent(source, shown);
      } else {
        cocos2d::log("av_read_frame error:%d", source.lastError());
      }
      break;
    }
    if (got == RtspPacketSource::Read::kSkip) continue;
    if (!flows) flows = mediaFlows(source, shown);
    // As the source read it: the relay has its own rules for times and
    // empty packets.
    feed_->publish(h, payload, raw);
    if (h.size == 0) continue;
    h.time = clampTime(raw);
    bool opens = opener.opens(h.isKeyFrame(), h.time);
    chain.writeRecord(h, reinterpret_cast<const uint8_t*>(payload.data()), opens);
    ++written_;
  }
  feed_->close();
  // The last record's tail short of a cipher block still waits in the
  // chain for a next record that will not come: completed with zeros and
  // handed to the cache now, or the session's last picture would be cut
  // off in the rest handed off below.
  chain.flush();
  // The session's last seconds go to the spool now, whatever ended it,
  // closed at the camera's last media; the uploads go on between sessions
  // (a camera gone dark may stay away) and stop with the recorder.
  const int64_t lastMedia = source.lastMediaMs();
  if (cache_) cache_->handOffRest(lastMedia < 0 ? 0 : std::max<int64_t>(1, SteadyClock::systemMs() - lastMedia));
  if (running_) endedWithError_ = true;
  fprintf(stderr, "total packets %i\n", written_.load());
}

void EncryptVideoB2Client::sessionSilent(const RtspPacketSource& source, const std::string& shown) {
  const int64_t silentMs = feed_->silence().sessionSilent(source.silentMs(), source.lastMediaMs());
  if (silentMs < 0) return;
  cocos2d::log("camera %d (%s) sent no media for %.1f s: session ended, reopened %d s after each end until media flows",
               cameraId_, shown.c_str(), static_cast<double>(silentMs) / 1000, kSessionPauseRounds * kRoundMs / 1000);
}

bool EncryptVideoB2Client::mediaFlows(const RtspPacketSource& source, const std::string& shown) {
  const int64_t since = source.mediaFlowsSinceMs();
  if (since < 0) return false;
  const int64_t silentMs = feed_->silence().mediaFlows(since);
  if (silentMs >= 0) {
    cocos2d::log("camera %d (%s) sends media again, %.1f s after its silence began", cameraId_, shown.c_str(),
                 static_cast<double>(silentMs) / 1000);
  }
  return true;
}
