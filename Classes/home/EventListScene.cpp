/*
 * Fits the inherited day list to the whole account: the overrides supply the request body, where
 * back leads and how a recording opens.
 */
#include "home/EventListScene.h"

#include "home/HomeScreens.h"
#include "ui/events/EventPage.h"
#include "ui/frame/GlobalMethod.h"

EventListScene* EventListScene::create(const cocos2d::Size& size) {
  auto* scene = new (std::nothrow) EventListScene();
  if (scene && scene->initWithSize(size)) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool EventListScene::initWithSize(const cocos2d::Size& size) { return initDayList(size, "EventListScene"); }

void EventListScene::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }

Json::Value EventListScene::pageBody(const std::string& date, int32_t afterId) const {
  // Camera id 0 makes EventPage::body leave out "cameraId", so the request is not narrowed to one
  // camera.
  return EventPage::body(date, 0, afterId);
}

void EventListScene::openRecording(const CameraInfo& camera, int64_t startMs) {
  HomeScreens::openRecordedVideo(camera, startMs);
}
