/*
 * Builds the tappable schedule row and opens the list behind it. The row's parts are placed by
 * hand from its width and fixed height, and the schedule state is read once, at creation, so a
 * later change needs a new row. openList either hands over to the viewer's main content or
 * replaces the running scene, keeping the screen to return to alive across the switch.
 */
#include "home/CameraScheduleRow.h"

#include "core/session/AccountData.h"
#include "home/HomeScreens.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr int kTextSchedule = 298;
constexpr int kTextScheduled = 299;
constexpr float kScheduleRowHeight = 100;

cocos2d::ui::Text* label(const std::string& s, int fontSize, float anchorX, float x) {
  auto* t = cocos2d::ui::Text::create(s, "fonts/arial.ttf", fontSize);
  t->setAnchorPoint(cocos2d::Vec2(anchorX, 0.5f));
  t->setPosition(cocos2d::Vec2(x, kScheduleRowHeight / 2));
  return t;
}

}  // namespace

cocos2d::ui::Widget* CameraScheduleRow::create(float width, int cameraId, std::function<void()> onTap) {
  auto* row = cocos2d::ui::Layout::create();
  row->setName("scheduleRow");
  row->setContentSize(cocos2d::Size(width, kScheduleRowHeight));
  row->addChild(label(getLangString(kTextSchedule), 32, 0, 30));
  bool scheduled = AccountData::getInstance()->hasScheduleForCamera(cameraId);
  // Anchored by its right edge: in a row 750 wide the text ends at 675 and the arrow at 720.
  auto* value = label(scheduled ? getLangString(kTextScheduled) : "24/7", 28, 1, width - 75);
  value->setName("pValueSchedule");
  value->setColor(cocos2d::Color3B::GRAY);
  row->addChild(value);
  auto* arrow = cocos2d::ui::ImageView::create("video-setting-arrow-icon.png");
  arrow->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  arrow->setPosition(cocos2d::Vec2(width - 30, kScheduleRowHeight / 2));
  row->addChild(arrow);
  auto* button = cocos2d::ui::Button::create();
  button->setName("scheduleButton");
  button->setScale9Enabled(true);
  button->setContentSize(row->getContentSize());
  button->setPosition(cocos2d::Vec2(width / 2, kScheduleRowHeight / 2));
  button->addClickEventListener([onTap = std::move(onTap)](cocos2d::Ref*) { onTap(); });
  // Added last, the button lies over the texts and the arrow and so gets the taps on them.
  row->addChild(button);
  return row;
}

void CameraScheduleRow::openList(cocos2d::ui::Layout* from, int cameraId, bool viewerMode) {
  if (viewerMode) {
    HomeScreens::openSchedules(cameraId, "SchedulesList");
    return;
  }
  cocos2d::ui::Layout* list = HomeScreens::schedulesReturningTo(cameraId, from);
  // Without a list nothing has been changed yet, so the current screen simply stays.
  if (!list) return;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  // The list keeps the screen it returns to; leaving the old scene must not
  // free that screen on the way.
  from->retain();
  if (from->getParent()) from->removeFromParent();
  scene->addChild(list);
  cocos2d::Director::getInstance()->replaceScene(scene);
  // Balances the retain, but only when the pool drains.
  from->autorelease();
}
