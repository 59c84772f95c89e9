/*
 * Opens screens through factories that setHooks keeps in one shared Hooks value. The open calls
 * test their factory, build the screen at the window size and pass it to show, which makes it the
 * main content; a missing factory or a null screen gives false. Cloud storage outside viewer mode
 * differs: it replaces the running scene.
 */
#include "home/HomeScreens.h"

#include "ui/base/LayoutValues.h"
#include "ui/frame/GlobalMethod.h"

HomeScreens::Hooks& HomeScreens::hooks() {
  // Built on the first call, so hooks may be set or read whatever the order in which other static
  // objects are constructed.
  static Hooks installed;
  return installed;
}

// Replaces the whole set: a hook left empty in the replacement is gone, even if it was installed
// before.
void HomeScreens::setHooks(Hooks replacement) { hooks() = std::move(replacement); }

cocos2d::Size HomeScreens::screenSize() { return cocos2d::Size(screenWidth, screenHeight); }

bool HomeScreens::show(cocos2d::ui::Layout* layout, const std::string& view, const std::string& module) {
  if (!layout) return false;
  GlobalMethod::getInstance()->setMainContent(layout, view, module, true);
  return true;
}

bool HomeScreens::open(const std::string& screen, const std::string& view, const std::string& module) {
  auto it = hooks().screens.find(screen);
  // A name stored with an empty function counts as missing, since calling it would throw.
  if (it == hooks().screens.end() || !it->second) return false;
  return show(it->second(screenSize()), view, module);
}

bool HomeScreens::openVideo(const CameraInfo& camera) {
  if (camera.id == 0 || !hooks().video) return false;
  return show(hooks().video(screenSize(), camera), "VideoPlayView", "Video");
}

bool HomeScreens::openRecordedVideo(const CameraInfo& camera, int64_t startMs) {
  if (camera.id == 0 || !hooks().recordedVideo) return false;
  return show(hooks().recordedVideo(screenSize(), camera, startMs), "VideoPlayView", "Video");
}

bool HomeScreens::openCameraSettings(const CameraInfo& camera) {
  if (camera.id == 0 || !hooks().cameraSettings) return false;
  // The type changes only the view name; one factory builds both kinds of screen.
  const char* view = camera.type == 1 ? "CameraSettingView" : "UpdateCameraInfo";
  return show(hooks().cameraSettings(screenSize(), camera), view, "Camera Setting");
}

bool HomeScreens::openHubEditor(const HubInfo& hub) {
  if (hub.id <= 0 || !hooks().hubEditor) return false;
  return show(hooks().hubEditor(screenSize(), hub), "EditHubView", "EditHub");
}

bool HomeScreens::openSchedules(int cameraId, const std::string& module) {
  if (!hooks().schedules) return false;
  return show(hooks().schedules(screenSize(), cameraId, nullptr), "SchedulesList", module);
}

cocos2d::ui::Layout* HomeScreens::schedulesReturningTo(int cameraId, cocos2d::Node* returnTo) {
  return hooks().schedules ? hooks().schedules(screenSize(), cameraId, returnTo) : nullptr;
}

bool HomeScreens::openCloudStorage(cocos2d::ui::Layout* from, bool viewerMode) {
  // Without a screen to return to, the main content is used even outside viewer mode.
  if (viewerMode || !from) return open(kCloudStorage, "CloudStorage", "Cloud Storage");
  if (!hooks().cloudStorage) return false;
  cocos2d::ui::Layout* screen = hooks().cloudStorage(screenSize(), from);
  // Tested before anything is detached, so a failed build leaves the running scene as it was.
  if (!screen) return false;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  // The screen keeps `from` to return to; leaving the old scene must not
  // free it on the way.
  from->retain();
  // A cocos2d-x node can be added only while it has no parent, so `from` must be free before it
  // can go into another scene.
  if (from->getParent()) from->removeFromParent();
  scene->addChild(screen);
  cocos2d::Director::getInstance()->replaceScene(scene);
  // Gives back the reference taken above when the autorelease pool drains, not at once.
  from->autorelease();
  return true;
}

std::string HomeScreens::securityState() { return hooks().securityState ? hooks().securityState() : ""; }

std::vector<cocos2d::ui::Widget*> HomeScreens::deviceTiles() {
  return hooks().deviceTiles ? hooks().deviceTiles() : std::vector<cocos2d::ui::Widget*>();
}
