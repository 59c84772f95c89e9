/*
 * Turns a decoded frame into texture data and keeps a sprite showing it. A draw runs upload, which
 * sends semi-planar and planar 4:2:0 frames straight to the texture and other formats through
 * toPlanar first, then fit, which scales and centres the sprite. Texture and sprite are made
 * together for the first picture and replaced when its size or pixel format changes, so the
 * rotation is remembered apart from the sprite.
 */
#include "player/render/PictureRenderer.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using namespace cocos2d;

PictureRenderer::~PictureRenderer() {
  // Gives up this object's own reference from new; the sprite holds another, so a sprite still in
  // the host keeps its texture.
  if (texture_) texture_->release();
  sws_freeContext(sws_);
}

// The smaller ratio wins so neither side overflows: 1920x1080 in 960x960 gives min(0.5, 0.89) =
// 0.5, drawn 960x540. An empty picture gives 1, which avoids dividing by zero.
float PictureRenderer::fitScale(const Size& picture, const Size& area) {
  if (picture.width <= 0 || picture.height <= 0) return 1.f;
  return std::min(area.width / picture.width, area.height / picture.height);
}

Texture2D::YUVColour PictureRenderer::yuvColourOf(const AVFrame* frame) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const bool full = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                    format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
  if (full) return Texture2D::YUVColour::BT601Full;
  if (frame->colorspace == AVCOL_SPC_BT709) return Texture2D::YUVColour::BT709Limited;
  return Texture2D::YUVColour::BT601Limited;
}

void PictureRenderer::setRotated(bool rotated) {
  rotated_ = rotated;
  if (sprite_) sprite_->setRotation(rotated ? 180.f : 0.f);
}

// Decoders hand out planar 4:2:0 in both ranges (yuvj420p is only a range
// mark) and the two semi-planar orders; anything else is converted.
AVFrame* PictureRenderer::toPlanar(AVFrame* frame) {
  // Reuses the context while size and format stay the same, else frees it and returns a new one,
  // so the old pointer must be overwritten.
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                              frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                              nullptr);
  if (!sws_) return nullptr;
  if (!converted_ || converted_->width != frame->width || converted_->height != frame->height) {
    converted_.reset(av_frame_alloc());
    if (!converted_) return nullptr;
    converted_->width = frame->width;
    converted_->height = frame->height;
    converted_->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(converted_.get(), 0) < 0) {
      converted_.reset();
      return nullptr;
    }
  }
  sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, converted_->data, converted_->linesize);
  // Still owned by converted_, and overwritten by the next conversion.
  return converted_.get();
}

void PictureRenderer::prepareTexture(int width, int height, Texture2D::PixelFormat format) {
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
  if (sprite_) sprite_->removeFromParent();
  sprite_ = Sprite::createWithTexture(texture_);
  sprite_->setAnchorPoint(Vec2(0.5f, 0.5f));
  // A new sprite starts upright, so the remembered turn is applied again.
  sprite_->setRotation(rotated_ ? 180.f : 0.f);
  host_->addChild(sprite_, 0);
}

bool PictureRenderer::upload(AVFrame* frame) {
  // The texture wants even sizes: an odd last column or row is left out.
  const int width = frame->width & ~1;
  const int height = frame->height & ~1;
  // A side of 1 rounds down to 0 and is refused; 1921 would become 1920.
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
    // The copy has the frame's own size, so width and height above still fit it.
    frame = toPlanar(frame);
    if (!frame) return false;
  }
  prepareTexture(width, height, Texture2D::PixelFormat::I420);
  if (texture_) texture_->setYUVColour(colour);
  return texture_ && texture_->updateYUV(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                         frame->data[2], frame->linesize[2]);
}

bool PictureRenderer::draw(AVFrame* frame) {
  if (!upload(frame)) return false;
  // Needed after each upload, since it may have put a new, unscaled sprite in the host.
  fit();
  return true;
}

void PictureRenderer::fit() {
  // Nothing to fit until a first picture has made the sprite.
  if (!sprite_ || !texture_) return;
  const Size area = host_->getContentSize();
  const Size picture(static_cast<float>(texture_->getPixelsWide()), static_cast<float>(texture_->getPixelsHigh()));
  sprite_->setScale(fitScale(picture, area));
  sprite_->setPosition(Vec2(area.width / 2, area.height / 2));
}
