/*
 * Shows camera pictures by passing the newest frame from a one-frame mailbox to a sprite.
 * setFrame() fills the mailbox under the frame lock; the scheduled refresh() empties it, builds a
 * texture outside the lock and rescales the sprite. The schedule runs between onEnter() and
 * onExit(), so off screen a stored frame waits or is replaced. Going to sleep discards the waiting
 * frame and brings the placeholder back.
 */
#include "devicehost/capture/CameraPlayer.h"

#include <algorithm>

namespace {
constexpr const char* kRefreshKey = "CameraPlayer::refresh";
}

CameraPlayer* CameraPlayer::create() {
  auto* player = new (std::nothrow) CameraPlayer();
  if (player && player->init()) {
    player->autorelease();
    return player;
  }
  delete player;
  return nullptr;
}

bool CameraPlayer::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  sprite_ = cocos2d::Sprite::create(kPlaceholder);
  if (!sprite_) return false;
  addChild(sprite_);
  cocos2d::Size win = cocos2d::Director::getInstance()->getWinSize();
  // Width and height are swapped on purpose of the layout's shape: a 720x1280 window gives a
  // 1280x720 widget.
  setContentSize(cocos2d::Size(win.height, win.width));
  return true;
}

void CameraPlayer::setContentSize(const cocos2d::Size& size) {
  cocos2d::ui::Layout::setContentSize(size);
  // The base class can set a size during its own init, before the sprite exists.
  if (sprite_) coverContent();
}

void CameraPlayer::coverContent() {
  cocos2d::Size picture = sprite_->getContentSize();
  cocos2d::Size size = getContentSize();
  if (picture.width > 0 && picture.height > 0) {
    // The larger ratio fills the widget without gaps and lets the rest overhang: 640x480 in
    // 1280x720 gives max(2, 1.5) = 2, so 1280x960 is drawn.
    sprite_->setScale(std::max(size.width / picture.width, size.height / picture.height));
  }
  sprite_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
}

void CameraPlayer::onEnter() {
  cocos2d::ui::Layout::onEnter();
  schedule([this](float dt) { refresh(dt); }, kRefreshSeconds, kRefreshKey);
}

void CameraPlayer::onExit() {
  unschedule(kRefreshKey);
  cocos2d::ui::Layout::onExit();
}

void CameraPlayer::setFrame(const std::string& rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return;
  std::lock_guard<std::mutex> guard(frameMutex_);
  if (!frame_.empty()) ++skipped_;
  frame_ = rgba;
  frameWidth_ = width;
  frameHeight_ = height;
}

int CameraPlayer::skippedFrames() {
  std::lock_guard<std::mutex> guard(frameMutex_);
  return skipped_;
}

void CameraPlayer::setSleep(bool asleep) {
  // The exchange makes a repeated call with the same value a no-op.
  if (asleep_.exchange(asleep) == asleep) return;
  if (!asleep) return;
  {
    std::lock_guard<std::mutex> guard(frameMutex_);
    frame_.clear();
  }
  sprite_->setTexture(kPlaceholder);
  coverContent();
}

void CameraPlayer::refresh(float) {
  if (asleep_) return;
  std::string rgba;
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> guard(frameMutex_);
    if (frame_.empty()) return;
    // The swap takes the bytes without copying and leaves the mailbox empty, so setFrame() waits
    // only briefly and the same frame is not shown twice.
    rgba.swap(frame_);
    w = frameWidth_;
    h = frameHeight_;
  }
  auto* image = new (std::nothrow) cocos2d::Image();
  auto* texture = new (std::nothrow) cocos2d::Texture2D();
  bool ok = image && texture &&
            image->initWithRawData(reinterpret_cast<const unsigned char*>(rgba.data()),
                                   static_cast<ssize_t>(rgba.size()), w, h, 8) &&
            texture->initWithImage(image);
  if (ok) {
    sprite_->setTexture(texture);
    sprite_->setTextureRect(cocos2d::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)));
    sprite_->setContentSize(cocos2d::Size(static_cast<float>(w), static_cast<float>(h)));
    coverContent();
    ++shown_;
  }
  // Drops the references made by new; the sprite retains the texture it was given.
  if (image) image->release();
  if (texture) texture->release();
}
