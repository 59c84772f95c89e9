#include "player/decode/NewestPicture.h"

#include <utility>

#include "base/MainLoopWake.h"

void NewestPicture::put(const AVFrame* frame) {
  FramePtr copy(av_frame_clone(frame));
  if (!copy) return;
  FramePtr replaced;  // freed outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++delivered_;
    if (picture_) ++skipped_;
    replaced = std::move(picture_);
    picture_ = std::move(copy);
  }
  // The UI thread draws it in a frame that starts now, not at its next tick.
  cocos2d::MainLoopWake::instance().notify();
}

FramePtr NewestPicture::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(picture_);
}

uint64_t NewestPicture::delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

uint64_t NewestPicture::skipped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return skipped_;
}
