/*
 * Fits the shared day list of events to one device: the base list asks for its request bodies and
 * hands over a chosen recording, and this class answers with the device's id and the installed
 * opener. The opener is shared by the whole process and has to be installed before a recording can
 * be shown.
 */
#include "zwave/screens/ZWaveDeviceEventListScene.h"

#include "core/session/CameraInfo.h"
#include "ui/events/EventPage.h"
#include "zwave/screens/ZWaveDeviceView.h"

namespace {

ZWaveDeviceEventListScene::RecordingOpener& recordingOpener() {
  static ZWaveDeviceEventListScene::RecordingOpener opener;
  return opener;
}

}  // namespace

void ZWaveDeviceEventListScene::setRecordingOpener(RecordingOpener opener) { recordingOpener() = std::move(opener); }

ZWaveDeviceEventListScene* ZWaveDeviceEventListScene::create(const cocos2d::Size& size, int id) {
  auto* scene = new (std::nothrow) ZWaveDeviceEventListScene();
  if (scene && scene->initWithDevice(size, id)) {
    scene->autorelease();
    return scene;
  }
  delete scene;
  return nullptr;
}

bool ZWaveDeviceEventListScene::initWithDevice(const cocos2d::Size& size, int id) {
  if (id <= 0) return false;
  deviceId = id;
  return initDayList(size, kViewName);
}

void ZWaveDeviceEventListScene::onBack(cocos2d::Ref*) { ZWaveDeviceView::open(deviceId); }

Json::Value ZWaveDeviceEventListScene::pageBody(const std::string& date, int32_t afterId) const {
  return EventPage::deviceBody(date, deviceId, afterId);
}

void ZWaveDeviceEventListScene::openRecording(const CameraInfo& camera, int64_t startMs) {
  // Calling an empty std::function would throw, so it is tested first; an opener that returns
  // false ends in the same log line.
  if (!recordingOpener() || !recordingOpener()(camera, startMs))
    cocos2d::log("ZWaveDeviceEventListScene: no video screen for camera %d", camera.id);
}
