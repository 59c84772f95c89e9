/*
 * Builds and runs the camera screen of this PC: preview, two sliding bars, status text and the
 * answers to viewers' frames. Building it creates the capture controller, registers it in
 * AccountData and turns the stored camera parameters into controller calls. After that two sources
 * drive the screen: update, which ticks only while it is on stage, and bus frames, which still
 * arrive while it is off-scene. Changed settings go through reloadCameraSettings, which stops
 * capture, applies the record and starts again if the camera is live. The destructor takes down
 * the hub before the controller.
 */
#include "devicehost/CameraMain.h"

#include <algorithm>

#include <json/value.h>

#include "core/base/AppValues.h"
#include "core/base/BitrateChoices.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/CameraData.h"
#include "devicehost/Alarm.h"
#include "devicehost/HubContral.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/capture/CameraController.h"
#include "devicehost/capture/CameraPlayer.h"
#include "devicehost/capture/EncoderStats.h"
#include "devicehost/stream/AdtsHeader.h"
#include "devicehost/stream/CameraServer.h"
#include "ui/dates/CurrentTimeText.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/ScreenShape.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/SelectItem.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::has;
using jsonfields::member;
using cocos2d::Size;
using cocos2d::Vec2;

namespace {

constexpr int kTextOk = 4;
constexpr int kTextCancel = 5;
constexpr int kTextMotion = 329;
constexpr int kTextSound = 330;
constexpr int kTextRec = 392;
constexpr int kTextIdle = 393;
constexpr int kTextStopped = 394;
constexpr int kTextNoCamera = 410;
constexpr int kTextLoginError = 617;
constexpr int kTextExit = 641;
constexpr int kTalkPlaying = 1;
constexpr int kTalkEnded = 2;
constexpr int kLanCommand = 2;
constexpr int kLanType = 3;
constexpr float kItemSize = 80.0f;
const cocos2d::Color3B kRed(255, 0, 0);
const cocos2d::Color3B kGrey(106, 106, 106);

// Parameters come as numbers or as digit strings.
int param(const Json::Value& p, const char* key, int fallback = 0) {
  const Json::Value& v = member(p, key);
  // A string goes through atoi, so "12" gives 12 and a string without leading digits gives 0; the
  // fallback applies only on the number path below.
  if (v.isString()) return atoi(v.asCString());
  return getInt(p, key, fallback);
}

std::vector<std::string> sizeList(const Json::Value& p, const char* key) {
  std::vector<std::string> out;
  const Json::Value& list = member(p, key);
  if (!list.isArray()) return out;
  // An entry that is not a string becomes an empty one instead of being skipped, so positions in
  // the result stay equal to the indexes handed to setResolution.
  for (const Json::Value& v : list) out.push_back(v.isString() ? v.asString() : "");
  return out;
}

bool splitSize(const std::string& size, int* height) {
  // Exactly one colon is accepted: "1280:720" yields a height of 720, while "1280x720" and "1:2:3"
  // are refused and leave the height untouched.
  size_t colon = size.find(':');
  if (colon == std::string::npos || size.find(':', colon + 1) != std::string::npos) return false;
  *height = atoi(size.c_str() + colon + 1);
  return true;
}

}  // namespace

// The set exists from the first call on, and setHooks replaces it as a whole. A hook may be unset,
// so the code here tests each one before it calls it.
CameraMain::Hooks& CameraMain::hooks() {
  static Hooks installed;
  return installed;
}

void CameraMain::setHooks(Hooks hooks) { CameraMain::hooks() = std::move(hooks); }

cocos2d::Scene* CameraMain::createScene() {
  CameraMain* screen = create(cocos2d::Director::getInstance()->getWinSize());
  if (!screen) return nullptr;
  // create lays out only the frame of the screen; the bars, the preview and the controller come
  // from here. They have to exist before the scene is shown, because onEnter works on the preview,
  // the torch button and the controller.
  screen->buildUi();
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(screen);
  return scene;
}

CameraMain* CameraMain::create(const Size& windowSize) {
  auto* screen = new (std::nothrow) CameraMain();
  if (screen && screen->initWithSize(windowSize)) {
    screen->autorelease();
    return screen;
  }
  // The destructor runs after a failed init too. initWithSize fails before it registers the
  // screen, so the destructor's comparison with the registered screen does not match and the hub
  // is left alone.
  delete screen;
  return nullptr;
}

bool CameraMain::initWithSize(const Size& windowSize) {
  if (windowSize.width <= 0 || windowSize.height <= 0) return false;
  if (!BaseLayout::init()) return false;
  setName("CameraMain");
  setViewName("CameraMain");
  AccountData::getInstance()->setCameraMainScreen(this);
  // The result is dropped: the call is here so that the hub is up before its serial is read. The
  // destructor hands that serial back to name the hub it may destroy.
  HubContral::getInstance();
  hostSerial_ = HubContral::instanceSerial();
  CameraServer::getInstance()->createRecorderSlot();
  CameraServer::getInstance()->createRelaySlot();
  // A phone shows this screen turned on its side; a monitor cannot be
  // turned, so the window takes the landscape shape while the screen shows
  // (onEnter) and the screen is laid out upright in it. The screens it
  // opens are built for the portrait window it was given.
  portraitSize_ = Size(std::min(windowSize.width, windowSize.height), std::max(windowSize.width, windowSize.height));
  // The result does not depend on how the window stands: 480 by 800 and 800 by 480 both give a
  // portrait size of 480 by 800 and a screen of 800 by 480.
  const Size landscape(portraitSize_.height, portraitSize_.width);
  setContentSize(landscape);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  setPosition(Vec2(landscape.width / 2, landscape.height / 2));
  setBackGroundColorType(BackGroundColorType::SOLID);
  setBackGroundColor(cocos2d::Color3B(128, 128, 128));
  auto* touchLayer = cocos2d::ui::Layout::create();
  touchLayer->setName("touchLayer");
  touchLayer->setContentSize(getContentSize());
  touchLayer->setTouchEnabled(true);
  // A tap outside the bars toggles them. The sign of barTimer_ tells their state: showBars(false)
  // leaves it just below zero, so a negative timer asks to show them and any other value to hide
  // them. Taps during a slide are ignored.
  touchLayer->addClickEventListener([this](cocos2d::Ref*) {
    if (barsMoving_) return;
    showBars(barTimer_ < 0);
  });
  addChild(touchLayer, 1);
  stats_ = cocos2d::ui::Text::create("", "fonts/arial.ttf", 20);
  stats_->setName("stats");
  stats_->setAnchorPoint(Vec2(1, 0.5f));
  stats_->setPosition(Vec2(getContentSize().width - 20, getContentSize().height - kBarHeight - 30));
  addChild(stats_, 100);
  // Over the empty preview while this PC has no camera to capture from; the
  // bars hide, this stays.
  noCamera_ = cocos2d::ui::Text::create(getLangString(kTextNoCamera), "", 36);
  noCamera_->setName("noCamera");
  noCamera_->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
  noCamera_->setVisible(false);
  addChild(noCamera_, 5);
  return true;
}

int CameraMain::cameraId() const { return AccountData::getInstance()->getLocalCameraInfo().id; }

// --- Building ---------------------------------------------------------------------

SelectItem* CameraMain::addItem(cocos2d::Node* bar, const std::string& name, const std::string& on,
                                const std::string& off, float x, const std::function<void()>& action) {
  SelectItem* item = SelectItem::createCentered(Size(kItemSize, kItemSize), off, on);
  item->setName(name);
  item->setSwapIcons(true);
  item->setAnchorPoint(Vec2(0.5f, 0.5f));
  item->setPosition(Vec2(x, kBarHeight / 2));
  // The action is captured by value, because the caller's function object is gone by the time of a
  // click. The bar timer restarts before the action, so using a control keeps the bars up for
  // another kBarSeconds.
  item->setClickCallback([this, action](cocos2d::Ref*) {
    touchedControl();
    action();
  });
  bar->addChild(item);
  return item;
}

cocos2d::ui::Button* CameraMain::addButton(cocos2d::Node* bar, const std::string& name, const std::string& image,
                                           float x, const std::function<void()>& action) {
  auto* button = cocos2d::ui::Button::create(image);
  button->setName(name);
  button->setPosition(Vec2(x, kBarHeight / 2));
  button->addClickEventListener([this, action](cocos2d::Ref*) {
    touchedControl();
    action();
  });
  bar->addChild(button);
  return button;
}

void CameraMain::buildBars() {
  const Size size = getContentSize();
  auto makeBar = [&](const char* name, float y) {
    auto* bar = cocos2d::ui::Layout::create();
    bar->setName(name);
    bar->setContentSize(Size(size.width, kBarHeight));
    bar->setBackGroundColorType(BackGroundColorType::SOLID);
    bar->setBackGroundColor(cocos2d::Color3B::BLACK);
    bar->setBackGroundColorOpacity(255);
    bar->setTouchEnabled(true);  // taps on a bar are not screen taps
    bar->setPosition(Vec2(0, y));
    addChild(bar, 10);
    return bar;
  };
  topBar_ = makeBar("topBar", size.height - kBarHeight);
  bottomBar_ = makeBar("bottomBar", 0);

  recIcon_ = cocos2d::ui::ImageView::create("camera-Rec-icon.png");
  recIcon_->setName("recIcon");
  topBar_->addChild(recIcon_);
  statusLabel_ = cocos2d::ui::Text::create(getLangString(kTextIdle), "", 28);
  statusLabel_->setName("status");
  statusLabel_->setAnchorPoint(Vec2(0, 0.5f));
  statusLabel_->setPosition(Vec2(70, kBarHeight / 2));
  topBar_->addChild(statusLabel_);
  // Placed only now because its position is taken from the label, which is created after it: 70 -
  // 30 puts the icon at x = 40.
  recIcon_->setPosition(Vec2(statusLabel_->getPositionX() - 30, kBarHeight / 2));
  auto* clock = CurrentTimeText::create("", 26);
  clock->setName("time");
  clock->setPosition(Vec2(size.width / 2, kBarHeight / 2));
  // Starts hidden; updateStatus shows it when the live state turns on and hides it when it turns
  // off.
  clock->setVisible(false);
  topBar_->addChild(clock);
  timeText_ = clock;
  addButton(topBar_, "hubMenu", "camera-hub-menu-icon.png", size.width - 60, [this] { openAbove(false); });

  torchItem_ = addItem(bottomBar_, "torch", "torch-toggle-on.png", "torch-toggle-off.png", 80,
                       [this] { toggleTorch(); });
  cameraItem_ = addItem(bottomBar_, "camera", "camera-back2-camera-icon.png", "camera-back-camera-icon.png",
                        size.width / 2 - 60, [this] { toggleCamera(); });
  liveItem_ = addItem(bottomBar_, "live", "setting-switch-on-icon1.png", "setting-switch-off-icon1.png",
                      size.width / 2 + 60, [this] { toggleLive(); });
  addButton(bottomBar_, "settings", "video-setting-icon.png", size.width - 80, [this] { openAbove(true); });
}

void CameraMain::buildUi() {
  // The bars come first and the controller last: createController takes the preview, and the
  // parameter and status updates it runs set the torch button, the live switch and the status
  // label.
  buildBars();
  preview_ = CameraPlayer::create();
  if (preview_) {
    // An extra reference besides the parent's, because the controller is handed this pointer. The
    // destructor gives it back only after the controller has been deleted.
    preview_->retain();
    preview_->setName("preview");
    preview_->setContentSize(getContentSize());
    preview_->setAnchorPoint(Vec2(0.5f, 0.5f));
    preview_->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
    addChild(preview_, 0);
  }
  createController();
}

void CameraMain::createController() {
  AccountData* session = AccountData::getInstance();
  // Starts as the opposite of the recorded state, so that the first updateStatus sees a change and
  // sets the clock and, for a stopped camera, the stopped text.
  liveShown_ = !session->getLocalCameraInfo().is_live;
  controller_ = hooks().makeController ? hooks().makeController(preview_) : CameraController::create(preview_);
  session->setLocalDeviceController(controller_);
  // The screen still works as a page without a controller, so code that calls controller_ has to
  // test it first, as the other methods do.
  if (!controller_) return;
  session->getCameraData()->setVideoSizes(controller_->getResolutions(kBackCamera),
                                          controller_->getResolutions(kFrontCamera));
  applyCameraParameters();
  if (session->getLocalCameraInfo().is_live) {
    controller_->start();
  } else {
    controller_->stop();
  }
  controller_->setMotionHoldSeconds(3);
  controller_->setSoundHoldSeconds(3);
  controller_->setSoundStep(4);
  controller_->setMotionScale(15);
  updateStatus();
}

CameraMain::~CameraMain() {
  AccountData* session = AccountData::getInstance();
  // The device host's workers first: its relays and recorders read the
  // live-stream buffers the capture fed and ask the capture controller to
  // change its bitrate. A newer camera screen keeps the one it uses.
  if (session->getCameraMainScreen() == this) {
    session->setCameraMainScreen(nullptr);
    // Only its own: after a sign-out another mode's may stand there.
    HubContral::destroyInstance(hostSerial_);
  }
  // Once cleared, no other thread still holds the controller.
  session->clearLocalDeviceController(controller_);
  if (controller_) controller_->stop();
  delete controller_;
  controller_ = nullptr;
  CC_SAFE_RELEASE(preview_);
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// --- Lifecycle --------------------------------------------------------------------

void CameraMain::onEnter() {
  BaseLayout::onEnter();
  ScreenShape::setLandscape(true);
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  scheduleUpdate();
  if (preview_) preview_->setSleep(false);
  if (torchItem_) {
    bool torch = useBackCamera_ && controller_ && controller_->hasTorch();
    torchItem_->setVisible(torch);
  }
  // A fixed priority below zero is served before the listeners of the scene graph, so this one
  // sees touches even when a button takes them. Returning false leaves the touch unclaimed and
  // lets it travel on. Only the idle timer is reset here; updateIdle wakes the preview on its next
  // tick.
  touchListener_ = cocos2d::EventListenerTouchOneByOne::create();
  touchListener_->setSwallowTouches(false);
  touchListener_->onTouchBegan = [this](cocos2d::Touch*, cocos2d::Event*) {
    idleTimer_ = 0;
    return false;
  };
  getEventDispatcher()->addEventListenerWithFixedPriority(touchListener_, -136);
}

void CameraMain::onExit() {
  ScreenShape::setLandscape(false);
  if (preview_) preview_->setSleep(true);
  if (touchListener_) getEventDispatcher()->removeEventListener(touchListener_);
  touchListener_ = nullptr;
  unscheduleUpdate();
  // The bus stays: the settings and hub screens keep this screen off-scene
  // to come back to, and meanwhile the camera still answers the viewers'
  // edits and plays their talk-back. The destructor leaves it.
  BaseLayout::onExit();
}

void CameraMain::onBackKey() {
  // An open pop-up uses up the key; the question whether to exit comes only when there was none to
  // close.
  if (closeTopPopUp()) return;
  PopListView::showConfirmWithTexts(
      getLangString(kTextExit), "", nullptr,
      [](cocos2d::Ref*, PopListView::ButtonType) { cocos2d::Director::getInstance()->end(); },
      getLangString(kTextOk), [](cocos2d::Ref*, PopListView::ButtonType) {}, getLangString(kTextCancel));
}

// --- Parameters -------------------------------------------------------------------

int CameraMain::defaultCaptureIndex(const std::vector<std::string>& sizes) {
  // Takes the first entry that fits, not the largest. With "1920:1080", "1280:720", "640:480" the
  // first fails at 1080 and index 1 is returned for 720. An empty list, or one without a fitting
  // entry, gives -1, and the caller then leaves the resolution as it is.
  for (size_t i = 0; i < sizes.size(); ++i) {
    int height = 0;
    if (splitSize(sizes[i], &height) && height < 721) return static_cast<int>(i);
  }
  return -1;
}

// The values are 128, 384 and 1024 times 1024, the same scale as the listed bitrates that
// applyCameraParameters multiplies by 1024. Another level gives 0, which the caller takes as
// "leave the bitrate alone".
int CameraMain::bitrateOfLevel(int level) {
  switch (level) {
    case 0: return 0x20000;
    case 1: return 0x60000;
    case 2: return 0x100000;
    default: return 0;
  }
}

// Copies the stored parameters into the controller but neither starts nor stops capture; the
// callers do that around it. The camera side is settled first, because the torch rule and the
// names of the size, bitrate and frame rate keys further down depend on it.
void CameraMain::applyCameraParameters() {
  if (!controller_) return;
  CameraInfo camera = AccountData::getInstance()->getLocalCameraInfo();
  Json::Value p = stringToJson(camera.parameters);
  useBackCamera_ = param(p, "use_back_camera") == 1;
  controller_->setCameraName(useBackCamera_ ? kBackCamera : kFrontCamera);
  bool torchShown = controller_->hasTorch() && useBackCamera_ && param(p, "torch_mode") == 1;
  if (torchItem_) torchItem_->setVisible(torchShown);
  // Once the button is hidden the user can no longer put the light out, so it is done here.
  // Clearing torchOn_ as well makes the next toggleTorch switch the light on instead of off.
  if (!torchShown) {
    torchOn_ = false;
    if (torchItem_) torchItem_->setSelected(false);
    controller_->setTorch(false);
  }
  // Modes 1 and 4 detect motion only, 2 sound only and 3 both. Another value makes no detection
  // call here.
  switch (param(p, "alarm_mode")) {
    case 1:
    case 4:
      controller_->enableMotionDetection();
      controller_->disableSoundDetection();
      break;
    case 2:
      controller_->disableMotionDetection();
      controller_->enableSoundDetection();
      break;
    case 3:
      controller_->enableMotionDetection();
      controller_->enableSoundDetection();
      break;
    default:
      break;
  }
  // A member in the parameters wins over the record's own flag, which counts only if the
  // parameters have no is_live.
  bool live = has(p, "is_live") ? param(p, "is_live") == 1 : camera.is_live;
  hasAudio_ = param(p, "has_audio") == 1;
  if (liveItem_) liveItem_->setSelected(live);
  // Audio is switched here only for a live camera. For a stopped one the wish stays in hasAudio_,
  // and toggleLive applies it when the user goes live.
  if (live) hasAudio_ ? controller_->enableAudio() : controller_->disableAudio();
  controller_->setSoundSensitivity(param(p, "sound_sensitivity"));
  controller_->setMotionSensitivity(param(p, "motion_sensitivity"));
  // The keys are built per side: key("size") is "back_video_size" for the back camera and
  // "front_video_size" for the front one.
  const char* side = useBackCamera_ ? "back" : "front";
  auto key = [side](const char* what) { return std::string(side) + "_video_" + what; };
  // Automatic quality, also taken when the member is absent and reads as 0: the size comes from
  // the height limit, the frame rate is 10 and the bitrate follows video_level. The return below
  // keeps the per-side keys from overriding these.
  if (param(p, "video_bandwidth") == 0) {
    std::vector<std::string> sizes = sizeList(p, useBackCamera_ ? "backVideoSizes" : "frontVideoSizes");
    int index = defaultCaptureIndex(sizes);
    if (index >= 0) controller_->setResolution(sizes[static_cast<size_t>(index)], index);
    controller_->setFrameRate(10);
    int bitrate = bitrateOfLevel(param(p, "video_level"));
    if (bitrate > 0) controller_->setBitrate(bitrate);
    return;
  }
  std::string size = getText(p, key("size").c_str());
  if (has(p, key("size").c_str())) controller_->setResolution(size, param(p, key("index").c_str()));
  if (has(p, key("bitrate").c_str())) {
    // The stored number is an index into the choices for this size. One out of range falls back to
    // 0 for the back camera and 1 for the front; the second test is needed because the list may be
    // too short even for that, and then no bitrate is set. A listed 512 becomes 512 * 1024 =
    // 524288.
    std::vector<int> choices = getBitrateValues(size);
    int index = param(p, key("bitrate").c_str());
    if (index < 0 || index >= static_cast<int>(choices.size())) index = useBackCamera_ ? 0 : 1;
    if (index < static_cast<int>(choices.size())) controller_->setBitrate(choices[static_cast<size_t>(index)] * 1024);
  }
  // The stored value counts from zero: 0 sets a frame rate of 1, and 14 sets 15.
  if (has(p, key("framerate").c_str())) controller_->setFrameRate(param(p, key("framerate").c_str()) + 1);
}

// The viewers' P2P streams and the capture stop before a setting changes, and capture starts again
// only for a live camera. The hub's bitrate ratio is reset before the new bitrate is applied.
// Arming the report timer last delays the message to the server, and a further reload restarts the
// delay, so a quick series of changes ends in one report. Without a controller only the P2P
// streams are stopped.
void CameraMain::reloadCameraSettings() {
  const int id = cameraId();
  HubContral::withInstance([id](HubContral& hub) { hub.stopCameraP2P(id); });
  if (!controller_) return;
  controller_->stop();
  HubContral::withInstance([](HubContral& hub) { hub.resetBitrateRatio(); });
  applyCameraParameters();
  if (AccountData::getInstance()->getLocalCameraInfo().is_live) {
    controller_->start();
  } else {
    controller_->stop();
  }
  reportTimer_ = kReportDelaySeconds;
}

void CameraMain::stopCamera() {
  if (controller_) controller_->stop();
  const int id = cameraId();
  HubContral::withInstance([id](HubContral& hub) { hub.stopCameraP2P(id); });
}

// Moves the switch only. Capture is left to the caller, and updateStatus picks up the new state on
// its next run.
void CameraMain::setLiveState(bool live) {
  if (liveItem_) liveItem_->setSelected(live);
}

bool CameraMain::isLiveSelected() const { return liveItem_ && liveItem_->isSelected(); }

// --- Frames -----------------------------------------------------------------------

void CameraMain::onEvent(EventCustonServerFrame* frame) {
  switch (frame->getCmd()) {
    case FRAME_CMD_PLAYER_SOUND:
      onTalkBack(frame->getBody());
      break;
    case FRAME_CMD_CAMERA_EDIT:
      // This screen sends its own reports under the same command, so the type has to be checked: a
      // reply must not be applied as an edit.
      if (frame->getType() == FRAME_CMD_REQ) onCameraEdit(frame);
      break;
    case FRAME_CMD_NET_ERROR:
      // Off-scene, the screen on stage answers the link's errors: a second
      // answer from here would ask twice or log out twice.
      if (isRunning()) onNetError(frame->getBody());
      break;
    default:
      break;
  }
}

// Talk-back comes in two forms: one AAC frame with its ADTS header per body,
// or 16-bit PCM (this program's video screen sends that). A body that is one
// whole ADTS frame is AAC; anything else is PCM, cut into speaker-sized
// pieces as the siren is (a longer packet would not be played).
void CameraMain::onTalkBack(const std::string& body) {
  if (Alarm::isSirenSounding() || !controller_ || body.empty()) return;
  AudioController* audio = controller_->getAudioController();
  if (!audio) return;
  // The first byte is a marker: 1 comes before sound, another value ends the talk. A 1 with
  // nothing after it yields no packets and returns further down without touching the talk state.
  if (body[0] != 1) {
    audio->setTalkState(kTalkEnded);
    return;
  }
  std::string sound = body.substr(1);
  if (sound.size() > kMaxTalkBackBytes) {
    cocos2d::log("CameraMain: talk-back of %zu bytes dropped (limit %zu)", sound.size(), kMaxTalkBackBytes);
    return;
  }
  AdtsFrameInfo info;
  // The header's frame length must match everything after the marker, so PCM whose first bytes
  // happen to look like a header is still treated as PCM unless its length agrees too.
  const bool aac = AdtsHeader::read(reinterpret_cast<const uint8_t*>(sound.data()), sound.size(), &info) &&
                   info.frameLength == sound.size();
  std::vector<std::string> packets;
  if (aac) {
    packets.push_back(std::move(sound));
  } else {
    // Clearing the lowest bit turns 4097 bytes into 4096, which are then cut into two packets of
    // 2048. An odd byte would be half of a 16-bit sample.
    sound.resize(sound.size() & ~size_t{1});  // whole samples only
    packets = Alarm::pieces(sound);
  }
  if (packets.empty()) return;
  // A speaker that does not play (closed, stalled) must not let talk pile
  // up: what waits beyond the bound is dropped.
  if (audio->getPacketCount() + static_cast<int>(packets.size()) > kMaxQueuedTalkPackets) {
    ++talkDropped_;
    // Logs drops 1, 100, 200 and so on, so that a stalled speaker does not flood the log. The
    // bound above counts all packets of the body together, so a body is queued whole or dropped
    // whole.
    if (talkDropped_ == 1 || talkDropped_ % 100 == 0) {
      cocos2d::log("CameraMain: talk-back dropped, %d packets wait to be played (%u dropped)",
                   audio->getPacketCount(), talkDropped_);
    }
    return;
  }
  audio->setTalkState(kTalkPlaying);
  for (const std::string& packet : packets) audio->pushPacket(packet, aac);
}

// Stores a viewer's edit, applies it, forwards the same text to the server and answers the viewer.
// The record has to be updated before reloadCameraSettings, which takes its values from there and
// not from the frame.
void CameraMain::onCameraEdit(EventCustonServerFrame* frame) {
  Json::Value body = stringToJson(frame->getBody());
  // Only an edit of this PC's own camera applies here: another camera's
  // edit must not overwrite this record.
  int id = getInt(body, "cameraId");
  if (id < 1 || id != cameraId()) return;
  Json::Value record(Json::objectValue);
  // Only these members are taken over, so anything else in the body reaches neither the record nor
  // the server. The has test matters: reading an absent key with [] would store a null under it.
  for (const char* key : {"cameraId", "camera_handler_id", "name", "username", "password", "parameters", "addr_id",
                          "ip_address", "rtsp_port", "http_port"}) {
    if (has(body, key)) record[key] = body[key];
  }
  std::string text = jsonToString(record);
  AccountData::getInstance()->getCameraData()->updateCameraInfo(text);
  Json::Value p = stringToJson(AccountData::getInstance()->getLocalCameraInfo().parameters);
  if (param(p, "is_live") == 1) {
    setLiveState(true);
    reloadCameraSettings();
  } else {
    setLiveState(false);
    stopCamera();
  }
  GatewayLinkPort* link = GatewayLinkPort::get();
  link->sendFrame(FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ, text, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  Json::Value reply;
  reply["status"] = 1;
  link->sendFrame(FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, jsonToString(reply), GatewayFrame::kModePlain,
                  frame->getSender());
}

void CameraMain::onNetError(const std::string& text) {
  int code = getInt(stringToJson(text), "code");
  // Codes 4 to 7 end the session, but only from the callback of the message, so the user sees the
  // reason before the login page comes. Code 3 restarts the session, 1 and 2 ask for a reconnect,
  // and other codes are ignored.
  if (code >= 4 && code <= 7) {
    auto logout = [](cocos2d::Ref*) {
      AccountData::getInstance()->logout();
      GlobalMethod::getInstance()->goToLogin();
    };
    PopListView::showMessage(getLangString(kTextLoginError), "", logout);
  } else if (code == 3) {
    GlobalMethod::getInstance()->restartSession();
  } else if (code == 1 || code == 2) {
    GatewayLinkPort::get()->requestReconnect(true);
  }
}

// --- Tick ---------------------------------------------------------------------------

void CameraMain::update(float dt) {
  updateBars(dt);
  updateIdle(dt);
  stats_->setString("Fps: " + std::to_string(encodedFps()) +
                    "  Bitrate: " + std::to_string(encodedKbps()) + "Kb");
  // Polled on each tick, because the alarm, recording and camera states it shows are read afresh
  // and not announced to this screen.
  updateStatus();
  updateReport(dt);
  updateSecurityAlarm();
  updateAnnouncement(dt);
}

void CameraMain::updateBars(float dt) {
  barTimer_ -= dt;
  if (resumedFromBackground) {
    resumedFromBackground = false;
    if (!barsMoving_) showBars(false);
  }
  // The timer keeps falling while the bars are hidden, so the position is tested as well: a hidden
  // top bar sits at y equal to the screen height, and without the test a new slide would start as
  // soon as the last one ended.
  if (barTimer_ < 0 && !barsMoving_ && topBar_ && topBar_->getPositionY() < getContentSize().height) showBars(false);
}

void CameraMain::updateIdle(float dt) {
  if (!preview_) return;
  // After kIdleSeconds without a touch the preview sleeps and drawing drops from 60 to 4 frames a
  // second. A touch sets the timer to 0, so the next tick reaches the second branch, which undoes
  // both. Ticks are then about 0.25 seconds apart, which is why the timers here add up dt and do
  // not count ticks.
  if (idleTimer_ > kIdleSeconds && !preview_->isAsleep()) {
    preview_->setSleep(true);
    cocos2d::Director::getInstance()->setAnimationInterval(0.25f);
    return;
  }
  idleTimer_ += dt;
  if (idleTimer_ <= kIdleSeconds && preview_->isAsleep()) {
    preview_->setSleep(false);
    cocos2d::Director::getInstance()->setAnimationInterval(1.0f / 60);
  }
}

void CameraMain::updateReport(float dt) {
  // The timer has three states: positive counts down, negative means send now, and 0 means nothing
  // is due. The countdown therefore jumps to -1 even when it lands on exactly 0, as the report
  // would otherwise be lost.
  if (reportTimer_ < 0) {
    reportTimer_ = 0;
    Json::Value body;
    body["cameraId"] = cameraId();
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ, jsonToString(body),
                                      GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  } else if (reportTimer_ > 0) {
    reportTimer_ -= dt;
    // Passing zero schedules the report for the next tick.
    if (reportTimer_ <= 0) reportTimer_ = -1;
  }
}

void CameraMain::updateSecurityAlarm() {
  AccountData* session = AccountData::getInstance();
  // The order of the tests matters: the hook is not asked while an alarm is already marked as
  // shown, so nothing it hands out is thrown away here.
  if (session->isAlarmShown() || !hooks().takeSecurityAlarm || !hooks().takeSecurityAlarm()) return;
  session->setAlarmShown(true);
  Alarm::show();
}

void CameraMain::updateAnnouncement(float dt) {
  // Announces this camera on the local network, with its id as the serial number. The timer
  // restarts from 0 after each broadcast, and since only update drives it, no announcement goes
  // out while the screen is off-scene.
  announceTimer_ += dt;
  if (announceTimer_ <= kAnnounceSeconds) return;
  announceTimer_ = 0;
  Json::Value body;
  body["name"] = kLanName;
  body["serial_number"] = std::to_string(cameraId());
  body["publickey"] = "";
  body["association"] = true;
  GatewayLinkPort::get()->broadcastLanMessage(kLanCommand, kLanType, GatewayFrame::kModePlain, jsonToString(body));
}

std::string CameraMain::statusText() const { return statusLabel_ ? statusLabel_->getString() : ""; }

bool CameraMain::showsNoCamera() const { return noCamera_ && noCamera_->isVisible(); }

void CameraMain::updateStatus() {
  if (!statusLabel_ || !liveItem_) return;
  CameraInfo camera = AccountData::getInstance()->getLocalCameraInfo();
  bool live = liveItem_->isSelected();
  const bool noCamera = controller_ && !controller_->hasCamera();
  noCamera_->setVisible(noCamera);
  if (live && noCamera) {
    // No live state to show: nothing is captured, streamed or recorded.
    statusLabel_->setString(getLangString(kTextNoCamera));
    statusLabel_->setTextColor(cocos2d::Color4B::WHITE);
    recIcon_->setColor(cocos2d::Color3B::WHITE);
  } else if (live) {
    // After a sign-out the controller is gone while this screen still shows.
    bool recording = false;
    HubContral::withInstance([&](HubContral& hub) { recording = hub.isCameraRecording(camera.id); });
    bool motion = camera.motion_detect && CameraAlarmState::getInstance()->isMotionAlarm();
    bool sound = camera.sound_detect && CameraAlarmState::getInstance()->isSoundAlarm();
    // Motion comes before sound, sound before recording, and idle is what remains; the first three
    // are shown in red. An alarm counts only if the record has that kind of detection switched on.
    int text = motion ? kTextMotion : sound ? kTextSound : recording ? kTextRec : kTextIdle;
    cocos2d::Color3B colour = (motion || sound || recording) ? kRed : cocos2d::Color3B::WHITE;
    statusLabel_->setString(getLangString(text));
    statusLabel_->setTextColor(cocos2d::Color4B(colour.r, colour.g, colour.b, 255));
    recIcon_->setColor(colour);
  }
  // The stopped text is written only on a change of state; afterwards it stays, because the
  // branches above write nothing while the switch is off.
  if (live != liveShown_) {
    liveShown_ = live;
    timeText_->setVisible(live);
    if (!live) {
      statusLabel_->setString(getLangString(kTextStopped));
      statusLabel_->setTextColor(cocos2d::Color4B::WHITE);
      recIcon_->setColor(cocos2d::Color3B::WHITE);
    }
  }
}

// --- Controls ------------------------------------------------------------------------

void CameraMain::touchedControl() { barTimer_ = kBarSeconds; }

// Slides both bars at once, to just beyond the window's edges or back. They take the same time, so
// the end of the bottom bar's sequence can clear barsMoving_ for both; until then further calls
// are dropped. The hidden state needs a timer below zero, since the tap handler reads its sign.
void CameraMain::showBars(bool shown) {
  if (!topBar_ || barsMoving_) return;
  barTimer_ = shown ? kBarSeconds : 0;
  if (!shown) barTimer_ = -0.001f;
  const float height = getContentSize().height;
  barsMoving_ = true;
  auto done = cocos2d::CallFunc::create([this] { barsMoving_ = false; });
  topBar_->runAction(cocos2d::MoveTo::create(kBarSlideSeconds, Vec2(0, shown ? height - kBarHeight : height)));
  bottomBar_->runAction(cocos2d::Sequence::create(
      cocos2d::MoveTo::create(kBarSlideSeconds, Vec2(0, shown ? 0 : -kBarHeight)), done, nullptr));
}

void CameraMain::toggleCamera() {
  useBackCamera_ = !useBackCamera_;
  // The choice is stored before the reload, because applyCameraParameters sets useBackCamera_ from
  // the record and would otherwise bring back the former side.
  AccountData::getInstance()->getCameraData()->setUseBackCamera(useBackCamera_);
  if (controller_) controller_->setCameraName(useBackCamera_ ? kBackCamera : kFrontCamera);
  reloadCameraSettings();
  // The back camera is upright at orientations 2 and 4, the front one at 1 and 4. At orientation
  // 1, switching from front to back therefore turns the preview from 0 to 180 degrees.
  bool upright = useBackCamera_ ? (orientation_ == 2 || orientation_ == 4) : (orientation_ == 1 || orientation_ == 4);
  if (preview_) preview_->setRotation(upright ? 0 : 180);
}

void CameraMain::toggleTorch() {
  torchOn_ = !torchOn_;
  torchItem_->setSelected(torchOn_);
  if (!controller_) return;
  controller_->setTorch(false);
  torchOn_ ? controller_->torchOn() : controller_->torchOff();
}

void CameraMain::toggleLive() {
  CameraData* record = AccountData::getInstance()->getCameraData();
  // The switch itself holds the state: selected means live, so this branch turns the camera off.
  // It stops capture before the P2P streams that are fed from it, then updates the record.
  if (liveItem_->isSelected()) {
    liveItem_->setSelected(false);
    if (controller_) controller_->stop();
    const int id = cameraId();
    HubContral::withInstance([id](HubContral& hub) { hub.stopCameraP2P(id); });
    record->setIsLive(false);
    return;
  }
  liveItem_->setSelected(true);
  if (controller_) {
    controller_->start();
    // Uses the audio wish last read by applyCameraParameters, which makes no audio call while the
    // camera is stopped.
    hasAudio_ ? controller_->enableAudio() : controller_->disableAudio();
  }
  reportTimer_ = kReportDelaySeconds;
  record->setIsLive(true);
}

void CameraMain::openAbove(bool settings) {
  auto& hook = settings ? hooks().cameraSettings : hooks().hubHome;
  if (!hook) return;
  // Built while this screen still shows: the window is portrait first, as
  // the next screen is laid out for it; nothing opened turns it back.
  ScreenShape::setLandscape(false);
  cocos2d::ui::Layout* screen = hook(portraitSize_, this);
  if (!screen) {
    // Nothing was opened and this screen stays on stage, so the window gets its landscape shape
    // back.
    ScreenShape::setLandscape(true);
    return;
  }
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(screen);
  // The old scene is released here, so this screen lives on only if the opened one retains the
  // pointer it was given. If it does not, the destructor runs and takes the hub and the capture
  // controller with it.
  cocos2d::Director::getInstance()->replaceScene(scene);
}
