/*
 * Fits the shared day list to a single camera: it supplies the page request for that camera,
 * spreads the building of rows over frames and picks the screens to open next. The base class
 * calls the overrides, and cameraId_ ties them together.
 */
#include "home/VideoEventListScene.h"

#include "core/session/AccountData.h"
#include "home/HomeScreens.h"
#include "ui/events/EventPage.h"
#include "ui/frame/GlobalMethod.h"

VideoEventListScene* VideoEventListScene::create(const cocos2d::Size& size, int cameraId) {
  auto* scene = new (std::nothrow) VideoEventListScene();
  if (scene && scene->initWithCamera(size, cameraId)) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool VideoEventListScene::initWithCamera(const cocos2d::Size& size, int cameraId) {
  // Set before initDayList, so a page body built from then on names this camera.
  cameraId_ = cameraId;
  return initDayList(size, kViewName);
}

Json::Value VideoEventListScene::pageBody(const std::string& date, int32_t afterId) const {
  return EventPage::body(date, cameraId_, afterId);
}

// With 45 rows, 20 appear at once and the following frames add 10, 10 and 5.
void VideoEventListScene::presentRows() {
  if (showRows(kFirstRows) == 0) return;
  // A reveal already under way goes on and picks up the new rows; a second schedule is not needed.
  if (isRevealing()) return;
  schedule(
      [this](float) {
        if (showRows(kRowsPerFrame) == 0) unschedule(kRevealKey);
      },
      kRevealKey);
}

// Rows of the earlier day must not keep appearing under the new one.
void VideoEventListScene::onDayCleared() { unschedule(kRevealKey); }

void VideoEventListScene::onBack(cocos2d::Ref*) {
  CameraInfo camera = AccountData::getInstance()->getCameraInfoById(cameraId_);
  // An id of 0 means the account holds no such camera, and then home is shown.
  if (camera.id == 0 || !HomeScreens::openVideo(camera)) GlobalMethod::getInstance()->showMain();
}

void VideoEventListScene::openRecording(const CameraInfo& camera, int64_t startMs) {
  HomeScreens::openRecordedVideo(camera, startMs);
}

void VideoEventListScene::openCloudStorage() {
  HomeScreens::openCloudStorage(nullptr, true);
}
