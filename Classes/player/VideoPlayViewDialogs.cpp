// VideoPlayView, what the screen asks of the camera and the user: the
// on/off switch and its "turn on now?" question, the firmware offer and
// the SD card query. One class spread over VideoPlayView*.cpp by concern
// (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "player/VideoPlayViewShared.h"
#include "player/recorded/RetainedRef.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/ScreenShape.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

constexpr int kTextNoServer = 611;          // "Cannot connect to server. Please try again Later!"
constexpr int kTextCameraOffline = 379;     // "The camera is offline currently."
constexpr int kTextTurnOn = 377;            // "The camera is off, do you want to turn on now?"
constexpr int kTextCurrentFirmware = 366;   // "Current Firmware: "
constexpr int kTextLatestFirmware = 367;    // "Latest Firmware: "
constexpr int kTextUpdateNow = 369;         // "Update Now"
constexpr int kTextCancel = 5;              // "Cancel"
// Device commands (88) to the camera.
constexpr int kDeviceFirmwareUpdate = 2;
constexpr int kDeviceSdRecordings = 10;
// The camera's newer firmware is offered here when its second number is
// newer (the home screen offers a newer first number).
constexpr int kFirmwareOfferLevel = 2;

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

// A camera's parameters are a JSON text inside its record: one line.
std::string parametersText(const Json::Value& params) {
  std::string text = jsonToString(params);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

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
  // The update takes the camera away for minutes: the user may decline it
  // and go on watching.
  PopListView::showConfirmWithTexts(
      message, "", nullptr, [camera, size](Ref*, PopListView::ButtonType) { openFirmwareUpdate(camera, size); },
      getLangString(kTextUpdateNow), nullptr, getLangString(kTextCancel));
}

void VideoPlayView::onFirmwareUpdateConfirmed() { openFirmwareUpdate(camera_, screenSize_); }

// The question belongs to the scene and may outlive the screen (the siren
// screen replaces it while the question is open): the answer keeps the
// screen alive and acts only while it is still shown.
void VideoPlayView::askToSwitchOn() {
  RetainedRef<VideoPlayView> self(this);
  PopListView::showConfirm(
      getLangString(kTextTurnOn), "", nullptr,
      [self](Ref*, PopListView::ButtonType) {
        if (!self->isRunning()) return;
        VideoPlayView* view = self.get();
        view->scheduleOnce([view](float) { view->onLiveSwitch(); }, 0.1f, "videoOnOffButtonCallback");
      },
      [self](Ref*, PopListView::ButtonType) {
        if (self->isRunning()) self->setStatusText(getLangString(kTextConnectTimeout));
      });
}

// A camera switched off hears nothing: talk ends before the switch flips.
void VideoPlayView::onLiveSwitch() {
  stopTalk();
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
  awaited_.waitFor(FRAME_CMD_CAMERA_EDIT, nullptr, camera_.addr_id);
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
  // Switched on while recordings play: they go on, live waits for the
  // user's way back to it.
  if (isLive_ && liveMode_ && !historyRequested_ && !timelapseMode_ && !streaming_) {
    startPlay(true);
  } else if (!isLive_) {
    stopRelayPlay();
    stopDirectPlay();
    hideWaiting();
    setStatusText(getLangString(kTextCameraOffline));
  }
}

// The record as changed elsewhere (a rename, new settings) is the one the
// switch sends back later: keeping only its parameters would write the old
// name and settings over the change.
void VideoPlayView::onCameraChanged(EventCustonServerFrame* frame) {
  Json::Value body = stringToJson(frame->getBody());
  if (!body.isObject() || jsonfields::getInt(body, "id") != camera_.id) return;
  camera_.json = jsonToString(body);
  std::string name = jsonfields::getText(body, "name");
  if (!name.empty() && name != camera_.name) {
    camera_.name = name;
    layoutTitle();
  }
  std::string parameters = jsonfields::getText(body, "parameters");
  if (!parameters.empty()) applyParameters(parameters);
}

void VideoPlayView::applyParameters(const std::string& parameters) {
  camera_.parameters = parameters;
  readParameters();
  if (liveSwitch_ && !switchPending_) liveSwitch_->setSelected(isLive_);
}
