/*
 * Shows a camera's decoded video inside a cocos2d layout, fitted and centred over black.
 * startPush() hands playback_ a fresh NewestPicture; update() takes what is there and draw()
 * uploads it to texture_, which sprite_ displays. Sizes and pixel formats may change between
 * pictures, so texture, sprite and scaler are rebuilt only when they no longer match. A connecting
 * label stays until the first picture is drawn or playback has stopped.
 */
#include "player/VideoPlayer2.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"

using namespace cocos2d;

namespace {

constexpr int kConnectingTextId = 300;  // "Connecting..."
constexpr float kConnectingFontSize = 32;
constexpr int kLabelZ = 100;

}  // namespace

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

// Stops in the same order as stop(), since create() deletes a player whose init() failed and
// onExit() has not run for it. texture_ holds the reference from its own new; sws_freeContext
// accepts null.
VideoPlayer2::~VideoPlayer2() {
  playback_.stop();
  audio_.stop();
  if (texture_) texture_->release();
  sws_freeContext(sws_);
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
  // Read before start and written back after, so the sound switch stays as it was whatever start()
  // does to it.
  bool on = audio_.soundOn();
  if (!audio_.start(info, std::move(output))) return false;
  audio_.setSoundOn(on);
  return true;
}

bool VideoPlayer2::startPush(const PushStreamInfo& info, std::shared_ptr<FrameQueue> frames, bool live) {
  // A new holder for each start, so a picture left from an earlier run cannot show up in this one.
  pictures_ = std::make_shared<NewestPicture>();
  playback_.setAudio(&audio_);
  // A failed start counts as stopped, which makes the next update() take the label away.
  stopped_ = !playback_.start(info, std::move(frames), pictures_, live);
  labelRemoved_ = false;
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

void VideoPlayer2::setRotated(bool rotated) {
  // Kept even without a sprite: prepareTexture() applies it to the one it creates. A half turn
  // about the centre leaves the fitted scale valid.
  rotated_ = rotated;
  if (sprite_) sprite_->setRotation(rotated ? 180.f : 0.f);
}

void VideoPlayer2::removeConnectingLabel() {
  // update() comes here on every tick while stopped; the flag spares the search for a child
  // already gone.
  if (labelRemoved_) return;
  labelRemoved_ = true;
  removeChildByTag(kConnectingLabelTag);
}

void VideoPlayer2::update(float) {
  if (stopped_) {
    removeConnectingLabel();
    return;
  }
  if (!pictures_) return;
  FramePtr picture = pictures_->take();
  if (picture) draw(picture.get());
}

// The smaller ratio keeps the whole picture visible: 1920x1080 in 960x640 gives min(0.5, 0.59) =
// 0.5, so 960x540 with 50 units of background above and below. An empty picture gives 1 rather
// than a division by zero.
float VideoPlayer2::fitScale(const Size& picture, const Size& area) {
  if (picture.width <= 0 || picture.height <= 0) return 1.f;
  return std::min(area.width / picture.width, area.height / picture.height);
}

// Decoders hand out planar 4:2:0 in both ranges (yuvj420p is only a range
// mark) and the two semi-planar orders; anything else is converted.
AVFrame* VideoPlayer2::toPlanar(AVFrame* frame) {
  // Hands back the same context while size and format hold, otherwise frees it and makes a new
  // one, so the result must replace sws_.
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                              frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                              nullptr);
  if (!sws_) return nullptr;
  if (!converted_ || converted_->width != frame->width || converted_->height != frame->height) {
    converted_.reset(av_frame_alloc());
    converted_->width = frame->width;
    converted_->height = frame->height;
    converted_->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(converted_.get(), 0) < 0) {
      // Without buffers the frame must not stay, or its matching size would pass the check above
      // next time.
      converted_.reset();
      return nullptr;
    }
  }
  sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, converted_->data, converted_->linesize);
  return converted_.get();
}

void VideoPlayer2::prepareTexture(int width, int height, Texture2D::PixelFormat format) {
  if (texture_ && texture_->getPixelsWide() == width && texture_->getPixelsHigh() == height &&
      texture_->getPixelFormat() == format) {
    return;
  }
  auto* texture = new (std::nothrow) Texture2D();
  if (!texture || !texture->initForYUV(width, height, format)) {
    delete texture;
    return;
  }
  if (texture_) texture_->release();
  texture_ = texture;
  // addChild() retains the sprite, so leaving the parent drops the old one along with its
  // reference to the old texture. Z order 0 keeps the new one below the label.
  if (sprite_) sprite_->removeFromParent();
  sprite_ = Sprite::createWithTexture(texture_);
  sprite_->setAnchorPoint(Vec2(0.5f, 0.5f));
  sprite_->setRotation(rotated_ ? 180.f : 0.f);
  addChild(sprite_, 0);
}

Texture2D::YUVColour VideoPlayer2::yuvColourOf(const AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const bool full = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                    format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
  if (full) return Texture2D::YUVColour::BT601Full;
  if (frame->colorspace == AVCOL_SPC_BT709) return Texture2D::YUVColour::BT709Limited;
  return Texture2D::YUVColour::BT601Limited;
}

bool VideoPlayer2::upload(AVFrame* frame) {
  // The texture wants even sizes: an odd last column or row is left out.
  const int width = frame->width & ~1;
  const int height = frame->height & ~1;
  // A side of one pixel rounds down to 0 and leaves nothing to upload.
  if (width <= 0 || height <= 0) return false;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  Texture2D::YUVColour colour = yuvColourOf(frame);
  if (format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_NV21) {
    prepareTexture(width, height,
                   format == AV_PIX_FMT_NV12 ? Texture2D::PixelFormat::NV12 : Texture2D::PixelFormat::NV21);
    if (texture_) texture_->setYUVColour(colour);
    return texture_ && texture_->updateNV(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1]);
  }
  if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) {
    // The scaler writes limited range (its default for yuv420p) and keeps
    // the matrix.
    colour = frame->colorspace == AVCOL_SPC_BT709 ? Texture2D::YUVColour::BT709Limited
                                                  : Texture2D::YUVColour::BT601Limited;
    // Only this local pointer moves to converted_: draw() still passes the decoder's own frame to
    // the callbacks.
    frame = toPlanar(frame);
    if (!frame) return false;
  }
  prepareTexture(width, height, Texture2D::PixelFormat::I420);
  if (texture_) texture_->setYUVColour(colour);
  return texture_ && texture_->updateYUV(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                         frame->data[2], frame->linesize[2]);
}

void VideoPlayer2::draw(AVFrame* frame) {
  if (!upload(frame)) return;
  const Size area = getContentSize();
  const Size picture(static_cast<float>(texture_->getPixelsWide()), static_cast<float>(texture_->getPixelsHigh()));
  sprite_->setScale(fitScale(picture, area));
  sprite_->setPosition(Vec2(area.width / 2, area.height / 2));
  ++shown_;
  if (!firstPictureShown_) {
    firstPictureShown_ = true;
    removeConnectingLabel();
    // The pointer is meant for the length of the call, as update() lets go of the picture once
    // draw() returns. The first picture goes to both callbacks.
    if (firstPicture_) firstPicture_(frame);
  }
  if (picture_) picture_(frame);
}
