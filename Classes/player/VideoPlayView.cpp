// VideoPlayView: creation, entering and leaving, the per-tick steps and the
// dispatch of server frames. The screen's other concerns are methods of the
// same class kept in files of their own, so each reads at one sitting:
//   VideoPlayViewLive.cpp      the live road (LAN, relay, RTSP) and its media
//   VideoPlayViewTimeline.cpp  the recordings timeline, the title's time and the strip
//   VideoPlayViewHistory.cpp   recorded playback and time navigation
//   VideoPlayViewTimelapse.cpp timelapse, drag previews and the recorded player
//   VideoPlayViewLayout.cpp    the widgets and where they go
//   VideoPlayViewControls.cpp  sound, talk, zoom, pan and tilt, the other screens
//   VideoPlayViewDialogs.cpp   the on/off switch, firmware offer and SD card query
#include "player/VideoPlayView.h"

#include <malloc.h>

#include <algorithm>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/lan/LinuxTcpClient.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "player/VideoPlayViewShared.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordedPreview.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SelectTimeView.h"
#include "player/history/TimelapsePlayback.h"
#include "player/live/LanStreamViewSink.h"
#include "player/live/UrlStreamReader.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/ScreenShape.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

constexpr float kTrimDelaySeconds = 1.0f;
constexpr const char* kTrimJob = "VideoPlayView::trim";
constexpr int kTextFileRemoved = 404;  // "This video file in SD card has been removed."

}  // namespace

void VideoPlayView::setHooks(Hooks hooks) { screenHooks() = std::move(hooks); }

VideoPlayView* VideoPlayView::create(const Size& size, const CameraInfo& camera, bool startInHistory,
                                     int64_t startTime, bool callMode) {
  auto* view = new (std::nothrow) VideoPlayView();
  if (!view) return nullptr;
  if (!view->buildUI(size, camera, startInHistory, startTime, callMode)) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

int64_t VideoPlayView::normaliseStartTime(int64_t startTime, int64_t now) {
  if (startTime <= 0) return now;
  int64_t ms = startTime < kSecondsLimit ? startTime * 1000 : startTime;
  return ms > now + kMaxFutureMs ? now : ms;
}

// The routes were stopped by onExit; a screen never entered has none.
VideoPlayView::~VideoPlayView() {
  lanProbe_.stop();
  urlReader_.reset();
  recorded_.reset();
  timelapse_.reset();
  preview_.reset();
  if (timeChooser_) timeChooser_->release();
  lanClient_.reset();
  lanSink_.reset();
}

bool VideoPlayView::buildUI(const Size& size, const CameraInfo& camera, bool startInHistory, int64_t startTime,
                            bool callMode) {
  if (!BaseLayout::init()) return false;
  camera_ = camera;
  historyRequested_ = startInHistory;
  historyTime_ = startInHistory ? normaliseStartTime(startTime, nowMs()) : 0;
  callMode_ = callMode;
  setName(kViewName);
  setViewName(kViewName);
  // The screens it opens are built for the portrait window it was given;
  // it shows in the landscape window that onEnter turns that one into.
  screenSize_ = Size(std::min(size.width, size.height), std::max(size.width, size.height));
  const Size landscape(screenSize_.height, screenSize_.width);
  setContentSize(landscape);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setPosition(Vec2(landscape.width / 2, landscape.height / 2));
  setBackGroundColorType(BackGroundColorType::SOLID);
  setBackGroundColor(Color3B::BLACK);
  setTouchEnabled(true);
  readParameters();
  target_ = std::make_shared<LiveStreamTarget>(camera_.id);
  buildWidgets();
  liveMode_ = !historyRequested_;
  showLiveState();
  return true;
}

// Server JSON: a broken or odd text reads as defaults, never throws; the
// record itself (it holds the camera's credentials) is never logged.
void VideoPlayView::readParameters() {
  Json::Value params = stringToJson(camera_.parameters);
  isLive_ = jsonfields::getInt(params, "is_live") == 1;
  rotated180_ = jsonfields::getBool(params, "IsOvertrunCamera");
  serial_ = jsonfields::getText(params, "serial_number");
  bool sized = jsonfields::has(params, "cameraVideoSizes");
  std::string model = serial_.find('-') != std::string::npos ? serial_.substr(0, serial_.find('-')) : "";
  swipeEnabled_ = camera_.type != 1 || sized;
  ptzCapable_ = camera_.type == 1 && sized && (model == "K52" || model == "K53");
  talkKeepsSound_ = camera_.type == 1 && (!sized || model == "K40" || model == "K41");
  videoSaveLocal_ = camera_.type == 1 && sized && jsonfields::getInt(params, "video_save_local") == 1;
  firmware_ = jsonfields::getText(params, "firmware");
  model_ = model;
  if (serial_.empty()) serial_ = std::to_string(camera_.id);
}

std::string VideoPlayView::mediaKey() const {
  AccountData* data = AccountData::getInstance();
  return camera_.type == 1 || camera_.type == 2 ? data->getDeviceKey() : data->getServerKey();
}

void VideoPlayView::onEnter() {
  BaseLayout::onEnter();
  ScreenShape::setLandscape(true);
  entered_ = true;
  GatewayLinkPort* link = GatewayLinkPort::get();
  link->setPlayView(target_);
  link->openDataChannel();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  scheduleUpdate();
  // After the players' own updates: the picture drawn in this frame counts.
  schedule([this](float) { followPlayback(); }, "followPlayback");
  logActivity(historyRequested_ ? "live_end" : "live_start");
  if (videoSaveLocal_) askSdRecordings();
  // At the next tick, as the switch-on question below: the dialog belongs
  // to the scene this screen is shown in.
  if (camera_.type == 1 && isLive_) scheduleOnce([this](float) { offerFirmware(); }, 0.f, "offerFirmware");
  if (historyRequested_) {
    createTimeline();
    startHistoryMode();
    return;
  }
  ensureTimeline();
  if (camera_.type == 1 && !isLive_) {
    // At the next tick: the dialog belongs to the scene this screen is
    // shown in, which may not be the running one while it enters.
    scheduleOnce([this](float) { askToSwitchOn(); }, 0.f, "askToSwitchOn");
    return;
  }
  if (camera_.type == 1) {
    LanDeviceInfo lan = AccountData::getInstance()->getLanDeviceBySerial(serial_);
    lanReachable_ = lan.fresh;
    lanAddress_ = lan.address;
  }
  if (camera_.type != 0 && camera_.type != 1) {
    startProbe();
    return;
  }
  startPlay(true);
}

void VideoPlayView::onExit() {
  ScreenShape::setLandscape(false);
  entered_ = false;
  GatewayLinkPort* link = GatewayLinkPort::get();
  // A screen that replaced this one may already be registered: clear only
  // our own registration, and leave its relay alone when it shows the same
  // camera (our stop would end its stream).
  std::shared_ptr<IPlayView> current = link->playView();
  bool newerShowsSameCamera = current && current != target_ && current->getPlayCameraId() == camera_.id;
  if (current == target_) link->setPlayView(nullptr);
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  unscheduleUpdate();
  unschedule("followPlayback");
  stopTalk();
  // The file is whole before the players stop: nothing of the screen runs
  // after this.
  endSaving();
  if (recorder_) finishSaving();
  if (liveMode_) {
    logActivity("live_end");
  } else if (historyRequested_) {
    logActivity("history_end");
  } else if (timelapseMode_) {
    logActivity("timelapse_end");
  }
  relay_.stop();
  if (!newerShowsSameCamera) sendSignal(3);
  liveMode_ = false;
  awaitingProbe_ = false;
  lanProbe_.stop();
  stopRecordedPlay();
  stopRelayPlay();
  stopDirectPlay();
  thumbnail_.join();
  leaveTimelineStrip();
  BaseLayout::onExit();
  // A second later the screen, its decoders and pictures are gone: what
  // they freed still sits in the allocator's per-thread heaps (tens of MB
  // at 1080p) until it is handed back to the system.
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  scheduler->schedule([](float) { malloc_trim(0); }, scheduler, 0.0f, 0, kTrimDelaySeconds, false, kTrimJob);
}

void VideoPlayView::onBack(Ref*) { GlobalMethod::getInstance()->showMain(); }

void VideoPlayView::logActivity(const std::string& activity) { logActivity(activity, -1); }

// Two reports in one: the camera's view of it and the user's.
void VideoPlayView::logActivity(const std::string& activity, int64_t timeMs) {
  const int userId = AccountData::getInstance()->getUserId();
  Json::Value info;
  info["user_id"] = userId;
  info["camera_id"] = camera_.id;
  if (timeMs >= 0) info["time"] = Json::Int64(timeMs);
  Json::Value cameraSide;
  cameraSide["camera_id"] = camera_.id;
  cameraSide["camera_activity"] = activity;
  cameraSide["info"] = info;
  Json::Value userSide;
  userSide["user_id"] = userId;
  userSide["user_activity"] = activity;
  userSide["info"] = info;
  Json::Value body(Json::arrayValue);
  body.append(cameraSide);
  body.append(userSide);
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ACTIVITY_LOG, FRAME_CMD_REQ, jsonToString(body), GatewayFrame::kModeAes,
                                    GatewayFrame::kServerAddrId);
}

// The siren screen takes over: this screen stops its players and hands the
// main area back to the home screen, once. The home screen replaces this
// one inside this tick, so it stays alive to the frame's end.
bool VideoPlayView::leaveForSiren() {
  if (!AccountData::getInstance()->isAlarmShown()) return false;
  if (leftForSiren_) return true;
  leftForSiren_ = true;
  awaitingProbe_ = false;
  lanProbe_.stop();
  stopRecordedPlay();
  stopRelayPlay();
  stopDirectPlay();
  retain();
  GlobalMethod::getInstance()->showMain();
  autorelease();
  return true;
}

void VideoPlayView::update(float dt) {
  if (leaveForSiren()) return;
  // Still shown after a road away opened nothing: the window turns back.
  ScreenShape::setLandscape(true);
  if (tapClock_ < 1.f) tapClock_ += dt;
  tickSwitchWait(dt);
  if (talkOn_) sendTalk();
  tickSaving();
  if (timeline_) tickHistory(dt);
  // After the engine's replies of this tick, before an end they caused
  // moves the page on.
  tickRemovedFile();
  tickTimelineStrip(dt);
  tickProbe();
  if (!liveMode_) return;
  if (route_ == LiveRoute::kRtsp) tickRtsp();
  if (route_ == LiveRoute::kRelay) handleRelay(relay_.tick(dt, GatewayLinkPort::get()->isDataChannelReady()));
  if (route_ == LiveRoute::kLan) tickLan(dt);
  watchStreamSilence(dt);
}

// A clip the camera's own card no longer has (the hub says so): the user
// is told, and the engine stops instead of waiting out each clip's fetch.
void VideoPlayView::tickRemovedFile() {
  NetCameraEventsV3* engine = NetCameraEventsV3::getInstance();
  if (!engine->isFileRemoved() || !engine->isPlaying()) return;
  auto owns = [engine](const void* playback) { return playback && engine->isOwner(playback); };
  if (!owns(recorded_.get()) && !owns(timelapse_.get()) && !owns(preview_.get())) return;
  cocos2d::log("video: a recording of camera %d was removed from its card", camera_.id);
  unschedule("recordedEnded");
  stopRecordedPlay();
  engine->stop();
  hideWaiting();
  removeChildByName("loading");
  PopListView::showMessage(getLangString(kTextFileRemoved), "", nullptr);
}

void VideoPlayView::onEvent(EventCustonServerFrame* frame) {
  if (!frame || !entered_) return;
  switch (frame->getCmd()) {
    case FRAME_CMD_CAMERA_CHANNEL_SIGNAL:
      onSignalFrame(frame);
      break;
    case FRAME_CMD_CAMERA_CHANNEL_PACKET:
      onMediaFrame(frame);
      break;
    case FRAME_CMD_CAMERA_EDIT:
      if (frame->getType() == FRAME_CMD_RES) onCameraEditReply(frame);
      break;
    case FRAME_CMD_NET_ERROR:
      onCameraEditReply(frame);
      break;
    case FRAME_CMD_DEVICE_COMMAND:
      onDeviceCommandReply(frame);
      break;
    case FRAME_CMD_PLAYER_SOUND:
      if (frame->getType() == FRAME_CMD_RES) onTalkReply(frame);
      break;
    case FRAME_CMD_CAMERA_LIVE_STATE:
      onCameraChanged(frame);
      break;
    case FRAME_CMD_RECORD_GET_LIST:
      if (frame->getType() == FRAME_CMD_RES) onRecordingReply(frame);
      break;
    case FRAME_CMD_EVENT_GET_LIST:
      if (frame->getType() == FRAME_CMD_RES) onTimelineEvents(frame);
      break;
    default:
      break;
  }
}
