// VideoPlayView, the live road: choosing LAN, relay or the camera's own
// RTSP stream, the relay signalling, the watch for a stream that stops, and
// the media that arrives (header, frames, the players and sound). One class
// spread over VideoPlayView*.cpp by concern (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include <atomic>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LinuxTcpClient.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "player/VideoPlayViewShared.h"
#include "player/decode/StreamCodecTags.h"
#include "player/history/RecordingScrollView.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SliderLayout.h"
#include "player/history/TimelapsePlayback.h"
#include "player/live/CameraStreamUrl.h"
#include "player/live/LanStreamViewSink.h"
#include "player/live/UrlStreamReader.h"
#include "player/render/VideoPlayer2.h"
#include "player/render/WaveAudioOutput.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

VideoPlayView::AudioOutputFactory& audioOutputFactory() {
  static VideoPlayView::AudioOutputFactory factory;
  return factory;
}

std::atomic<int> lanStreamPort{0};

}  // namespace

void VideoPlayView::setAudioOutputFactory(AudioOutputFactory factory) { audioOutputFactory() = std::move(factory); }

void VideoPlayView::setLanStreamPort(int port) { lanStreamPort = port; }

// The road of a camera behind a hub waits for the probe, which ends within
// its own limit (kStreamProbeLimitMs): a probe that succeeds late is not
// lost to a fixed delay, and one that hangs does not hold the screen.
void VideoPlayView::startProbe() {
  showPresent();
  showWaiting();
  awaitingProbe_ = true;
  lanProbe_.start(buildCameraStreamUrl(camera_, GatewayLinkPort::get()->getLocalIp()).url);
}

void VideoPlayView::tickProbe() {
  if (!awaitingProbe_ || !lanProbe_.finished()) return;
  awaitingProbe_ = false;
  lanReachable_ = lanProbe_.outcome() == LanStreamProbe::Outcome::kReached;
  lanProbe_.stop();
  startPlay(true);
}

void VideoPlayView::startPlay(bool fresh) {
  // A road chosen again while live keeps the last live picture, and the
  // title its time, until the new road's first picture moves both on.
  const bool backToLive = !liveMode_;
  setStatusText("");
  timelapseMode_ = false;
  setTimelapseButton(false);
  if (timelapse_) timelapse_->stop();
  stopRecordPlayer();
  stopRelayPlay();
  stopDirectPlay();
  if (backToLive) clearPicture();
  enterLive();
  // Live is the present: the strip shows it at its top line, the slider
  // spans the newest page to its end, the title tells the time.
  if (timelineStrip_ && !timelineStrip_->isDragging()) timelineStrip_->setPinned(true);
  if (timeline_ && slider_) {
    historyTime_ = nowMs() / 1000 * 1000;
    if (timeline_->selectPageAt(historyTime_)) setupSliderForPage();
    for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
    slider_->setValue(slider_->getMaximum());
  }
  if (backToLive || !showsPicture() || pictureStale_) {
    shownTimeMs_ = 0;
    showPresent();
  }
  if (fresh) relay_.resetAttempts();
  route_ = chooseLiveRoute(camera_.type, lanReachable_);
  cocos2d::log("video: camera %d takes the %s road", camera_.id, liveRouteName(route_));
  switch (route_) {
    case LiveRoute::kRelay:
      startRelay();
      break;
    case LiveRoute::kLan:
      startLan();
      break;
    case LiveRoute::kRtsp:
      startRtsp();
      break;
  }
}

void VideoPlayView::startRelay() {
  GatewayLinkPort* link = GatewayLinkPort::get();
  link->setPlayView(target_);
  link->openDataChannel();
  relay_.begin();
  showWaiting();
  prepareReception();
}

// Reception starts with the route, not with the header: a camera sends its
// first key frame right behind the header, while the header still waits
// for the UI thread. The key is copied once for the route, so a session
// change mid-stream does not switch keys under a running chain.
void VideoPlayView::prepareReception() {
  const std::shared_ptr<FrameQueue>& frames = frameQueue();
  frames->clear();
  frames->setModes(true, false);
  frames->resetTimeBases();
  if (!target_->receiver().beginRoute(mediaKey())) cocos2d::log("video: camera %d has no media key", camera_.id);
}

void VideoPlayView::startLan() {
  std::string host = camera_.ip_address.empty() ? lanAddress_ : camera_.ip_address;
  if (host.empty()) {
    lanReachable_ = false;
    startRelay();
    route_ = LiveRoute::kRelay;
    return;
  }
  showWaiting();
  GatewayLinkPort::get()->setPlayView(target_);
  prepareReception();
  ++lanGeneration_;
  lanSink_ = std::make_unique<LanStreamViewSink>(target_, lanGeneration_);
  lanClient_ = std::make_unique<LinuxTcpClient>(lanSink_.get());
  int port = lanStreamPort.load();
  lanClient_->startVideo(host, port > 0 ? port : LinuxTcpClient::kStreamPort);
  lanWatchdogArmed_ = true;
  lanWatchdogLeft_ = kLanWatchdogSeconds;
}

// The camera's own stream: the reader opens it off the UI thread and feeds
// the screen's queue; the player starts once the reader knows the codecs.
// The address (with the camera's credentials) is never logged.
void VideoPlayView::startRtsp() {
  CameraStreamUrl address = buildCameraStreamUrl(camera_, GatewayLinkPort::get()->getLocalIp());
  const std::shared_ptr<FrameQueue>& frames = frameQueue();
  frames->clear();
  frames->setModes(true, false);
  frames->resetTimeBases();
  urlReader_ = std::make_unique<UrlStreamReader>();
  if (address.url.empty() || !urlReader_->start(address.url, address.redacted, frames)) {
    cocos2d::log("video: camera %d has no stream address this player reads", camera_.id);
    urlReader_.reset();
    giveUp();
    return;
  }
  cocos2d::log("video: camera %d read from %s", camera_.id, address.redacted.c_str());
  showWaiting();
}

// A stream that does not open, or ends (camera gone, silent for
// kSilenceLimitMs), leaves the status text; the screen's back or a new
// start tries again.
void VideoPlayView::tickRtsp() {
  if (!urlReader_) return;
  UrlStreamInfo info;
  if (!streaming_ && urlReader_->takeOpened(&info)) {
    if (!startPlayers(info.video, info.audio, true)) {
      giveUp();
      return;
    }
    hideWaiting();
    removeChildByName("loading");
    return;
  }
  UrlStreamReader::State state = urlReader_->state();
  if (state == UrlStreamReader::State::kFailed || state == UrlStreamReader::State::kEnded) giveUp();
}

void VideoPlayView::stopRelayPlay() {
  // The client's destructor joins its thread before the sink goes.
  lanClient_.reset();
  lanSink_.reset();
  lanWatchdogArmed_ = false;
  if (relay_.stop()) sendSignal(3);
  target_->receiver().endRoute();
  if (videoPlayer_) videoPlayer_->stop();
  frameQueue()->clear();
  frameQueue()->resetTimeBases();
  frameQueue()->clearTimeLog();
  streaming_ = false;
}

void VideoPlayView::stopDirectPlay() {
  // The reader first: nothing is pushed once the player has stopped.
  if (urlReader_) {
    urlReader_.reset();
    if (videoPlayer_) videoPlayer_->stop();
    frameQueue()->clear();
  }
  streaming_ = false;
  frameQueue()->clearTimeLog();
}

bool VideoPlayView::sendSignal(int command) {
  Json::Value body;
  body["cameraId"] = camera_.id;
  body["command"] = command;
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(body),
                                           GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

// The relay and the LAN road have no end of their own once they stream: a
// camera, relay or stream server that stops sending leaves them open. When
// nothing has come for a while, the road is left and chosen again.
void VideoPlayView::watchStreamSilence(float dt) {
  if (!liveMode_ || !streaming_ || route_ == LiveRoute::kRtsp) {
    streamSilence_ = 0;
    return;
  }
  const uint64_t offered = frameQueue()->offered();
  if (offered != lastOffered_) {
    lastOffered_ = offered;
    streamSilence_ = 0;
    return;
  }
  streamSilence_ += dt;
  if (streamSilence_ < kStreamSilenceSeconds) return;
  cocos2d::log("video: nothing from camera %d for %.0f s on the %s road, choosing the road again", camera_.id,
               streamSilence_, liveRouteName(route_));
  restartStoppedRoad();
}

// A road that streamed has stopped: the connecting status shows, the road
// stops, and the route is chosen again (the LAN before the relay) under the
// relay's retry rules: its back-off, and giving up after repeated failures.
void VideoPlayView::restartStoppedRoad() {
  streamSilence_ = 0;
  if (route_ == LiveRoute::kRelay) {
    stopRelayPlay();
    showWaiting();
    handleRelay(relay_.onStreamStopped());
    return;
  }
  startPlay(false);
}

void VideoPlayView::handleRelay(RelaySignalling::Action action) {
  using Action = RelaySignalling::Action;
  switch (action) {
    case Action::kSendStart:
      sendSignal(1);
      break;
    case Action::kSendKeepAlive:
      sendSignal(2);
      break;
    case Action::kRestart:
      startPlay(false);
      break;
    case Action::kGiveUp:
    case Action::kCameraAbsent:
      giveUp();
      break;
    case Action::kNone:
      break;
  }
}

void VideoPlayView::giveUp() {
  stopRelayPlay();
  stopDirectPlay();
  hideWaiting();
  removeChildByName("loading");
  setStatusText(getLangString(kTextConnectTimeout));
}

// A failed connect or a silent stream server: the relay takes over.
void VideoPlayView::tickLan(float dt) {
  bool failed = target_->takeLanFailed(lanGeneration_);
  if (failed && streaming_) {
    cocos2d::log("video: the LAN stream of camera %d ended, choosing the road again", camera_.id);
    restartStoppedRoad();
    return;
  }
  if (lanWatchdogArmed_) {
    lanWatchdogLeft_ -= dt;
    if (lanWatchdogLeft_ < 0) failed = true;
  }
  if (!failed || streaming_) return;
  onLanConnectFailed();
}

// The LAN client's thread only marks a failed connect (the sink); the road
// is changed here, on the UI thread, on the next tick.
void VideoPlayView::onLanConnectFailed() {
  cocos2d::log("video: no LAN stream from camera %d, taking the relay", camera_.id);
  lanWatchdogArmed_ = false;
  lanReachable_ = false;
  startPlay(false);
}

// The server's replies and pushes; a camera that stops relaying to this
// screen says so itself with the same push.
void VideoPlayView::onSignalFrame(EventCustonServerFrame* frame) {
  if (!liveMode_ || route_ != LiveRoute::kRelay) return;
  Json::Value body = stringToJson(frame->getBody());
  const bool fromCamera = frame->getType() == FRAME_CMD_REQ && frame->getSender() == camera_.addr_id &&
                          camera_.addr_id > 0 && jsonfields::getInt(body, "cameraId") == camera_.id;
  if (frame->getSender() != GatewayFrame::kServerAddrId && !fromCamera) return;
  if (frame->getType() == FRAME_CMD_RES) {
    handleRelay(relay_.onReply(jsonfields::getInt(body, "command"), jsonfields::getInt(body, "status"),
                               jsonfields::getInt(body, "code")));
  } else {
    handleRelay(relay_.onPush(jsonfields::getInt(body, "signal")));
  }
}

void VideoPlayView::onMediaFrame(EventCustonServerFrame* frame) {
  std::string body = frame->getBody();
  CameraChannelPacket::Parsed packet;
  if (body.size() <= CameraChannelPacket::kHeadSize || !CameraChannelPacket::parse(body, &packet)) return;
  if (static_cast<int>(packet.cameraId) != camera_.id) return;
  switch (packet.kind) {
    case CameraChannelPacket::kStreamHeader:
      onStreamHeader(packet.payload, packet.payloadSize);
      break;
    case CameraChannelPacket::kKeyUnit:
    case CameraChannelPacket::kChunk:
      // Media that came on the main link rather than the data channel.
      target_->receiver().onStreamData(packet.payload, packet.payloadSize,
                                       packet.kind == CameraChannelPacket::kKeyUnit);
      break;
    default:
      break;
  }
}

void VideoPlayView::onStreamHeader(const uint8_t* payload, size_t length) {
  if (!liveMode_ || streaming_) return;
  // A relay header counts only as the answer to this attempt's start; a
  // late one of an earlier attempt starts nothing.
  if (route_ == LiveRoute::kRelay && relay_.phase() != RelaySignalling::Phase::kStarted) return;
  if (route_ == LiveRoute::kRtsp) return;
  t_VideoHeader header;
  std::string video, audio;
  StreamHeader::Check check = StreamHeader::parseChecked(payload, length, &header, &video, &audio);
  if (check != StreamHeader::Check::kOk) {
    cocos2d::log("video: stream header of camera %d refused: %s", camera_.id, StreamHeader::checkName(check));
    return;
  }
  if (!startStreamPlayer(header, video, audio)) {
    giveUp();
    return;
  }
  if (route_ == LiveRoute::kRelay) relay_.onHeader();
  lanWatchdogArmed_ = false;
  hideWaiting();
  removeChildByName("loading");
}

bool VideoPlayView::startStreamPlayer(const t_VideoHeader& header, const std::string& videoExtradata,
                                      const std::string& audioExtradata, bool live) {
  PushStreamInfo info;
  info.videoCodec = videoCodecFromTag(header.videoCodecTag);
  if (info.videoCodec == AV_CODEC_ID_NONE) {
    cocos2d::log("video: camera %d sends a video codec this player does not take", camera_.id);
    return false;
  }
  info.width = header.width;
  info.height = header.height;
  info.timeUnit = header.timeScale;
  info.videoExtradata.assign(videoExtradata.begin(), videoExtradata.end());
  PushAudioInfo audio;
  audio.codec = audioCodecFromTag(header.audioCodecTag);
  audio.sampleRate = static_cast<int>(header.audioSampleRate);
  audio.channels = header.audioChannels;
  audio.extradata.assign(audioExtradata.begin(), audioExtradata.end());
  return startPlayers(info, audio, live);
}

bool VideoPlayView::startPlayers(const PushStreamInfo& info, const PushAudioInfo& audio, bool live) {
  setStatusText("");
  if (!videoPlayer_) {
    videoHolder_->removeChildByTag(kTagBackground);
    videoPlayer_ = VideoPlayer2::create(camera_);
    if (!videoPlayer_) return false;
    videoPlayer_->setName("VideoPlayer");
    videoPlayer_->setFirstPictureCallback([this](const AVFrame* picture) {
      thumbnail_.start(picture, AccountData::cameraSnapshotPath(camera_.id, camera_.addr_id));
    });
    videoPlayer_->setContentSize(videoHolder_->getContentSize());
    videoPlayer_->setPosition(Vec2(videoHolder_->getContentSize().width / 2, videoHolder_->getContentSize().height / 2));
    videoHolder_->addChild(videoPlayer_, -1);
  }
  videoPlayer_->setRotated(rotated180_);
  // The picture of the mode left stays hidden until this run draws its own.
  videoPlayer_->setVisible(!pictureStale_);
  // Sound first: the reader that feeds it starts with the pictures. What
  // arrived between the header and this step is already queued.
  startSound(audio);
  if (!videoPlayer_->startPush(info, frameQueue(), live)) return false;
  playedVideo_ = std::make_shared<const PushStreamInfo>(info);
  playedAudio_ = std::make_shared<const PushAudioInfo>(audio);
  streaming_ = true;
  return true;
}

// A stream without sound, or with a codec the player does not take, plays
// its pictures alone.
void VideoPlayView::startSound(const PushAudioInfo& info) {
  if (info.codec == AV_CODEC_ID_NONE || info.sampleRate <= 0) return;
  std::unique_ptr<AudioOutput> output =
      audioOutputFactory() ? audioOutputFactory()() : std::make_unique<WaveAudioOutput>();
  if (!videoPlayer_->startAudio(info, std::move(output))) {
    cocos2d::log("video: camera %d plays without sound", camera_.id);
  }
  videoPlayer_->setSoundOn(soundOn_);
}
