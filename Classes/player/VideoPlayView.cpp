#include "player/VideoPlayView.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LinuxTcpClient.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "player/LanStreamViewSink.h"
#include "player/CameraStreamUrl.h"
#include "player/NetCameraEventsV3.h"
#include "player/RecordedPlayback.h"
#include "player/RecordedPreview.h"
#include "player/RecordingScrollView.h"
#include "player/RecordingTimeline.h"
#include "player/SelectTimeView.h"
#include "player/SliderLayout.h"
#include "player/StreamCodecTags.h"
#include "player/TimelapsePlayback.h"
#include "player/UrlStreamReader.h"
#include "player/VideoPlayer2.h"
#include "player/VideoSpeedPlay.h"
#include "player/WaveAudioOutput.h"
#include "player/WaveMicrophone.h"
#include "ui/CalenderView.h"
#include "ui/GlobalMethod.h"
#include "ui/LanguageManager.h"
#include "core/base/GlobalValues.h"
#include "ui/LayoutValues.h"
#include "ui/LoadingLayer.h"
#include "ui/PopListView.h"
#include "ui/SGTime.h"
#include "ui/ScreenShape.h"
#include "ui/TopBar.h"
#include "ui/UITemplateLayout.h"

using namespace cocos2d;

namespace {

constexpr int kTextConnecting = 300;        // "Connecting..."
constexpr int kTextNoServer = 611;          // "Cannot connect to server. Please try again Later!"
constexpr int kTextCameraOffline = 379;     // "The camera is offline currently."
constexpr int kTextConnectTimeout = 388;    // "Camera Connect Timeout"
constexpr int kTextTurnOn = 377;            // "The camera is off, do you want to turn on now?"
constexpr int kTextOffline = 389;           // "Offline"
constexpr int kTextStandby = 390;           // "Standby"
constexpr int kTextExpired = 391;           // "Expired"
constexpr int kTextNoRecording = 640;       // "No recording"
constexpr int kTextNoSdCard = 405;          // "No SD card found"
constexpr int kTextCurrentFirmware = 366;   // "Current Firmware: "
constexpr int kTextLatestFirmware = 367;    // "Latest Firmware: "
constexpr int kTextUpdateNow = 369;         // "Update Now"
// Device commands (88) to the camera.
constexpr int kDeviceFirmwareUpdate = 2;
constexpr int kDeviceSdRecordings = 10;
// The camera's newer firmware is offered here when its second number is
// newer (the home screen offers a newer first number).
constexpr int kFirmwareOfferLevel = 2;
// A second tap this soon after the first makes a double tap; quicker is a
// bounce, later starts a new pair.
constexpr float kDoubleTapMin = 0.05f;
constexpr float kDoubleTapMax = 0.2f;
constexpr float kDoubleTapZoom = 2.f;
// A pinch acts once the fingers' distance has changed by more than this.
constexpr float kPinchStep = 2.f;
// Fingers this close give no usable ratio.
constexpr float kPinchMinDistance = 1.f;
constexpr float kAspect = 16.f / 9.f;
constexpr int kZVideo = 40;
constexpr int kZBars = 50;
constexpr int kZStatus = 100;
// The recording timeline strip lies under the bars.
constexpr int kZStrip = 49;
constexpr float kStripWidth = 300;
constexpr float kStripMinHeight = RecordingScrollView::kCellHeight;
// While the strip is dragged, the title and preview follow it this often.
constexpr float kStripPreviewSeconds = 0.1f;
constexpr float kStatusFontSize = 28;
constexpr float kSideBarThickness = 70;
constexpr float kEndBarThickness = 80;
constexpr uint8_t kBarOpacity = 100;
constexpr uint8_t kSideBarOpacity = 120;
// Bar buttons: centres from a bar's ends, and between neighbours.
constexpr float kBarButtonInset = 50;
constexpr float kBarButtonStep = 80;
// The sound button is 64 x 64: the most a button takes across a side bar.
constexpr float kBarButtonSize = 64;
// The time buttons' centres along the right bar (share of its length).
constexpr float kTimeButtonStops[] = {0.25f, 0.36f, 0.50f, 0.64f, 0.75f};
constexpr float kTitlePanelWidth = 210;
constexpr float kTitlePanelInset = 8;
const Color3B kTitlePanelColour(50, 50, 75);
constexpr float kCallButtonInset = 100;
constexpr float kCallMicScale = 2.f;
constexpr float kTalkMicScale = 1.3f;
constexpr float kTalkBlinkSeconds = 1.f;
constexpr int kTalkBlinks = 2;
constexpr int kTalkBlinkTag = 7;
constexpr uint8_t kTalkBlinkDim = 60;
// Not in the text table: the camera's sound is off, so talk cannot start.
const char* const kTextTalkNeedsAudio = "Please turn on this camera's audio before 2-way voice!";
const char* const kWaitingName = "delayplaystart";
constexpr float kSliderHeight = 8;
// The timelapse step chooser: half the screen wide, this high.
constexpr float kChooserHeight = 400;
// Clips kept on the hub's own disk are not previewed while dragging.
const char* const kHubStorage = "localStrage";

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

VideoPlayView::MicrophoneFactory& microphoneFactory() {
  static VideoPlayView::MicrophoneFactory factory;
  return factory;
}

VideoPlayView::Hooks& screenHooks() {
  static VideoPlayView::Hooks hooks;
  return hooks;
}

// The screen goes while the dialog may stay: its action keeps copies only.
void openFirmwareUpdate(const CameraInfo& camera, const Size& size) {
  Json::Value body;
  body["command"] = kDeviceFirmwareUpdate;
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_DEVICE_COMMAND, FRAME_CMD_REQ, jsonToString(body),
                                             GatewayFrame::kModePlain, camera.addr_id);
  if (!screenHooks().firmwareUpdate) return;
  ScreenShape::setLandscape(false);  // the next screen is built for the portrait window
  if (ui::Layout* screen = screenHooks().firmwareUpdate(size, camera)) {
    GlobalMethod::getInstance()->setMainContent(screen, VideoPlayView::kViewName, VideoPlayView::kModuleName, true);
  }
}

VideoPlayView::AudioOutputFactory& audioOutputFactory() {
  static VideoPlayView::AudioOutputFactory factory;
  return factory;
}

std::atomic<int> lanStreamPort{0};

RecordedClipAddress::Config& recordingStores() {
  static RecordedClipAddress::Config config;
  return config;
}

// A camera's parameters are a JSON text inside its record: one line.
std::string parametersText(const Json::Value& params) {
  std::string text = jsonToString(params);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

void VideoPlayView::setAudioOutputFactory(AudioOutputFactory factory) { audioOutputFactory() = std::move(factory); }

void VideoPlayView::setLanStreamPort(int port) { lanStreamPort = port; }

void VideoPlayView::setHooks(Hooks hooks) { screenHooks() = std::move(hooks); }

void VideoPlayView::setMicrophoneFactory(MicrophoneFactory factory) { microphoneFactory() = std::move(factory); }

void VideoPlayView::setRecordingStores(RecordedClipAddress::Config config) {
  recordingStores() = std::move(config);
}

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

void VideoPlayView::buildWidgets() {
  const Size size = getContentSize();
  Size pictureSize(size.width, size.width / kAspect);
  videoFrame_ = ui::Layout::create();
  videoFrame_->setName("videoFrame");
  videoFrame_->setContentSize(pictureSize);
  videoFrame_->setAnchorPoint(Vec2(0.5f, 0.5f));
  videoFrame_->setPosition(Vec2(size.width / 2, size.height / 2));
  videoFrame_->setClippingEnabled(true);
  addChild(videoFrame_, kZVideo);
  videoHolder_ = ui::Layout::create();
  videoHolder_->setName("videoHolder");
  videoHolder_->setContentSize(pictureSize);
  videoHolder_->setAnchorPoint(Vec2(0.5f, 0.5f));
  videoHolder_->setPosition(Vec2(pictureSize.width / 2, pictureSize.height / 2));
  videoFrame_->addChild(videoHolder_);
  auto* background = ui::ImageView::create("video-play-bg-icon.png");
  background->setPosition(Vec2(pictureSize.width / 2, pictureSize.height / 2));
  videoHolder_->addChild(background, -1, kTagBackground);

  buildTopBar();
  leftBar_ = makeBar("leftBar", kSideBarOpacity);
  leftBar_->setVisible(false);
  backButton_ = ui::Button::create("pub_back.png");
  backButton_->setName("back");
  backButton_->addClickEventListener([this](Ref* sender) { onBack(sender); });
  leftBar_->addChild(backButton_);
  settingsButton_ = ui::Button::create("video-setting-icon.png");
  settingsButton_->setName("settings");
  settingsButton_->addClickEventListener([this](Ref*) { onSettingsButton(); });
  leftBar_->addChild(settingsButton_);
  eventsButton_ = ui::Button::create("video-event-alarms-icon.png");
  eventsButton_->setName("events");
  eventsButton_->addClickEventListener([this](Ref*) { onEventsButton(); });
  leftBar_->addChild(eventsButton_);
  if (callMode_) {
    hangUpButton_ = ui::Button::create("hangup.png");
    hangUpButton_->setName("hangUp");
    hangUpButton_->addClickEventListener([this](Ref* sender) { onBack(sender); });
    addChild(hangUpButton_, kZBars);
  }

  bottomBar_ = makeBar("bottomBar", kBarOpacity);
  rightBar_ = makeBar("rightBar", kSideBarOpacity);
  rightBar_->setVisible(false);
  slider_ = SliderLayout::create(Size(size.width - 2 * kSideBarThickness, kSliderHeight),
                                 "video-slider-track-icon.png", "pub_bu_white.png", 1.0f);
  slider_->setName("slider");
  slider_->setMovedCallback([this](SliderLayout*) { onSliderMoved(); });
  slider_->setEndedCallback([this](SliderLayout*) { onSliderEnded(); });
  addChild(slider_, kZBars);
  soundButton_ = ui::Button::create("video-sound-icon.png");
  soundButton_->setName("sound");
  soundButton_->addClickEventListener([this](Ref*) { toggleSound(); });
  rightBar_->addChild(soundButton_);
  buildTimeButtons();

  // Talk is for PC cameras; on others the button shows grey and does nothing.
  micButton_ = ui::Button::create("video-mic-icon.png");
  micButton_->setName("mic");
  micButton_->addClickEventListener([this](Ref*) { toggleTalk(); });
  if (camera_.type != 1) {
    micButton_->setTouchEnabled(false);
    micButton_->setColor(Color3B::GRAY);
  }
  addChild(micButton_, kZBars);

  listenForSwipes();

  statusLabel_ = ui::Text::create("", uiFontName, kStatusFontSize);
  statusLabel_->setName("status");
  statusLabel_->setPosition(Vec2(size.width / 2, size.height / 2));
  addChild(statusLabel_, kZStatus);
  createTimelineStrip(size);
  layoutControls();
}

ui::Layout* VideoPlayView::makeBar(const char* name, uint8_t opacity) {
  auto* bar = ui::Layout::create();
  bar->setName(name);
  bar->setBackGroundColorType(BackGroundColorType::SOLID);
  bar->setBackGroundColor(Color3B::BLACK);
  bar->setBackGroundColorOpacity(opacity);
  // A touch on a bar is not a touch on the picture under it.
  bar->setTouchEnabled(true);
  addChild(bar, kZBars);
  return bar;
}

// The camera's name, the panel with the shown time (and the missing SD
// card), and the PC camera's on/off switch.
void VideoPlayView::buildTopBar() {
  topBar = TopBar::create();
  topBar->setName("topBar");
  topBar->setContentSize(Size(getContentSize().width - 2 * kSideBarThickness, kEndBarThickness));
  topBar->setBackGroundColorType(BackGroundColorType::SOLID);
  topBar->setBackGroundColor(Color3B::BLACK);
  topBar->setBackGroundColorOpacity(kBarOpacity);
  topBar->setTouchEnabled(true);
  addChild(topBar, kZBars);
  nameText_ = ui::Text::create("", uiFontName, uiFontSize);
  nameText_->setName("cameraName");
  nameText_->setAnchorPoint(Vec2(0, 0.5f));
  topBar->addChild(nameText_);
  titlePanel_ = ui::Layout::create();
  titlePanel_->setName("titlePanel");
  titlePanel_->setBackGroundColorType(BackGroundColorType::SOLID);
  titlePanel_->setBackGroundColor(kTitlePanelColour);
  titlePanel_->setContentSize(Size(kTitlePanelWidth, kEndBarThickness));
  titlePanel_->setAnchorPoint(Vec2(0.5f, 0.5f));
  topBar->addChild(titlePanel_);
  titleText_ = ui::Text::create("...", uiFontName, kStatusFontSize);
  titleText_->setName("title");
  titlePanel_->addChild(titleText_);
  noSdText_ = ui::Text::create(getLangString(kTextNoSdCard), uiFontName, kStatusFontSize);
  noSdText_->setName("noSd");
  noSdText_->setScale(0.7f);
  noSdText_->setVisible(false);
  titlePanel_->addChild(noSdText_);
  if (camera_.type != 1) return;
  liveSwitch_ =
      SelectItem::createCentered(Size(100, 60), "setting-switch-off-icon1.png", "setting-switch-on-icon1.png");
  liveSwitch_->setName("liveSwitch");
  liveSwitch_->setSelected(isLive_);
  liveSwitch_->setClickCallback([this](Ref*) { onLiveSwitch(); });
  topBar->setRightButton(liveSwitch_);
}

void VideoPlayView::buildTimeButtons() {
  struct TimeButton {
    const char* name;
    const char* image;
    void (VideoPlayView::*action)();
  };
  const TimeButton timeButtons[] = {
      {"calendar", "video-next-left-icon.png", &VideoPlayView::onCalendarButton},
      {"backPage", "video-speed-left-icon.png", &VideoPlayView::onBackPageButton},
      {"timelapse", "video-nomal-play-icon.png", &VideoPlayView::onTimelapseButton},
      {"nextPage", "video-speed-right-icon.png", &VideoPlayView::onNextPageButton},
      {"goLive", "video-next-right-icon.png", &VideoPlayView::onGoLiveButton},
  };
  for (const TimeButton& b : timeButtons) {
    auto* button = ui::Button::create(b.image);
    button->setName(b.name);
    auto action = b.action;
    button->addClickEventListener([this, action](Ref*) { (this->*action)(); });
    rightBar_->addChild(button);
    timeButtons_.push_back(button);
    if (b.action == &VideoPlayView::onTimelapseButton) timelapseButton_ = button;
  }
}

// The window is landscape while the screen shows: the side bars stand at
// its left (back, settings, events) and right (sound and the time
// buttons), their buttons in that order from the top; the top and bottom
// bars run between them along the picture's long edges. A call shows only
// the picture, the hang-up button and a large talk button.
void VideoPlayView::layoutControls() {
  stopTalk();
  removeChildByName("PopListView");
  removeChildByName("CalenderView");
  const Size size = getContentSize();
  placeSideBar(leftBar_, kSideBarThickness / 2);
  placeSideBar(rightBar_, size.width - kSideBarThickness / 2);
  const float barLength = leftBar_->getContentSize().height;
  // Distances along a bar count from its top.
  auto along = [barLength](float fromTop) { return Vec2(kSideBarThickness / 2, barLength - fromTop); };
  backButton_->setPosition(along(kBarButtonInset));
  settingsButton_->setPosition(along(barLength - kBarButtonInset - kBarButtonStep));
  eventsButton_->setPosition(along(barLength - kBarButtonInset));
  soundButton_->setPosition(along(kBarButtonInset));
  for (size_t i = 0; i < timeButtons_.size() && i < std::size(kTimeButtonStops); ++i) {
    timeButtons_[i]->setPosition(along(barLength * kTimeButtonStops[i]));
  }
  for (ui::Layout* bar : {leftBar_, rightBar_}) {
    for (Node* button : bar->getChildren()) {
      const float width = button->getContentSize().width;
      button->setScale(width > kBarButtonSize ? kBarButtonSize / width : 1.f);
    }
  }
  const float innerWidth = size.width - 2 * kSideBarThickness;
  topBar->setPosition(Vec2(kSideBarThickness, size.height - kEndBarThickness - statusBarHeight));
  bottomBar_->setContentSize(Size(innerWidth, kEndBarThickness));
  bottomBar_->setPosition(Vec2(kSideBarThickness, 0));
  layoutTitle();
  slider_->setPosition(Vec2(kSideBarThickness, kEndBarThickness));
  micButton_->setPosition(Vec2(size.width / 2, kEndBarThickness / 2));
  placeTimelineStrip();
  if (callMode_) {
    layoutCall();
    return;
  }
  leftBar_->setVisible(true);
  rightBar_->setVisible(true);
}

void VideoPlayView::placeSideBar(ui::Layout* bar, float x) {
  bar->setContentSize(Size(kSideBarThickness, getContentSize().height));
  bar->setAnchorPoint(Vec2(0.5f, 0.5f));
  bar->setPosition(Vec2(x, getContentSize().height / 2));
}

void VideoPlayView::layoutTitle() {
  const Size bar = topBar->getContentSize();
  titlePanel_->setPosition(Vec2(bar.width / 2, bar.height / 2));
  titleText_->setPosition(Vec2(kTitlePanelWidth / 2, kEndBarThickness * 0.62f));
  noSdText_->setPosition(Vec2(kTitlePanelWidth / 2, kEndBarThickness * 0.25f));
  const float nameWidth = (bar.width - kTitlePanelWidth) / 2 - 2 * marginX;
  nameText_->setString(
      UITemplateLayout::ellipsizeText(camera_.name, uiFontName, static_cast<int>(uiFontSize), nameWidth));
  nameText_->setPosition(Vec2(marginX, bar.height / 2));
}

void VideoPlayView::layoutCall() {
  const Size size = getContentSize();
  for (Node* node : std::initializer_list<Node*>{topBar, bottomBar_, leftBar_, rightBar_, slider_}) {
    node->setVisible(false);
  }
  hangUpButton_->setScale(0.3f);
  hangUpButton_->setPosition(Vec2(size.width / 2, kCallButtonInset));
  micButton_->setScale(kCallMicScale);
  micButton_->setPosition(Vec2(size.width - kCallButtonInset, kCallButtonInset));
}

void VideoPlayView::toggleSound() {
  soundOn_ = !soundOn_;
  soundButton_->loadTextureNormal(soundOn_ ? "video-sound-red-icon.png" : "video-sound-icon.png");
  if (videoPlayer_) videoPlayer_->setSoundOn(soundOn_);
}

std::string VideoPlayView::statusText() const { return statusLabel_ ? statusLabel_->getString() : ""; }

void VideoPlayView::setStatusText(const std::string& text) {
  if (statusLabel_) statusLabel_->setString(text);
}

void VideoPlayView::showWaiting() {
  if (getChildByName(kWaitingName)) return;
  auto* waiting = ui::Text::create(getLangString(kTextConnecting), uiFontName, kStatusFontSize);
  waiting->setName(kWaitingName);
  waiting->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2 - 2 * kStatusFontSize));
  addChild(waiting, kZStatus);
}

void VideoPlayView::hideWaiting() { removeChildByName(kWaitingName); }

std::string VideoPlayView::mediaKey() const {
  AccountData* data = AccountData::getInstance();
  return camera_.type == 1 || camera_.type == 2 ? data->getDeviceKey() : data->getServerKey();
}

// ---- Entering and leaving -------------------------------------------------------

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

// The road of a camera behind a hub waits for the probe, which ends within
// its own limit (kStreamProbeLimitMs): a probe that succeeds late is not
// lost to a fixed delay, and one that hangs does not hold the screen.
void VideoPlayView::startProbe() {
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
  if (liveMode_) {
    logActivity("live_end");
  } else if (historyRequested_) {
    logActivity("history_end");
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
}

void VideoPlayView::onBack(Ref*) { GlobalMethod::getInstance()->showMain(); }

// ---- Talk, settings and events --------------------------------------------------

void VideoPlayView::toggleTalk() {
  if (!liveMode_ || camera_.type != 1) return;
  if (talkOn_) {
    stopTalk();
    return;
  }
  Json::Value params = stringToJson(camera_.parameters);
  if (jsonfields::getInt(params, "has_audio") != 1 || !isLive_) {
    PopListView::showMessage(kTextTalkNeedsAudio, "", nullptr);
    return;
  }
  startTalk();
}

// Speech goes out from the UI thread (sendTalk each tick); the
// microphone's thread only queues, so it never waits on the network.
void VideoPlayView::startTalk() {
  microphone_ = microphoneFactory() ? microphoneFactory()() : std::make_unique<WaveMicrophone>();
  talkUplink_.clear();
  if (!microphone_ ||
      !microphone_->start([uplink = &talkUplink_](const uint8_t* pcm, size_t n) { uplink->push(pcm, n); })) {
    cocos2d::log("video: no microphone for talk");
    microphone_.reset();
    return;
  }
  talkOn_ = true;
  micButton_->setColor(Color3B::RED);
  micButton_->setScale(callMode_ ? kCallMicScale * kTalkMicScale : kTalkMicScale);
  // Blinking by fading: a hidden button would take no tap to stop talk.
  const float half = kTalkBlinkSeconds / kTalkBlinks / 2;
  auto* blink = RepeatForever::create(
      Sequence::create(FadeTo::create(half, kTalkBlinkDim), FadeTo::create(half, 255), nullptr));
  blink->setTag(kTalkBlinkTag);
  micButton_->runAction(blink);
  talkMutedSound_ = false;
  if (talkKeepsSound_ && !soundOn_) {
    toggleSound();
  } else if (!talkKeepsSound_ && soundOn_) {
    toggleSound();
    talkMutedSound_ = true;
  }
}

void VideoPlayView::sendTalk() {
  for (const std::string& body : talkUplink_.take()) {
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_PLAYER_SOUND, FRAME_CMD_REQ, body, GatewayFrame::kModePlain,
                                      camera_.addr_id);
  }
}

// The microphone is joined first, then the last speech and the end go
// out, so nothing follows the end.
void VideoPlayView::stopTalk() {
  if (!talkOn_) return;
  talkOn_ = false;
  if (microphone_) microphone_->stop();
  microphone_.reset();
  sendTalk();
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_PLAYER_SOUND, FRAME_CMD_REQ, TalkUplink::endBody(),
                                    GatewayFrame::kModePlain, camera_.addr_id);
  micButton_->stopActionByTag(kTalkBlinkTag);
  micButton_->setOpacity(255);
  micButton_->setColor(Color3B::WHITE);
  micButton_->setScale(callMode_ ? kCallMicScale : 1.f);
  if (talkMutedSound_ && !soundOn_) toggleSound();
  talkMutedSound_ = false;
}

// Only the camera's own refusal ends talk; a call keeps talking.
void VideoPlayView::onTalkReply(EventCustonServerFrame* frame) {
  if (!talkOn_ || callMode_ || frame->getSender() != camera_.addr_id) return;
  if (!jsonfields::isStatusOk(stringToJson(frame->getBody()))) stopTalk();
}

void VideoPlayView::openCameraScreen(const Hooks::CameraScreen& screen, const char* viewName, const char* moduleName) {
  if (!screen) return;
  ScreenShape::setLandscape(false);  // the next screen is built for the portrait window
  ui::Layout* layout = screen(screenSize_, camera_);
  if (!layout) return;
  // The new screen replaces this one inside this call.
  retain();
  GlobalMethod::getInstance()->setMainContent(layout, viewName, moduleName, true);
  autorelease();
}

void VideoPlayView::onSettingsButton() {
  stopTalk();
  if (camera_.type == 1) {
    openCameraScreen(screenHooks().cameraSettings, "CameraSettingView", "Camera Setting");
  } else {
    openCameraScreen(screenHooks().cameraForm, "UpdateCameraInfo", "Camera Setting");
  }
}

void VideoPlayView::onEventsButton() {
  stopTalk();
  openCameraScreen(screenHooks().cameraEvents, "VideoEventListScene", "Video Events");
}

// ---- What the screen tells and asks of the camera -------------------------------

// Whether the camera has recordings of its own, and since when. The
// overlay goes with the reply (or its own time-out), and never holds back
// the back button.
void VideoPlayView::askSdRecordings() {
  Json::Value body;
  body["command"] = kDeviceSdRecordings;
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_DEVICE_COMMAND, FRAME_CMD_REQ, jsonToString(body),
                                             GatewayFrame::kModePlain, camera_.addr_id);
  sdQueryPending_ = true;
  if (getChildByName("loading")) return;
  LoadingLayer* loading = LoadingLayer::create();
  if (!loading) return;
  loading->setName("loading");
  loading->modal = false;
  loading->setNoTimeoutMessage();
  loading->setContentSize(getContentSize());
  addChild(loading, kZBars);
}

// Only this camera's answer to this question counts.
void VideoPlayView::onDeviceCommandReply(EventCustonServerFrame* frame) {
  if (frame->getType() != FRAME_CMD_RES || frame->getSender() != camera_.addr_id || !sdQueryPending_) return;
  Json::Value body = stringToJson(frame->getBody());
  if (jsonfields::getInt(body, "command") != kDeviceSdRecordings) return;
  sdQueryPending_ = false;
  removeChildByName("loading");
  if (!jsonfields::isStatusOk(body)) return;
  if (jsonfields::getBool(body, "exist")) {
    // A camera's number beyond 64-bit signed range reads as unknown.
    sdFirstFileTime_ = jsonfields::getInt64(body, "firstFileStartTime");
    return;
  }
  sdFirstFileTime_ = 0;
  noSdCard_ = true;
  noSdText_->setVisible(true);
}

void VideoPlayView::offerFirmware() {
  if (!versionInfo.isObject() || model_.empty() || firmware_.empty()) return;
  if (AccountData::getInstance()->compareWithLatestVersion(firmware_, model_) != kFirmwareOfferLevel) return;
  std::string latest = jsonfields::getText(versionInfo, model_.c_str());
  std::string message = getLangString(kTextCurrentFirmware) + firmware_ + "\n" + getLangString(kTextLatestFirmware) +
                        latest + " ";
  CameraInfo camera = camera_;
  Size size = screenSize_;
  PopListView::showMessageWithButton(
      message, "", [camera, size](Ref*, PopListView::ButtonType) { openFirmwareUpdate(camera, size); },
      getLangString(kTextUpdateNow));
}

void VideoPlayView::onFirmwareUpdateConfirmed() { openFirmwareUpdate(camera_, screenSize_); }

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

// ---- Pan and tilt by swiping the picture ------------------------------------------

// Fingers on the picture, by touch id: one finger taps (double tap zooms),
// swipes (PTZ) or, while zoomed, pans; two fingers pinch. Fingers are
// followed one by one, so a pinch works whether both move in one event or
// each in its own.
void VideoPlayView::listenForSwipes() {
  auto* listener = EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [this](Touch* touch, Event*) {
    if (!videoFrame_->getBoundingBox().containsPoint(convertToNodeSpace(touch->getLocation()))) return false;
    touches_[touch->getID()] = touch->getLocation();
    if (touches_.size() == 1) {
      onSingleTouchBegan(touch);
    } else if (touches_.size() == 2) {
      pinching_ = true;
      pinchBaseScale_ = zoomScale_;
      pinchStartDistance_ = touches_.begin()->second.distance(std::next(touches_.begin())->second);
    }
    return true;
  };
  listener->onTouchMoved = [this](Touch* touch, Event*) {
    auto it = touches_.find(touch->getID());
    if (it == touches_.end()) return;
    it->second = touch->getLocation();
    if (pinching_) {
      if (touches_.size() == 2) onPinchMove();
      return;
    }
    onSingleTouchMoved(touch);
  };
  listener->onTouchEnded = [this](Touch* touch, Event*) {
    touches_.erase(touch->getID());
    if (pinching_) {
      // A pinch is no swipe; the next pinch starts from this zoom.
      if (touches_.empty()) pinching_ = false;
      pinchBaseScale_ = zoomScale_;
      swipe_.begin();
      return;
    }
    SwipeDetector::Direction direction = swipe_.end();
    if (swipeEnabled_ && liveMode_ && zoomScale_ == 1.f && direction != SwipeDetector::kNone) sendPtz(direction);
  };
  listener->onTouchCancelled = [this](Touch* touch, Event*) {
    touches_.erase(touch->getID());
    if (touches_.empty()) pinching_ = false;
    swipe_.begin();
  };
  // On the picture itself: in front of the screen's own touch surface.
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, videoFrame_);
}

// Any tap that is not the second of a pair opens a new pair.
void VideoPlayView::onSingleTouchBegan(Touch* touch) {
  swipe_.begin();
  const bool second = tapPairOpen_ && tapClock_ >= kDoubleTapMin && tapClock_ <= kDoubleTapMax;
  tapClock_ = 0;
  tapPairOpen_ = !second;
  if (second) zoomAtPoint(videoFrame_->convertToNodeSpace(touch->getLocation()));
}

// Moves are read in the screen's own (turned) space, the picture's.
void VideoPlayView::onSingleTouchMoved(Touch* touch) {
  Vec2 d = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
  if (zoomScale_ > 1.f) {
    panBy(d);
    return;
  }
  swipe_.move(d.x, d.y);
}

bool VideoPlayView::showsPicture() const { return videoPlayer_ && videoPlayer_->firstPictureShown(); }

// The point between the fingers stays where it is while the scale follows
// the change of their distance since the pinch began.
void VideoPlayView::onPinchMove() {
  const Vec2 a = touches_.begin()->second;
  const Vec2 b = std::next(touches_.begin())->second;
  const float distance = a.distance(b);
  if (pinchStartDistance_ < kPinchMinDistance) {
    pinchStartDistance_ = distance;
    pinchBaseScale_ = zoomScale_;
    return;
  }
  if (std::fabs(distance - pinchStartDistance_) <= kPinchStep || !showsPicture()) return;
  const float target = std::clamp(distance / pinchStartDistance_ * pinchBaseScale_, 1.f, kZoomLimit);
  if (target <= 1.f) {
    pinchZoom(1.f);
    return;
  }
  const Vec2 mid = videoFrame_->convertToNodeSpace((a + b) * 0.5f);
  const Vec2 pos = videoHolder_->getPosition();
  videoHolder_->setPosition(mid - (mid - pos) * (target / zoomScale_));
  zoomScale_ = target;
  videoHolder_->setScale(target);
  clampPicture();
}

void VideoPlayView::pinchZoom(float scale) {
  if (!showsPicture()) return;
  scale = std::clamp(scale, 1.f, kZoomLimit);
  if (scale <= 1.f) {
    zoomScale_ = 1.f;
    videoHolder_->setScale(1.f);
    const Size frame = videoFrame_->getContentSize();
    videoHolder_->setPosition(Vec2(frame.width / 2, frame.height / 2));
    return;
  }
  zoomScale_ = scale;
  videoHolder_->setScale(scale);
  clampPicture();
}

void VideoPlayView::zoomAtPoint(const Vec2& point) {
  if (!showsPicture()) return;
  if (zoomScale_ > 1.f) {
    pinchZoom(1.f);
    return;
  }
  const Vec2 pos = videoHolder_->getPosition();
  videoHolder_->setPosition(point - (point - pos) * (kDoubleTapZoom / zoomScale_));
  zoomScale_ = kDoubleTapZoom;
  videoHolder_->setScale(kDoubleTapZoom);
  clampPicture();
}

void VideoPlayView::panBy(const Vec2& delta) {
  videoHolder_->setPosition(videoHolder_->getPosition() + delta);
  clampPicture();
}

// The scaled picture always covers its frame: no empty border.
void VideoPlayView::clampPicture() {
  const Size frame = videoFrame_->getContentSize();
  const float slackX = (frame.width * zoomScale_ - frame.width) / 2;
  const float slackY = (frame.height * zoomScale_ - frame.height) / 2;
  Vec2 pos = videoHolder_->getPosition();
  pos.x = std::clamp(pos.x, frame.width / 2 - slackX, frame.width / 2 + slackX);
  pos.y = std::clamp(pos.y, frame.height / 2 - slackY, frame.height / 2 + slackY);
  videoHolder_->setPosition(pos);
}

void VideoPlayView::sendPtz(int direction) {
  if (!ptzCapable_ || camera_.type == 0 || camera_.type == 2) return;
  Json::Value body;
  body["cameraId"] = camera_.id;
  body["direction"] = direction;
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_CAMERA_PTZ, FRAME_CMD_REQ, jsonToString(body),
                                             GatewayFrame::kModePlain, camera_.addr_id);
}

// ---- The camera's on/off switch ---------------------------------------------------

void VideoPlayView::askToSwitchOn() {
  PopListView::showConfirm(
      getLangString(kTextTurnOn), "", nullptr,
      [this](Ref*, PopListView::ButtonType) {
        scheduleOnce([this](float) { onLiveSwitch(); }, 0.1f, "videoOnOffButtonCallback");
      },
      [this](Ref*, PopListView::ButtonType) { setStatusText(getLangString(kTextConnectTimeout)); });
}

void VideoPlayView::onLiveSwitch() {
  if (switchPending_) return;
  int ownAddr = SessionState::getInstance()->get().ownAddrId;
  // A camera with no address of its own, or with ours, cannot be reached.
  if (camera_.addr_id <= 0 || camera_.addr_id == ownAddr) {
    setStatusText(getLangString(kTextConnectTimeout));
    PopListView::showMessage(getLangString(kTextCameraOffline), "", nullptr);
    return;
  }
  switchTo_ = !isLive_;
  Json::Value params = stringToJson(camera_.parameters);
  if (!params.isObject()) params = Json::Value(Json::objectValue);
  params["is_live"] = switchTo_ ? 1 : 0;
  Json::Value body = stringToJson(camera_.json);
  if (!body.isObject()) {
    body = Json::Value(Json::objectValue);
    body["id"] = camera_.id;
    body["name"] = camera_.name;
    body["type"] = camera_.type;
  }
  body["parameters"] = parametersText(params);
  body["cameraId"] = camera_.id;
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ, jsonToString(body),
                                             GatewayFrame::kModePlain, camera_.addr_id);
  switchPending_ = true;
  switchWaited_ = 0;
  awaited_.waitFor(FRAME_CMD_CAMERA_EDIT);
}

// The switch waits for the camera's answer, the link's error or the
// overlay's time-out (which tells the user itself); then it works again.
void VideoPlayView::endSwitchWait(const char* why) {
  cocos2d::log("video: camera %d switch-over ended without an answer: %s", camera_.id, why);
  switchPending_ = false;
  if (liveSwitch_) liveSwitch_->setSelected(isLive_);
}

void VideoPlayView::tickSwitchWait(float dt) {
  if (!switchPending_) return;
  switchWaited_ += dt;
  if (switchWaited_ < AwaitedReply::kWaitSeconds) return;
  endSwitchWait("no reply");
}

// Only the camera's own answer counts, or the server's refusal for a camera
// it cannot reach: another camera's reply must not switch this one or start
// its picture.
void VideoPlayView::onCameraEditReply(EventCustonServerFrame* frame) {
  if (!switchPending_) return;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    if (awaited_.take(frame) != AwaitedReply::Outcome::kLinkError) return;
    endSwitchWait("the link failed");
    PopListView::showMessage(getLangString(kTextNoServer), "", nullptr);
    return;
  }
  bool ours = frame->getSender() == camera_.addr_id || AwaitedReply::isServerRefusal(frame, FRAME_CMD_CAMERA_EDIT);
  if (!ours) return;
  if (awaited_.take(frame) == AwaitedReply::Outcome::kPending) return;
  switchPending_ = false;
  if (!jsonfields::isStatusOk(stringToJson(frame->getBody()))) {
    if (liveSwitch_) liveSwitch_->setSelected(isLive_);
    setStatusText(getLangString(kTextConnectTimeout));
    PopListView::showMessage(getLangString(kTextCameraOffline), "", nullptr);
    return;
  }
  isLive_ = switchTo_;
  Json::Value params = stringToJson(camera_.parameters);
  if (!params.isObject()) params = Json::Value(Json::objectValue);
  params["is_live"] = isLive_ ? 1 : 0;
  camera_.parameters = parametersText(params);
  if (liveSwitch_) liveSwitch_->setSelected(isLive_);
  if (isLive_ && !historyRequested_ && !streaming_) {
    startPlay(true);
  } else if (!isLive_) {
    stopRelayPlay();
    stopDirectPlay();
    hideWaiting();
    setStatusText(getLangString(kTextCameraOffline));
  }
}

void VideoPlayView::onCameraChanged(EventCustonServerFrame* frame) {
  Json::Value body = stringToJson(frame->getBody());
  if (jsonfields::getInt(body, "id") != camera_.id) return;
  std::string parameters = jsonfields::getText(body, "parameters");
  if (!parameters.empty()) applyParameters(parameters);
}

void VideoPlayView::applyParameters(const std::string& parameters) {
  camera_.parameters = parameters;
  readParameters();
  if (liveSwitch_ && !switchPending_) liveSwitch_->setSelected(isLive_);
}

// ---- Route choice -----------------------------------------------------------------

void VideoPlayView::startPlay(bool fresh) {
  setStatusText("");
  timelapseMode_ = false;
  setTimelapseButton(false);
  if (timelapse_) timelapse_->stop();
  stopRecordPlayer();
  stopRelayPlay();
  stopDirectPlay();
  liveMode_ = true;
  showLiveState();
  // Live is the present: the strip shows it at its top line.
  if (timelineStrip_ && !timelineStrip_->isDragging()) timelineStrip_->setPinned(true);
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
  const std::shared_ptr<FrameQueue>& frames = target_->frames();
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
  const std::shared_ptr<FrameQueue>& frames = target_->frames();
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
  target_->frames()->clear();
  target_->frames()->resetTimeBases();
  target_->frames()->clearTimeLog();
  streaming_ = false;
}

void VideoPlayView::stopDirectPlay() {
  // The reader first: nothing is pushed once the player has stopped.
  if (urlReader_) {
    urlReader_.reset();
    if (videoPlayer_) videoPlayer_->stop();
    target_->frames()->clear();
  }
  streaming_ = false;
  target_->frames()->clearTimeLog();
}

bool VideoPlayView::sendSignal(int command) {
  Json::Value body;
  body["cameraId"] = camera_.id;
  body["command"] = command;
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(body),
                                           GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

// ---- Per tick ---------------------------------------------------------------------

void VideoPlayView::update(float dt) {
  if (leaveForSiren()) return;
  // Still shown after a road away opened nothing: the window turns back.
  ScreenShape::setLandscape(true);
  if (tapClock_ < 1.f) tapClock_ += dt;
  tickSwitchWait(dt);
  if (talkOn_) sendTalk();
  if (timeline_) tickHistory(dt);
  tickTimelineStrip(dt);
  tickProbe();
  if (!liveMode_) return;
  if (route_ == LiveRoute::kRtsp) tickRtsp();
  if (route_ == LiveRoute::kRelay) handleRelay(relay_.tick(dt, GatewayLinkPort::get()->isDataChannelReady()));
  if (route_ == LiveRoute::kLan) tickLan(dt);
  watchStreamSilence(dt);
}

// The relay and the LAN road have no end of their own once they stream: a
// camera, relay or stream server that stops sending leaves them open. When
// nothing has come for a while, the road is left and chosen again.
void VideoPlayView::watchStreamSilence(float dt) {
  if (!liveMode_ || !streaming_ || route_ == LiveRoute::kRtsp) {
    streamSilence_ = 0;
    return;
  }
  const uint64_t offered = target_->frames()->offered();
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
  cocos2d::log("video: no LAN stream from camera %d, taking the relay", camera_.id);
  lanWatchdogArmed_ = false;
  lanReachable_ = false;
  startPlay(false);
}

// ---- Server frames ----------------------------------------------------------------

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
  videoPlayer_->setVisible(true);
  // Sound first: the reader that feeds it starts with the pictures. What
  // arrived between the header and this step is already queued.
  startSound(audio);
  if (!videoPlayer_->startPush(info, target_->frames(), live)) return false;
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

// ---- Recorded video -----------------------------------------------------------------

void VideoPlayView::createTimeline() {
  timeline_ = std::make_unique<RecordingTimeline>(camera_.id, recordingStores(), [] { return nowMs(); });
  timeline_->queryRecordingStartTime();
  RecordedPlayback::Hooks hooks;
  hooks.startPlayer = [this](const t_VideoHeader& header, const std::string& video, const std::string& audio) {
    if (videoPlayer_) videoPlayer_->stop();
    hideWaiting();
    return startStreamPlayer(header, video, audio, false);
  };
  // The clip list ran out: the next page plays, or live after the newest.
  hooks.ended = [this] {
    streaming_ = false;
    scheduleOnce([this](float) { onNextPageButton(); }, 0.f, "recordedEnded");
  };
  recorded_ = std::make_unique<RecordedPlayback>(NetCameraEventsV3::getInstance(), target_->frames(),
                                                 std::move(hooks));
  createRecordedPlayers();
}

void VideoPlayView::createRecordedPlayers() {
  TimelapsePlayback::Hooks hooks;
  hooks.startPlayer = [this](const t_VideoHeader& header, const std::string& video) {
    return startRecordPlayer(header, video);
  };
  hooks.clipStarted = [this](const std::string& path, int startIndex) {
    const auto& clips = timeline_->playableClips();
    auto clip = std::find_if(clips.begin(), clips.end(), [&](const RecordedClip& c) { return c.path == path; });
    if (clip == clips.end()) return;
    setTitleTime(clip->start_time + startIndex * 1000LL);
    slider_->setValue(static_cast<int>((clip->start_time - timeline_->currentPage().start) / 1000) + startIndex);
  };
  hooks.stepped = [this](int seconds) { showPlaybackStep(seconds); };
  hooks.waiting = [this](bool waiting) { waiting ? showWaiting() : hideWaiting(); };
  hooks.ended = [this] { scheduleOnce([this](float) { onNextPageButton(); }, 0.f, "recordedEnded"); };
  timelapse_ = std::make_unique<TimelapsePlayback>(NetCameraEventsV3::getInstance(), target_->frames(),
                                                   std::move(hooks));
  preview_ = std::make_unique<RecordedPreview>(
      NetCameraEventsV3::getInstance(),
      [this](const t_VideoHeader& header, const std::string& video, MediaFrame frame) {
        onPreviewShown(header, video, std::move(frame));
      });
}

// A live screen learns the camera's recordings once the user turns to
// them (slider, page buttons, calendar): watching live asks nothing.
bool VideoPlayView::ensureTimeline() {
  if (timeline_) return true;
  if (callMode_) return false;
  createTimeline();
  // Whole seconds: the newest page ends at this second.
  historyTime_ = nowMs() / 1000 * 1000;
  timeline_->initPages(historyTime_ / 1000);
  if (timeline_->selectPageAt(historyTime_)) setupSliderForPage();
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
  return true;
}

void VideoPlayView::startHistoryMode() {
  showWaiting();
  timeline_->initPages(historyTime_ / 1000);
  RecordingQuery first;
  if (timeline_->refreshPageAt(historyTime_, &first)) sendTimelineRequest(first);
}

void VideoPlayView::sendTimelineRequest(const RecordingQuery& query) {
  ServerChangeMgr::getInstance()->addRequest(query.cmd, FRAME_CMD_REQ, query.body, GatewayFrame::kModeAes,
                                             GatewayFrame::kServerAddrId);
}

void VideoPlayView::tickHistory(float dt) {
  for (const RecordingQuery& q : timeline_->tick(dt, liveMode_)) sendTimelineRequest(q);
  if (recorded_) recorded_->tick();
  if (timelapse_) timelapse_->tick(dt);
  if (preview_) preview_->tick(dt);
  addTickMarks();
}

// The page's motion and sound events stand on the slider once they are in.
void VideoPlayView::addTickMarks() {
  const RecordingPage& page = timeline_->currentPage();
  if (page.eventsState != 2 || slider_->tickMarksDisabled()) return;
  for (const RecordedClip& c : page.clips)
    if (c.event_time != 0) slider_->addTickMark(static_cast<int>((c.event_time - page.start) / 1000));
  slider_->disableTickMarks();
}

// The title and the slider follow the picture on screen (runs after the
// players have drawn this frame). Recordings keep their recorder's clock,
// which does not restart in each clip: this PC's recorder counts from its
// attach to the stream, a hub camera's recorder keeps the camera's stream
// clock. A picture therefore lies at the clip's start, plus the second its
// fetch began at, plus how far its record time lies after the first
// picture of the clip (clipBasePosition).
void VideoPlayView::followPlayback() {
  std::vector<FrameQueue::TimeLogEntry> log = target_->frames()->takeTimeLog();
  if (!historyRequested_ || sliderDragging_ || !videoPlayer_ || !recorded_ || !timeline_) {
    playedLog_.clear();
    return;
  }
  playedLog_.insert(playedLog_.end(), log.begin(), log.end());
  while (playedLog_.size() > FrameQueue::kTimeLogCap) playedLog_.pop_front();
  const int64_t drawn = videoPlayer_->lastPictureTime();
  if (drawn < 0) return;
  auto found = std::find_if(playedLog_.rbegin(), playedLog_.rend(), [drawn](const FrameQueue::TimeLogEntry& e) {
    return e.playTimeMs == static_cast<uint32_t>(drawn);
  });
  if (found == playedLog_.rend()) return;
  const FrameQueue::TimeLogEntry played = *found;
  playedLog_.erase(playedLog_.begin(), found.base());
  const RecordedPlayback::ClipStart* start = recorded_->clipStart(played.clip);
  if (!start || !start->baseKnown || start->timeUnit == 0) return;
  const auto& clips = timeline_->playableClips();
  auto clip = std::find_if(clips.begin(), clips.end(), [&](const RecordedClip& c) { return c.path == start->path; });
  if (clip == clips.end()) return;
  clipBasePosition_ = start->baseRecordMs;
  playedPosition_ = played.cameraTimeMs;
  const int64_t intoClip =
      (static_cast<int64_t>(playedPosition_) - static_cast<int64_t>(clipBasePosition_)) * 1000 / start->timeUnit;
  const int64_t shown = clip->start_time + start->startIndex * 1000LL + std::max<int64_t>(0, intoClip);
  if (shown == shownTimeMs_) return;
  setTitleTime(shown);
  slider_->setValue(static_cast<int>((shown - timeline_->currentPage().start) / 1000));
}

void VideoPlayView::onRecordingReply(EventCustonServerFrame* frame) {
  if (!timeline_ || frame->getSender() != GatewayFrame::kServerAddrId) return;
  bool covers = false;
  timeline_->onRecordingList(stringToJson(frame->getBody()), &covers, historyTime_);
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
  if (covers) goToHistoryTime(false);
}

void VideoPlayView::onTimelineEvents(EventCustonServerFrame* frame) {
  if (!timeline_ || frame->getSender() != GatewayFrame::kServerAddrId) return;
  timeline_->onEventList(stringToJson(frame->getBody()));
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
}

// Shows the page that holds historyTime_ on the slider and, when history
// is wanted and nothing plays yet, plays from that time (or the page's
// first clip).
void VideoPlayView::goToHistoryTime(bool firstClipFallback) {
  if (!timeline_->selectPageAt(historyTime_)) return;
  // A page not asked yet is asked now rather than at its turn.
  RecordingQuery now;
  if (timeline_->refreshPageAt(historyTime_, &now)) sendTimelineRequest(now);
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
  setupSliderForPage();
  const RecordingPage& page = timeline_->currentPage();
  const auto& clips = timeline_->playableClips();
  if (liveMode_ && !historyRequested_) {
    slider_->setValue(slider_->getMaximum());
    return;
  }
  if (clips.empty()) {
    hideWaiting();
    showTimeStatus(historyTime_ / 1000);
    return;
  }
  const bool historyBusy = recorded_->state() != RecordedPlayback::State::kIdle &&
                           recorded_->state() != RecordedPlayback::State::kEnded &&
                           recorded_->state() != RecordedPlayback::State::kFailed;
  if (timelapseMode_ ? timelapse_->state() == TimelapsePlayback::State::kPlaying
                     : (!historyRequested_ || historyBusy))
    return;
  int64_t b = (historyTime_ - page.start) / 1000;
  const bool held = std::any_of(clips.begin(), clips.end(), [this](const RecordedClip& c) {
    return c.start_time <= historyTime_ && historyTime_ <= c.end_time;
  });
  if (firstClipFallback && !held) b = (clips.front().start_time - page.start) / 1000;
  slider_->setValue(static_cast<int>(b));
  timelapseMode_ ? startTimelapse() : startHistory();
}

// The slider spans the current page up to now; its value is seconds from
// the page's start.
void VideoPlayView::setupSliderForPage() {
  const RecordingPage& page = timeline_->currentPage();
  if (timeline_->currentGeneration() != sliderGeneration_) {
    sliderGeneration_ = timeline_->currentGeneration();
    slider_->clearTickMarks();
  }
  const int64_t right = std::min(page.end, nowMs());
  slider_->setStartTime(page.start);
  slider_->setEndTime(right);
  slider_->setMaximum(static_cast<int>((right - page.start) / 1000));
  slider_->setValue(static_cast<int>((historyTime_ - page.start) / 1000));
}

// History from the slider's place: the clip there (or the nearest within
// a minute) from the second the slider names.
void VideoPlayView::startHistory() {
  if (recorded_) recorded_->stop();
  target_->frames()->clear();
  historyRequested_ = true;
  leaveLive();
  const RecordingPage& page = timeline_->currentPage();
  const int64_t t = page.start / 1000 + slider_->getValue();
  const int index = timeline_->findClipAt(t);
  if (index < 0) {
    hideWaiting();
    showTimeStatus(t);
    return;
  }
  const RecordedClip clip = timeline_->playableClips()[index];
  // The offset names a second of the clip's key-frame index (0..69).
  const int offset = static_cast<int>(std::clamp<int64_t>(t - clip.start_time / 1000, 0, 69));
  logActivity("history_start", clip.start_time + offset * 1000LL);
  setTitleTime(clip.start_time + offset * 1000LL);
  setStatusText("");
  showWaiting();
  playedLog_.clear();
  AccountData* account = AccountData::getInstance();
  recorded_->startHistory(timeline_->playableClips(), index, offset, SessionState::getInstance()->get().ownAddrId,
                          account->getServerKey(), mediaKey());
}

// Live ends (its activity once) when a recorded mode or a drag starts.
void VideoPlayView::leaveLive() {
  if (!liveMode_) return;
  stopTalk();
  stopRelayPlay();
  stopDirectPlay();
  hideWaiting();
  liveMode_ = false;
  showLiveState();
  logActivity("live_end");
}

// Live is the newest there is: the buttons that move forward in time, and
// timelapse (recordings only), show grey while it plays, white once a
// recording does.
void VideoPlayView::showLiveState() {
  for (ui::Button* button : timeButtons_) {
    const std::string& name = button->getName();
    if (name == "nextPage" || name == "goLive" || name == "timelapse")
      button->setColor(liveMode_ ? Color3B::GRAY : Color3B::WHITE);
  }
}

void VideoPlayView::stopPlayersForHistory() {
  playedLog_.clear();
  stopRelayPlay();
  stopDirectPlay();
  if (recorded_) recorded_->stop();
  if (timelapse_) timelapse_->stop();
  stopRecordPlayer();
  if (videoPlayer_) videoPlayer_->stop();
  streaming_ = false;
}

void VideoPlayView::showTimeStatus(int64_t seconds) {
  switch (timeline_->timeStatus(seconds)) {
    case RecordingTimeline::TimeStatus::kClip:
      setStatusText("");
      return;
    case RecordingTimeline::TimeStatus::kExpired:
      setStatusText(getLangString(kTextExpired));
      break;
    case RecordingTimeline::TimeStatus::kOffline:
      setStatusText(getLangString(kTextOffline));
      break;
    case RecordingTimeline::TimeStatus::kStandby:
      setStatusText(getLangString(kTextStandby));
      break;
  }
  if (videoPlayer_) videoPlayer_->stop();
}

void VideoPlayView::setTitleTime(int64_t ms) {
  shownTimeMs_ = ms;
  SGTime time;
  time.setTimestamp(ms);
  followOnStrip(ms);
  if (!titleText_) return;
  titleText_->setString(time.toDateTimeString());
  // Whatever width the font gives the time, it stays inside its panel.
  const float width = titleText_->getContentSize().width;
  const float room = kTitlePanelWidth - 2 * kTitlePanelInset;
  titleText_->setScale(width > room ? room / width : 1.f);
}

// A drag leaves live and stops what plays; the title follows the finger.
void VideoPlayView::onSliderMoved() {
  if (!ensureTimeline()) return;
  stopTalk();
  if (!sliderDragging_) {
    sliderDragging_ = true;
    stopPlayersForHistory();
    historyRequested_ = false;
    timelapseMode_ = false;
    setTimelapseButton(false);
    if (liveMode_) {
      const int value = slider_->getValue();
      leaveLive();
      setupSliderForPage();
      slider_->setValue(value);
    }
    target_->frames()->clear();
    target_->frames()->setModes(false, true);
    hideWaiting();
    removeChildByName("loading");
    AccountData* account = AccountData::getInstance();
    preview_->begin(timeline_->playableClips(), SessionState::getInstance()->get().ownAddrId,
                    account->getServerKey(), mediaKey());
  }
  const RecordingPage& page = timeline_->currentPage();
  const int64_t t = page.start / 1000 + slider_->getValue();
  const int index = timeline_->findClipAt(t);
  if (index < 0) return;
  const RecordedClip& clip = timeline_->playableClips()[index];
  // One rule with history: a second of the clip's key-frame index.
  const int offset = static_cast<int>(std::clamp<int64_t>(t - clip.start_time / 1000, 0, 69));
  setTitleTime(clip.start_time + offset * 1000LL);
  if (clip.storage_type != kHubStorage) preview_->want(index, offset);
}

// Released at the right end: live; anywhere else: history from there.
void VideoPlayView::onSliderEnded() {
  if (!ensureTimeline()) return;
  stopTalk();
  sliderDragging_ = false;
  if (preview_) preview_->end();
  stopRecordPlayer();
  if (slider_->getValue() == slider_->getMaximum()) {
    if (!liveMode_) {
      stopPlayersForHistory();
      historyRequested_ = false;
      logActivity("history_end");
      startPlay(true);
    }
    return;
  }
  const int value = slider_->getValue();
  if (liveMode_) {
    leaveLive();
    setupSliderForPage();
  }
  slider_->setValue(value);
  stopPlayersForHistory();
  startHistory();
}

void VideoPlayView::onBackPageButton() {
  if (!ensureTimeline()) return;
  stopTalk();
  if (liveMode_) {
    historyTime_ = timeline_->pages().front().start;
    leaveLive();
  } else {
    historyTime_ = timeline_->currentPage().start - RecordingTimeline::kPageMs;
  }
  removeChildByName("loading");
  stopPlayersForHistory();
  historyRequested_ = !timelapseMode_;
  goToHistoryTime(true);
}

void VideoPlayView::onNextPageButton() {
  if (!timeline_ || liveMode_) return;
  stopTalk();
  const int64_t t = timeline_->currentPage().end + 1000;
  stopPlayersForHistory();
  historyRequested_ = !timelapseMode_;
  logActivity("history_end");
  if (t < timeline_->pages().front().end) {
    historyTime_ = t;
    goToHistoryTime(true);
    return;
  }
  slider_->setValue(slider_->getMaximum());
  historyRequested_ = false;
  startPlay(true);
}

void VideoPlayView::onGoLiveButton() {
  if (liveMode_ || !timeline_) return;
  stopTalk();
  logActivity("history_end");
  stopPlayersForHistory();
  historyRequested_ = false;
  startPlay(true);
}

void VideoPlayView::onCalendarButton() {
  if (getChildByName("CalenderView") || !ensureTimeline()) return;
  stopTalk();
  const Size size = getContentSize();
  CalenderView* calendar = CalenderView::create(Size(size.width / 2, size.height * 0.7f));
  if (!calendar) return;
  calendar->setName("CalenderView");
  calendar->setAnchorPoint(Vec2(0.5f, 0.5f));
  calendar->setPosition(Vec2(size.width / 2, size.height / 2));
  SGTime shown;
  shown.setTimestamp(shownTimeMs_ > 0 ? shownTimeMs_ : nowMs());
  calendar->setDate(&shown);
  calendar->doneCallback = [this](Ref* sender) {
    auto* picked = static_cast<CalenderView*>(sender);
    const int64_t ms = picked->grid && picked->grid->current ? picked->grid->current->getTimeMillis() : 0;
    // Closed at the next tick: the calendar is inside its own callback.
    scheduleOnce([this](float) { removeChildByName("CalenderView"); }, 0.f, "closeCalendar");
    onCalendarPicked(ms);
  };
  addChild(calendar, kZStatus);
}

// A time between the oldest recording and now plays from there: inside
// the window of pages (or within 12 h of it) the window moves, further
// away the pages are built again around it.
void VideoPlayView::onCalendarPicked(int64_t ms) {
  if (!timeline_) return;
  if (ms <= timeline_->earliestRecording() || ms >= nowMs()) {
    PopListView::showMessage(getLangString(kTextNoRecording), "", nullptr);
    return;
  }
  historyTime_ = ms;
  removeChildByName("loading");
  stopPlayersForHistory();
  leaveLive();
  historyRequested_ = true;
  setTitleTime(ms);
  const int64_t oldest = timeline_->pages().back().start, newest = timeline_->pages().front().end;
  constexpr int64_t kHalfDay = 43'200'000, kQuarterDay = 21'600'000;
  if (oldest - kHalfDay < ms && ms < newest + kHalfDay) {
    if (ms < oldest + kQuarterDay) {
      timeline_->addOlderPages(static_cast<int>((oldest + kQuarterDay - ms) / RecordingTimeline::kPageMs));
    } else if (ms > newest - kQuarterDay) {
      timeline_->addNewerPages(static_cast<int>((ms - newest + kQuarterDay) / RecordingTimeline::kPageMs));
    }
    goToHistoryTime(false);
    return;
  }
  showWaiting();
  timeline_->initPages(ms / 1000);
  RecordingQuery first;
  if (timeline_->refreshPageAt(ms, &first)) sendTimelineRequest(first);
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
}

void VideoPlayView::stopRecordedPlay() {
  if (recorded_) recorded_->stop();
  if (timelapse_) timelapse_->stop();
  if (preview_) preview_->end();
  stopRecordPlayer();
  if (timeline_ && videoPlayer_) videoPlayer_->stop();
}

// ---- Timelapse and the pictures of a drag -----------------------------------------

void VideoPlayView::setTimelapseButton(bool on) {
  if (timelapseButton_) timelapseButton_->loadTextureNormal(on ? "video-speedx2-icon.png" : "video-nomal-play-icon.png");
}

void VideoPlayView::onTimelapseButton() {
  if (!timeline_) return;
  stopTalk();
  if (liveMode_) return;
  if (timelapseMode_) {
    logActivity("timelapse_end");
    if (timelapse_) timelapse_->stop();
    timelapseMode_ = false;
    setTimelapseButton(false);
    stopRecordPlayer();
    startHistory();
    return;
  }
  if (!timeChooser_) {
    const Size size = getContentSize();
    timeChooser_ = SelectTimeView::create(Size(size.width / 2, kChooserHeight));
    if (!timeChooser_) return;
    timeChooser_->retain();
    timeChooser_->setAnchorPoint(Vec2(0.5f, 0.5f));
    timeChooser_->setPosition(Vec2(size.width / 2, size.height / 2));
    timeChooser_->setSelectionCallback([this](Ref* sender) { onTimelapseRangePicked(static_cast<SelectTimeView*>(sender)); });
  }
  timeChooser_->showIn(this, kZStatus);
}

void VideoPlayView::onTimelapseRangePicked(SelectTimeView* chooser) {
  if (!chooser || chooser->getSelectedStep() < 0 || !timeline_) return;
  stopPlayersForHistory();
  timelapseStep_ = chooser->getSelectedStep();
  setTimelapseButton(true);
  timelapseMode_ = true;
  startTimelapse();
  // The chooser stays alive (kept and retained here) while its click ends.
  chooser->removeFromParent();
}

// Timelapse from the slider's place: the clip there, sampled from its start
// (its pictures then step on from there).
void VideoPlayView::startTimelapse() {
  target_->frames()->clear();
  historyRequested_ = false;
  leaveLive();
  timelapseMode_ = true;
  if (recorded_) recorded_->stop();
  const RecordingPage& page = timeline_->currentPage();
  const int64_t t = page.start / 1000 + slider_->getValue();
  const int index = timeline_->findClipAt(t);
  if (index < 0) return;
  const RecordedClip& clip = timeline_->playableClips()[index];
  logActivity("timelapse_start", clip.start_time);
  setTitleTime(clip.start_time);
  setStatusText("");
  showWaiting();
  AccountData* account = AccountData::getInstance();
  timelapse_->start(timeline_->playableClips(), index, timelapseStep_, SessionState::getInstance()->get().ownAddrId,
                    account->getServerKey(), mediaKey());
}

void VideoPlayView::showPlaybackStep(int seconds) {
  setTitleTime(shownTimeMs_ + seconds * 1000LL);
  slider_->setValue(slider_->getValue() + seconds);
}

// The recorded-footage player lies over the live player in the picture;
// the first time, and again after each stop, it is made anew.
bool VideoPlayView::startRecordPlayer(const t_VideoHeader& header, const std::string& videoExtradata) {
  auto info = std::make_shared<PushStreamInfo>();
  info->videoCodec = videoCodecFromTag(header.videoCodecTag);
  if (info->videoCodec == AV_CODEC_ID_NONE) {
    cocos2d::log("video: a recording of camera %d has a video codec this player does not take", camera_.id);
    return false;
  }
  info->width = header.width;
  info->height = header.height;
  info->timeUnit = header.timeScale;
  info->videoExtradata.assign(videoExtradata.begin(), videoExtradata.end());
  if (!speedPlayer_) {
    VideoSpeedPlay* player = VideoSpeedPlay::create(camera_);
    if (!player) return false;
    const Size area = videoHolder_->getContentSize();
    player->setName("VideoSpeedPlay");
    player->setContentSize(area);
    player->setPosition(Vec2(area.width / 2, area.height / 2));
    player->setFirstPictureCallback([this] { hideLivePlayer(); });
    videoHolder_->addChild(player, 0);
    if (!player->start(target_->frames())) {
      player->removeFromParent();
      return false;
    }
    player->fitPicture(false);
    speedPlayer_ = player;
    recordDescription_.clear();
  }
  // Another clip with the same description goes on in the same run.
  std::string described = StreamHeader::build(header, videoExtradata, "");
  if (described != recordDescription_ || speedPlayer_->isPaused()) {
    speedPlayer_->publish(std::move(info));
    speedPlayer_->resumePlayback();
    recordDescription_ = described;
  }
  speedPlayer_->setRotated(rotated180_);
  speedPlayer_->setVisible(true);
  setStatusText("");
  return true;
}

// Leaving the picture ends the player's thread (its onExit joins it).
void VideoPlayView::stopRecordPlayer() {
  if (!speedPlayer_) return;
  if (videoPlayer_) videoPlayer_->setVisible(true);
  speedPlayer_->pausePlayback();
  speedPlayer_->removeFromParent();
  speedPlayer_ = nullptr;
  recordDescription_.clear();
}

void VideoPlayView::hideLivePlayer() {
  if (videoPlayer_) videoPlayer_->setVisible(false);
}

void VideoPlayView::onPreviewShown(const t_VideoHeader& header, const std::string& videoExtradata, MediaFrame frame) {
  if (!(sliderDragging_ || stripDragging_) || !startRecordPlayer(header, videoExtradata)) return;
  hideWaiting();
  const std::shared_ptr<FrameQueue>& frames = target_->frames();
  frames->setModes(false, true);
  frames->resetTimeBases();
  frames->push(std::move(frame));
}

// ---- The recording timeline strip ---------------------------------------------------

// The strip starts at the present, its cells on ten-minute boundaries.
void VideoPlayView::createTimelineStrip(const Size& size) {
  timelineStrip_ = RecordingScrollView::create();
  if (!timelineStrip_) return;
  timelineStrip_->setName("timelineStrip");
  // Upright beside the right bar, over the picture's right side, from the
  // top bar down to the slider's touch band: time reads down the window.
  const float bottom = kEndBarThickness + kSliderHeight + SliderLayout::kTouchAbove;
  const float length = std::max(kStripMinHeight, size.height - kEndBarThickness - statusBarHeight - bottom);
  timelineStrip_->setup(Size(std::min(kStripWidth, size.width / 3), length));
  timelineStrip_->setAnchorPoint(Vec2(0.5f, 0.5f));
  const int64_t now = nowMs() / 1000;
  const int64_t base = now - now % RecordingScrollView::kCellSeconds;
  timelineStrip_->setRange(base, 0, base);
  timelineStrip_->relayout();
  timelineStrip_->setDragBeganCallback([this](RecordingScrollView*) { onTimelineMoveBegan(); });
  timelineStrip_->setDragEndedCallback([this](RecordingScrollView*) { onTimelineReleased(); });
  timelineStrip_->setOwner(this);
  addChild(timelineStrip_, kZStrip);
}

void VideoPlayView::placeTimelineStrip() {
  if (!timelineStrip_) return;
  const Size size = getContentSize();
  const Size strip = timelineStrip_->getContentSize();
  timelineStrip_->setPosition(Vec2(size.width - kSideBarThickness - strip.width / 2,
                                   size.height - kEndBarThickness - statusBarHeight - strip.height / 2));
  timelineStrip_->setVisible(!callMode_);
}

// Thumbnail answers come through the engine's queue; the oldest recording,
// once known, bounds the strip; a drag previews the time under the line.
void VideoPlayView::tickTimelineStrip(float dt) {
  if (!timelineStrip_) return;
  NetCameraEventsV3::getInstance()->dispatchResponses(dt);
  if (timeline_ && timeline_->earliestRecording() / 1000 != stripEarliest_) {
    stripEarliest_ = timeline_->earliestRecording() / 1000;
    if (stripEarliest_ > 0) timelineStrip_->setEarliest(stripEarliest_);
  }
  if (!stripDragging_) return;
  stripPreviewClock_ += dt;
  if (stripPreviewClock_ < kStripPreviewSeconds) return;
  stripPreviewClock_ = 0;
  previewAtTimeline();
}

// Far jumps lay the strip out anew; nearer ones scroll it.
void VideoPlayView::followOnStrip(int64_t ms) {
  if (!timelineStrip_ || stripDragging_ || timelineStrip_->isDragging()) return;
  const int64_t t = ms / 1000;
  const int64_t far = RecordingScrollView::kCellSeconds * static_cast<int64_t>(timelineStrip_->cells().size());
  if (std::llabs(t - timelineStrip_->referenceTime()) > far) {
    timelineStrip_->setTime(t);
  } else {
    timelineStrip_->scrollToTime(t);
  }
}

const RecordedClip* VideoPlayView::stripClipAt(int64_t t, bool* offline) const {
  *offline = false;
  return timeline_ ? timeline_->clipNear(t, offline) : nullptr;
}

uint64_t VideoPlayView::stripRevision() const { return timeline_ ? timeline_->revision() : 0; }

// The range pool serves one store at a time: a thumbnail from another
// store waits (the strip asks again) rather than drop the ranges of what
// plays.
bool VideoPlayView::fetchStripThumbnail(const RecordedClip& clip, int index, NetCameraFileV3::DataCallback callback) {
  NetCameraEventsV3* engine = NetCameraEventsV3::getInstance();
  const int ownAddrId = SessionState::getInstance()->get().ownAddrId;
  const bool pooled = NetCameraFileV3::classifyUrl(clip.host + clip.path, ownAddrId) == RecordingUrl::kCloud;
  if (pooled && engine->isPlaying() && !engine->pool().host().empty() && engine->pool().host() != clip.host)
    return false;
  engine->setKeys(AccountData::getInstance()->getServerKey(), mediaKey());
  return engine->fetchThumbnail(ownAddrId, clip.host, clip.path, index, std::move(callback), false);
}

// The keys this screen gave the engine for thumbnails go with it, unless a
// playback of another screen holds the engine by now.
void VideoPlayView::leaveTimelineStrip() {
  stripDragging_ = false;
  NetCameraEventsV3* engine = NetCameraEventsV3::getInstance();
  if (engine->isOwner(nullptr)) engine->reset();
}

int64_t VideoPlayView::tapSliderValue(int64_t t, int64_t clipStart, int64_t pageStart) {
  const int64_t d = t - clipStart, c = clipStart - pageStart;
  if (d >= 11) return t - pageStart - 10;
  if (d < 4 && c >= 11) return c - 10;
  return c;
}

// A drag leaves live and stops what plays; the pictures of the drag come
// from previews of the time under the line.
void VideoPlayView::onTimelineMoveBegan() {
  if (!ensureTimeline()) return;
  stopTalk();
  stripDragging_ = true;
  stripPreviewClock_ = 0;
  stripPreviewGeneration_ = -1;
  stopPlayersForHistory();
  historyRequested_ = false;
  timelapseMode_ = false;
  setTimelapseButton(false);
  leaveLive();
  target_->frames()->clear();
  target_->frames()->setModes(false, true);
  hideWaiting();
  removeChildByName("loading");
  previewAtTimeline();
}

// The newest page ends before t: the pages move on by one (nothing holds t
// yet). Otherwise the page holding t becomes current.
bool VideoPlayView::selectPageAtTimeline(int64_t t) {
  if (timeline_->pages().empty()) return false;
  if (timeline_->pages().front().end / 1000 < t) {
    timeline_->addNewerPages(1);
    return false;
  }
  if (!timeline_->selectPageAt(t * 1000)) return false;
  RecordingQuery now;
  if (timeline_->refreshPageAt(t * 1000, &now)) sendTimelineRequest(now);
  return true;
}

void VideoPlayView::previewAtTimeline() {
  const int64_t t = timelineStrip_->referenceTime();
  setTitleTime(t * 1000);
  if (!selectPageAtTimeline(t)) return;
  historyTime_ = t * 1000;
  setupSliderForPage();
  if (stripPreviewGeneration_ != timeline_->currentGeneration() || !preview_->active()) {
    stripPreviewGeneration_ = timeline_->currentGeneration();
    AccountData* account = AccountData::getInstance();
    preview_->begin(timeline_->playableClips(), SessionState::getInstance()->get().ownAddrId,
                    account->getServerKey(), mediaKey());
  }
  const int index = timeline_->findClipAt(t);
  if (index < 0) return;
  const RecordedClip& clip = timeline_->playableClips()[index];
  if (t < clip.start_time / 1000 || t > clip.end_time / 1000 || clip.storage_type == kHubStorage) return;
  preview_->want(index, static_cast<int>(std::clamp<int64_t>(t - clip.start_time / 1000, 0, 69)));
}

// Let go at the live edge: live again; anywhere else: history from there.
void VideoPlayView::onTimelineReleased() {
  if (!stripDragging_) return;
  stripDragging_ = false;
  if (preview_) preview_->end();
  stopRecordPlayer();
  if (timelineStrip_->isPinned()) {
    stopPlayersForHistory();
    historyRequested_ = false;
    logActivity("history_end");
    startPlay(true);
    return;
  }
  playAtTimelineTime(timelineStrip_->referenceTime());
}

// History from t: at once when its page is in, else when the page's reply
// comes (goToHistoryTime then plays from historyTime_).
void VideoPlayView::playAtTimelineTime(int64_t t) {
  stopPlayersForHistory();
  leaveLive();
  historyRequested_ = true;
  historyTime_ = t * 1000;
  setTitleTime(historyTime_);
  if (!selectPageAtTimeline(t)) {
    showTimeStatus(t);
    return;
  }
  goToHistoryTime(false);
}

// A tap on a motion icon: history from a little before the tapped time.
void VideoPlayView::playFromStrip(int64_t t) {
  if (!ensureTimeline()) return;
  stopTalk();
  if (preview_) preview_->end();
  stopPlayersForHistory();
  leaveLive();
  historyRequested_ = true;
  timelapseMode_ = false;
  setTimelapseButton(false);
  historyTime_ = t * 1000;
  if (!selectPageAtTimeline(t)) {
    showTimeStatus(t);
    return;
  }
  setupSliderForPage();
  const int index = timeline_->findClipAt(t);
  if (index < 0) {
    goToHistoryTime(false);
    return;
  }
  const RecordedClip& clip = timeline_->playableClips()[index];
  slider_->setValue(
      static_cast<int>(tapSliderValue(t, clip.start_time / 1000, timeline_->currentPage().start / 1000)));
  startHistory();
}
