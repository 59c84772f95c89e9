/*
 * Shows a pushed stream in a cocos2d widget. startPush gives playback_ a picture holder to fill,
 * and each update tick takes the newest picture from it and passes it to draw, which renders it
 * and then runs the callbacks. stopped_ switches update from drawing to clearing the label.
 */
#include "player/render/VideoPlayer2.h"

#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr int kConnectingTextId = 300;  // "Connecting..."
constexpr float kConnectingFontSize = 32;
constexpr int kLabelZ = 100;

}  // namespace

// Follows the cocos2d pattern: the player comes back autoreleased, so the caller must add it to a
// parent or retain it. Null when allocation or init fails.
VideoPlayer2* VideoPlayer2::create(const CameraInfo& camera) {
  auto* player = new (std::nothrow) VideoPlayer2();
  if (!player) return nullptr;
  player->camera_ = camera;
  if (!player->init()) {
    delete player;
    return nullptr;
  }
  player->autorelease();
  return player;
}

VideoPlayer2::~VideoPlayer2() {
  playback_.stop();
  audio_.stop();
}

bool VideoPlayer2::init() {
  if (!ui::Layout::init()) return false;
  setBackGroundColorType(BackGroundColorType::SOLID);
  setBackGroundColor(Color3B::BLACK);
  setClippingEnabled(true);
  setAnchorPoint(Vec2(0.5f, 0.5f));
  auto* label = ui::Text::create(getLangString(kConnectingTextId), uiFontName, kConnectingFontSize);
  label->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
  addChild(label, kLabelZ, kConnectingLabelTag);
  scheduleUpdate();
  return true;
}

void VideoPlayer2::onEnter() {
  ui::Layout::onEnter();
  if (Node* label = getChildByTag(kConnectingLabelTag)) {
    // init centred the label on the size the widget had then; a size set since create needs the
    // position worked out again.
    label->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
  }
}

// The screen going away must not leave threads behind that still decode
// for it: stop joins them here rather than some seconds later.
void VideoPlayer2::onExit() {
  stop();
  ui::Layout::onExit();
}

bool VideoPlayer2::startAudio(const PushAudioInfo& info, std::unique_ptr<AudioOutput> output) {
  // Carries the listener's choice across the start, whatever state start leaves the switch in.
  bool on = audio_.soundOn();
  if (!audio_.start(info, std::move(output))) return false;
  audio_.setSoundOn(on);
  return true;
}

bool VideoPlayer2::startPush(const PushStreamInfo& info, std::shared_ptr<FrameQueue> frames, bool live) {
  // A new holder for each push, so a picture left over from the previous one cannot be drawn as
  // part of this one.
  pictures_ = std::make_shared<NewestPicture>();
  playback_.setAudio(&audio_);
  stopped_ = !playback_.start(info, std::move(frames), pictures_, live);
  labelRemoved_ = false;
  lastPictureTime_ = -1;
  return !stopped_;
}

// The reader that feeds the sound goes first.
void VideoPlayer2::stop() {
  stopped_ = true;
  playback_.stop();
  audio_.stop();
}

void VideoPlayer2::abortPlay() {
  removeConnectingLabel();
  stop();
}

void VideoPlayer2::setRotated(bool rotated) { renderer_.setRotated(rotated); }

void VideoPlayer2::removeConnectingLabel() {
  // update comes here on every tick while stopped, so the flag saves a child search each time.
  if (labelRemoved_) return;
  labelRemoved_ = true;
  removeChildByTag(kConnectingLabelTag);
}

void VideoPlayer2::update(float) {
  if (stopped_) {
    removeConnectingLabel();
    return;
  }
  // Null until the first startPush; an idle player keeps its label and draws nothing.
  if (!pictures_) return;
  FramePtr picture = pictures_->take();
  if (picture) draw(picture.get());
}

void VideoPlayer2::draw(AVFrame* frame) {
  // A picture the renderer refuses is not counted, leaves the label up and reaches no callback.
  if (!renderer_.draw(frame)) return;
  ++shown_;
  lastPictureTime_ = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  if (!firstPictureShown_) {
    firstPictureShown_ = true;
    removeConnectingLabel();
    // The frame belongs to the FramePtr in update and is freed after the tick, so a callback that
    // needs it longer must take its own reference or copy.
    if (firstPicture_) firstPicture_(frame);
  }
  if (picture_) picture_(frame);
}
