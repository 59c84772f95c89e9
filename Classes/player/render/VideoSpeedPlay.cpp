/*
 * Draws recorded pictures that a SpeedPlayDecoder produces on its own thread. resumePlayback and
 * pausePlayback set paused_ for the drawing side and pass the same wish to the decoder; the
 * pictures cross between the threads through pictures_. start has to come before resumePlayback
 * for anything to be decoded.
 */
#include "player/render/VideoSpeedPlay.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {

constexpr float kLabelFontSize = 32;
constexpr int kSpeedLabelZ = 100;

}  // namespace

VideoSpeedPlay* VideoSpeedPlay::create(const CameraInfo& camera) {
  auto* player = new (std::nothrow) VideoSpeedPlay();
  if (!player) return nullptr;
  player->camera_ = camera;
  if (!player->init()) {
    delete player;
    return nullptr;
  }
  player->autorelease();
  return player;
}

VideoSpeedPlay::~VideoSpeedPlay() { decoder_.stop(); }

bool VideoSpeedPlay::init() {
  if (!ui::Layout::init()) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  auto* label = ui::Text::create("", uiFontName, kLabelFontSize);
  label->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
  addChild(label, kSpeedLabelZ, kLabelTag);
  // Stays hidden: the live player's background shows until a picture.
  auto* placeholder = Sprite::create("video-play-bg-icon.png");
  // Null when the image cannot be loaded; the player works without it, which is why onEnter looks
  // the child up before moving it.
  if (placeholder) {
    placeholder->setVisible(false);
    addChild(placeholder, -1, kPlaceholderTag);
  }
  scheduleUpdate();
  return true;
}

void VideoSpeedPlay::onEnter() {
  ui::Layout::onEnter();
  const Vec2 centre(getContentSize().width / 2, getContentSize().height / 2);
  if (Node* label = getChildByTag(kLabelTag)) label->setPosition(centre);
  if (Node* placeholder = getChildByTag(kPlaceholderTag)) placeholder->setPosition(centre);
}

// A screen that takes the player away must not leave its thread decoding.
void VideoSpeedPlay::onExit() {
  // Entering the scene again does not undo this: the thread is gone, so playing on takes a new
  // start and then resumePlayback.
  paused_ = true;
  decoder_.stop();
  ui::Layout::onExit();
}

bool VideoSpeedPlay::start(std::shared_ptr<FrameQueue> frames) { return decoder_.start(std::move(frames), pictures_); }

void VideoSpeedPlay::resumePlayback() {
  paused_ = false;
  decoder_.resume();
}

void VideoSpeedPlay::pausePlayback() {
  paused_ = true;
  decoder_.pause();
}

void VideoSpeedPlay::update(float) {
  // The pause is checked here and not in renderFrame, so a direct call to renderFrame draws even
  // while paused.
  if (!paused_) renderFrame();
}

void VideoSpeedPlay::renderFrame() {
  FramePtr picture = pictures_->take();
  // With nothing new, the picture already on screen stays as it is.
  if (!picture || !renderer_.draw(picture.get())) return;
  ++shown_;
  if (Sprite* sprite = renderer_.sprite()) sprite->setVisible(true);
  removeChildByTag(kLabelTag);
  if (firstPictureShown_) return;
  // Set before the call, so a callback that leads back into renderFrame is not run a second time.
  firstPictureShown_ = true;
  if (firstPicture_) firstPicture_();
}
