// One camera's events, a local day at a time, as the video screen's events
// button opens them: rows show how long each recording is kept, a long
// reply is revealed over frames, and back returns to the camera's live
// video. UI thread only.
#pragma once

#include "ui/events/EventDayList.h"

class VideoEventListScene : public EventDayList {
 public:
  static constexpr const char* kViewName = "VideoEventListScene";
  static constexpr const char* kRevealKey = "VideoEventListScene::revealRows";
  // Rows built at once from a reply, then per frame until all show.
  static constexpr size_t kFirstRows = 20;
  static constexpr size_t kRowsPerFrame = 10;

  // Autoreleased; null when its initialisation fails.
  static VideoEventListScene* create(const cocos2d::Size& size, int cameraId);
  bool initWithCamera(const cocos2d::Size& size, int cameraId);

  void onBack(cocos2d::Ref* sender) override;
  int cameraId() const { return cameraId_; }
  bool isRevealing() const { return isScheduled(kRevealKey); }

 protected:
  VideoEventListScene() = default;

  Json::Value pageBody(const std::string& date, int32_t afterId) const override;
  void openRecording(const CameraInfo& camera, int64_t startMs) override;
  EventRow::Rules rules() const override { return EventRow::Rules::kCamera; }
  void presentRows() override;
  void onDayCleared() override;
  void openCloudStorage() override;

 private:
  int cameraId_ = 0;
};
