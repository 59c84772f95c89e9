/*
 * Builds a camera row once, with its icon, three empty texts and a divider line, and afterwards
 * only swaps the strings in those texts. The setters and getters use the texts that initWithSize
 * creates, so they need a row that came out of create().
 */
#include "home/HubListItem.h"

#include "ui/base/UITemplateLayout.h"

namespace {

constexpr const char* kFont = "fonts/arial.ttf";
constexpr float kTextLeft = 94;
constexpr float kMargin = 30;

cocos2d::ui::Text* rowText(int size, const cocos2d::Vec2& anchor, const cocos2d::Vec2& at) {
  auto* text = cocos2d::ui::Text::create("", kFont, size);
  text->setAnchorPoint(anchor);
  text->setPosition(at);
  return text;
}

}  // namespace

HubListItem* HubListItem::create(const cocos2d::Size& size) {
  auto* row = new (std::nothrow) HubListItem();
  if (row && row->initWithSize(size)) {
    row->autorelease();
    return row;
  }
  delete row;
  return nullptr;
}

// The size is tested before the base class is initialised; on false, create() deletes the row and
// returns null.
bool HubListItem::initWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0 || !cocos2d::ui::Layout::init()) return false;
  setContentSize(size);
  float w = size.width, h = size.height;
  auto* icon = cocos2d::ui::ImageView::create("camera-camera-icon.png");
  icon->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  icon->setPosition(cocos2d::Vec2(kMargin, h / 2));
  addChild(icon);
  nameText_ = rowText(32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(kTextLeft, h / 2));
  nameText_->setName("name");
  addChild(nameText_);
  subtitleText_ = rowText(22, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(kTextLeft, h / 2));
  subtitleText_->setName("subtitle");
  subtitleText_->setTextColor(cocos2d::Color4B(240, 240, 240, 255));
  addChild(subtitleText_);
  // Anchored at its right end, so a longer state grows to the left and keeps the margin.
  stateText_ = rowText(28, cocos2d::Vec2(1, 0.5f), cocos2d::Vec2(w - kMargin, h / 2));
  stateText_->setName("state");
  stateText_->setColor(cocos2d::Color3B(202, 203, 204));
  addChild(stateText_);
  addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30));
  return true;
}

void HubListItem::setCameraName(const std::string& name) { nameText_->setString(name); }

void HubListItem::setSubtitle(const std::string& text) {
  subtitleText_->setString(text);
  // The text's width follows its string: a name 200 wide puts the subtitle at 94 + 200 + 10 = 304.
  subtitleText_->setPositionX(kTextLeft + nameText_->getContentSize().width + 10);
}

void HubListItem::setState(const std::string& text) { stateText_->setString(text); }
