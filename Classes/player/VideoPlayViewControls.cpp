// VideoPlayView, the camera controls: sound, two-way talk, the record
// button, the settings and events screens, zoom and pan of the picture,
// and pan and tilt by swiping. One class spread over VideoPlayView*.cpp by concern (see
// VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/ServerChangeMgr.h"
#include "player/VideoPlayViewShared.h"
#include "player/live/WaveMicrophone.h"
#include "player/recorded/RetainedRef.h"
#include "player/render/VideoPlayer2.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/ScreenShape.h"
#include "ui/widgets/TopBar.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

// A second tap this soon after the first makes a double tap; quicker is a
// bounce, later starts a new pair.
constexpr float kDoubleTapMin = 0.05f;
constexpr float kDoubleTapMax = 0.2f;
constexpr float kDoubleTapZoom = 2.f;
// A pinch acts once the fingers' distance has changed by more than this.
constexpr float kPinchStep = 2.f;
// Fingers this close give no usable ratio.
constexpr float kPinchMinDistance = 1.f;
constexpr float kTalkMicScale = 1.3f;
constexpr float kTalkBlinkSeconds = 1.f;
constexpr int kTalkBlinks = 2;
constexpr int kTalkBlinkTag = 7;
constexpr uint8_t kTalkBlinkDim = 60;
const char* const kPtzHintImage = "Forward-and-Left-Arrow.png";
constexpr float kPtzHintTurns[] = {-45.f, 45.f, 225.f, -225.f};
// Each arrow stands this far out from the picture's centre and moves this
// far along its way and back, each way in this time.
constexpr float kPtzHintReach = 90.f;
constexpr float kPtzHintMove = 25.f;
constexpr float kPtzHintStepSeconds = 0.35f;
constexpr int kTextSaveVideo = 380;  // "Start to save the playing video to your device's album."
// The record button stands in the top bar this far right of the time panel.
constexpr float kRecordButtonGap = 24.f;
constexpr float kRecordButtonSize = 56.f;
// Not in the text table: the camera's sound is off, so talk cannot start.
const char* const kTextTalkNeedsAudio = "Please turn on this camera's audio before 2-way voice!";

VideoPlayView::MicrophoneFactory& microphoneFactory() {
  static VideoPlayView::MicrophoneFactory factory;
  return factory;
}

}  // namespace

void VideoPlayView::setMicrophoneFactory(MicrophoneFactory factory) { microphoneFactory() = std::move(factory); }

void VideoPlayView::toggleSound() {
  soundOn_ = !soundOn_;
  soundButton_->loadTextureNormal(soundOn_ ? "video-sound-red-icon.png" : "video-sound-icon.png");
  if (videoPlayer_) videoPlayer_->setSoundOn(soundOn_);
}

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

// Moves are read in the screen's own space, the picture's.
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

void VideoPlayView::showPtzHint() {
  if (callMode_ || !videoFrame_) return;
  removeChildByName(kPtzHintName);
  unschedule("removeMoveCamera");
  ui::Layout* hint = ui::Layout::create();
  if (!hint) return;
  hint->setName(kPtzHintName);
  const Size area = videoFrame_->getContentSize();
  hint->setContentSize(area);
  hint->setAnchorPoint(Vec2(0.5f, 0.5f));
  hint->setPosition(videoFrame_->getPosition());
  // The image points forward and to the left; turned, the four point left,
  // forward, back and right.
  for (float turn : kPtzHintTurns) {
    ui::ImageView* arrow = ui::ImageView::create(kPtzHintImage);
    if (!arrow) continue;
    arrow->setRotation(turn);
    const float compass = (315.f + turn) * static_cast<float>(M_PI) / 180.f;
    const Vec2 way(std::sin(compass), std::cos(compass));
    arrow->setPosition(Vec2(area.width / 2, area.height / 2) + way * kPtzHintReach);
    auto* out = MoveBy::create(kPtzHintStepSeconds, way * kPtzHintMove);
    arrow->runAction(RepeatForever::create(Sequence::create(out, out->reverse(), nullptr)));
    hint->addChild(arrow);
  }
  addChild(hint, kZStatus);
  scheduleOnce([this](float) { removeChildByName(kPtzHintName); }, kPtzHintSeconds, "removeMoveCamera");
}

void VideoPlayView::buildRecordButton() {
  recordButton_ = ui::Button::create("record_start_bt.png");
  recordButton_->setName("record");
  recordButton_->addClickEventListener([this](Ref*) { onRecordButton(); });
  topBar->addChild(recordButton_);
}

void VideoPlayView::placeRecordButton() {
  const Size bar = topBar->getContentSize();
  const float width = recordButton_->getContentSize().width;
  recordButton_->setScale(width > kRecordButtonSize ? kRecordButtonSize / width : 1.f);
  recordButton_->setPosition(
      Vec2(bar.width / 2 + kTitlePanelWidth / 2 + kRecordButtonGap + kRecordButtonSize / 2, bar.height / 2));
}

// The question belongs to the scene and may outlive the screen: the answer
// acts only while the screen is still shown. A second tap while saving
// ends the file without asking.
void VideoPlayView::onRecordButton() {
  if (recorder_) {
    endSaving();
    return;
  }
  if (timelapseMode_) {
    PopListView::showMessage(ExtraTexts::get(ExtraTexts::kTimelapseNotSaved), "", nullptr);
    return;
  }
  RetainedRef<VideoPlayView> self(this);
  PopListView::showConfirm(getLangString(kTextSaveVideo), "", nullptr,
                           [self](Ref*, PopListView::ButtonType) {
                             if (self->isRunning()) self->startSaving();
                           },
                           nullptr);
}
