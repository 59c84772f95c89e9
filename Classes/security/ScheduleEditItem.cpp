/*
 * Builds one schedule row from an icon, two texts, an arrow and two border lines. Setting the name
 * also places the second text, so later name changes must go through setScheduleName to keep the
 * two from overlapping.
 */
#include "security/ScheduleEditItem.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"

ScheduleEditItem* ScheduleEditItem::create(const cocos2d::Size& size, const std::string& name,
                                           const std::string& second) {
  auto* item = new (std::nothrow) ScheduleEditItem();
  if (item && item->initWithSize(size, name, second)) {
    item->autorelease();
    return item;
  }
  delete item;
  return nullptr;
}

bool ScheduleEditItem::initWithSize(const cocos2d::Size& size, const std::string& name, const std::string& second) {
  if (!cocos2d::ui::Layout::init()) return false;
  setContentSize(size);
  float h = size.height;
  auto* icon = cocos2d::ui::ImageView::create("schedule-list-icon.png");
  icon->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  icon->setPosition(cocos2d::Vec2(30, h / 2));
  addChild(icon);
  nameText = cocos2d::ui::Text::create("", uiFontName, 22);
  nameText->setColor(whiteColor3);
  nameText->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  nameText->setPosition(cocos2d::Vec2(30 + icon->getContentSize().width + 40, h / 2));
  addChild(nameText);
  secondText = cocos2d::ui::Text::create(second, uiFontName, 19);
  secondText->setColor(whiteColor3);
  secondText->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  addChild(secondText);
  auto* arrow = cocos2d::ui::Button::create("pub_arrow.png");
  arrow->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  arrow->setPosition(cocos2d::Vec2(size.width - 30, h / 2));
  // A button takes touches by default; switched off, it lets a tap on the arrow reach the row.
  arrow->setTouchEnabled(false);
  addChild(arrow);
  bool wide = screenWidth > screenHeight;
  // On a landscape screen the lines are half the row's width and centred: a 640 wide row gets 320
  // wide lines starting at 160.
  float lineWidth = wide ? size.width / 2 : size.width;
  for (float y : {0.5f, h - 0.5f}) {
    auto* line = UITemplateLayout::createLine(cocos2d::Size(lineWidth, 1), cocos2d::Color3B::WHITE, 100, 30);
    line->setPosition(cocos2d::Vec2((size.width - lineWidth) / 2, y));
    addChild(line);
  }
  // Must come after both texts exist, since it fills the first and gives the second its position.
  setScheduleName(name);
  return true;
}

void ScheduleEditItem::setScheduleName(const std::string& name) {
  if (!nameText) return;
  nameText->setString(name.empty() ? "Unknow" : name);
  // The width is read after setString, so it is that of the new name. A name at x 110 that is 200
  // wide puts the second text at 315.
  secondText->setPosition(cocos2d::Vec2(nameText->getPositionX() + nameText->getContentSize().width + 5,
                                        nameText->getPositionY()));
}
