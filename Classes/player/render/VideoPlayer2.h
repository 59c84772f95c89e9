// The live picture of one camera: a widget over the video screen's video
// area that starts a PushPlayback and, each tick on the UI thread, draws the
// newest decoded picture into a streaming YUV texture, fitted to its size.
// Its threads are joined by stop, onExit and the destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "cocos2d.h"
#include "core/session/CameraInfo.h"
#include "player/render/PictureRenderer.h"
#include "player/render/PushPlayback.h"

class VideoPlayer2 : public cocos2d::ui::Layout {
 public:
  static constexpr int kConnectingLabelTag = 8;

  static VideoPlayer2* create(const CameraInfo& camera);
  ~VideoPlayer2() override;

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;

  // Plays what is pushed into frames; false when the stream cannot be
  // decoded (the player then stays stopped).
  bool startPush(const PushStreamInfo& info, std::shared_ptr<FrameQueue> frames, bool live);
  // The stream's sound, through output; false when it cannot be played (the
  // pictures go on without it). Sound starts off.
  bool startAudio(const PushAudioInfo& info, std::unique_ptr<AudioOutput> output);
  void setSoundOn(bool on) { audio_.setSoundOn(on); }
  bool soundOn() const { return audio_.soundOn(); }
  const PushAudio& audio() const { return audio_; }
  void stop();
  // Shows the frames of the running push to tap (a recorder) until the
  // push stops or another tap (or null) is set; false when none runs.
  bool setFrameTap(std::shared_ptr<FrameTap> tap) { return playback_.setTap(std::move(tap)); }
  // A status text replaces the picture: the label goes, playback ends.
  void abortPlay();
  void setRotated(bool rotated);
  // Called on the UI thread with the first picture drawn after a start.
  void setFirstPictureCallback(std::function<void(const AVFrame*)> callback) {
    firstPicture_ = std::move(callback);
  }
  // Called on the UI thread with every picture drawn (what the viewer saw,
  // as decoded); empty: none.
  void setPictureCallback(std::function<void(const AVFrame*)> callback) { picture_ = std::move(callback); }

  bool isStopped() const { return stopped_; }
  bool firstPictureShown() const { return firstPictureShown_; }
  uint64_t picturesShown() const { return shown_; }
  // The frame time (as pushed) of the picture drawn last; -1 before one.
  int64_t lastPictureTime() const { return lastPictureTime_; }
  uint64_t picturesSkipped() const { return pictures_ ? pictures_->skipped() : 0; }
  const CameraInfo& camera() const { return camera_; }

  static float fitScale(const cocos2d::Size& picture, const cocos2d::Size& area) {
    return PictureRenderer::fitScale(picture, area);
  }
  static cocos2d::Texture2D::YUVColour yuvColourOf(const AVFrame* frame) {
    return PictureRenderer::yuvColourOf(frame);
  }

 private:
  void draw(AVFrame* frame);
  void removeConnectingLabel();

  CameraInfo camera_;
  PushAudio audio_;  // fed by playback_'s reader: stopped after it
  PushPlayback playback_;
  std::shared_ptr<NewestPicture> pictures_;
  PictureRenderer renderer_{this};
  bool stopped_ = false;  // idle until started: the label stays
  bool labelRemoved_ = false;
  bool firstPictureShown_ = false;
  std::function<void(const AVFrame*)> firstPicture_;
  std::function<void(const AVFrame*)> picture_;
  uint64_t shown_ = 0;
  int64_t lastPictureTime_ = -1;
};
