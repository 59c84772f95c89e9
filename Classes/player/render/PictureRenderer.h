// Draws decoded pictures into a streaming YUV texture on a sprite fitted
// inside its host node (kept whole, centred, optionally turned over). The
// live player and the recorded-footage player both draw through it. UI
// thread only; the sprite is a child of the host, which outlives this.
#pragma once

#include "cocos2d.h"
#include "player/decode/NewestPicture.h"

struct SwsContext;

class PictureRenderer {
 public:
  explicit PictureRenderer(cocos2d::Node* host) : host_(host) {}
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // Uploads the picture and fits it; false when it cannot be shown (the
  // last picture stays).
  bool draw(AVFrame* frame);
  // Fits the sprite again to the host's size (after a resize).
  void fit();
  void setRotated(bool rotated);
  bool rotated() const { return rotated_; }
  cocos2d::Sprite* sprite() const { return sprite_; }

  // Scale that fits a picture into an area keeping its aspect.
  static float fitScale(const cocos2d::Size& picture, const cocos2d::Size& area);
  // What the picture's YUV values stand for, from its range and matrix
  // marks (yuvj formats are full range whatever the mark says). Full-range
  // BT.709 is drawn as full-range BT.601, the nearest the renderer has.
  static cocos2d::Texture2D::YUVColour yuvColourOf(const AVFrame* frame);

 private:
  bool upload(AVFrame* frame);
  AVFrame* toPlanar(AVFrame* frame);
  void prepareTexture(int width, int height, cocos2d::Texture2D::PixelFormat format);

  cocos2d::Node* host_;
  cocos2d::Texture2D* texture_ = nullptr;  // retained
  cocos2d::Sprite* sprite_ = nullptr;      // child of host_
  SwsContext* sws_ = nullptr;
  FramePtr converted_;
  bool rotated_ = false;
};
