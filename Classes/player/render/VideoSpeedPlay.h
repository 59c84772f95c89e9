// The recorded-footage player's widget on the video screen's picture:
// timelapse steps and the pictures shown while a drag looks for a moment.
// Its SpeedPlayDecoder's thread decodes what the screen pushes into the
// frame queue; each tick on the UI thread the newest picture is drawn
// through the same renderer as the live picture. The first picture drawn
// tells the screen once, so it can hide the live player under it. The
// decoder's thread is joined by onExit and the destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "cocos2d.h"
#include "core/session/CameraInfo.h"
#include "player/render/PictureRenderer.h"
#include "player/render/SpeedPlayDecoder.h"

class VideoSpeedPlay : public cocos2d::ui::Layout {
 public:
  static constexpr int kLabelTag = 8;
  static constexpr int kPlaceholderTag = 100;

  static VideoSpeedPlay* create(const CameraInfo& camera);
  ~VideoSpeedPlay() override;

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  // Starts the decoder's thread on the screen's frame queue, paused; false
  // when it cannot start.
  bool start(std::shared_ptr<FrameQueue> frames);
  // The description of the clip the next frames belong to (see
  // SpeedPlayDecoder::publish).
  void publish(std::shared_ptr<const PushStreamInfo> description) { decoder_.publish(std::move(description)); }
  // Draws again and decodes with the description published last. Not
  // named resume/pause: those are the node's own, which entering and
  // leaving the scene call to run and hold its update.
  void resumePlayback();
  // Ends the run at its next frame; the picture shown stays.
  void pausePlayback();
  bool isPaused() const { return paused_; }
  void setRotated(bool rotated) { renderer_.setRotated(rotated); }
  // Fits the picture again to the widget's size.
  void fitPicture(bool) { renderer_.fit(); }
  // The drawing step: the newest decoded picture, if any came.
  void renderFrame();
  void setFirstPictureCallback(std::function<void()> callback) { firstPicture_ = std::move(callback); }

  bool firstPictureShown() const { return firstPictureShown_; }
  uint64_t picturesShown() const { return shown_; }
  const SpeedPlayDecoder& decoder() const { return decoder_; }
  const CameraInfo& camera() const { return camera_; }
  cocos2d::Sprite* pictureSprite() const { return renderer_.sprite(); }

 private:
  CameraInfo camera_;
  std::shared_ptr<NewestPicture> pictures_ = std::make_shared<NewestPicture>();
  SpeedPlayDecoder decoder_;
  PictureRenderer renderer_{this};
  bool paused_ = true;  // nothing is drawn before the first resume
  bool firstPictureShown_ = false;
  std::function<void()> firstPicture_;
  uint64_t shown_ = 0;
};
