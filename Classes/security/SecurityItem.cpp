/*
 * Builds a button from an icon, up to two labels and a hidden arrow, and runs its blink and arrow
 * movement as endless actions. Nothing ends these actions by itself, so a caller changing the
 * button stops them first, then sets icon and text, and starts the new motion last. Positions are
 * fractions of the button's size, while the arrow's path depends on the icon's size when the
 * motion starts.
 */
#include "security/SecurityItem.h"

#include "ui/base/LayoutValues.h"

namespace {

constexpr const char* kArrowImage = "icon-away-arrow.png";

cocos2d::ui::Text* makeLabel(const std::string& text, float size, const cocos2d::Vec2& at) {
  auto* label = cocos2d::ui::Text::create(text, uiFontName, size);
  label->setColor(whiteColor3);
  label->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  label->setPosition(at);
  return label;
}

}  // namespace

SecurityItem* SecurityItem::create(const cocos2d::Size& size, const cocos2d::Color4B& background,
                                   const std::string& icon, const std::string& label,
                                   const std::string& secondLabel) {
  auto* item = new (std::nothrow) SecurityItem();
  if (item && item->initItem(size, background, icon, label, secondLabel)) {
    item->autorelease();
    return item;
  }
  delete item;
  return nullptr;
}

bool SecurityItem::initItem(const cocos2d::Size& size, const cocos2d::Color4B& background, const std::string& icon,
                            const std::string& label, const std::string& secondLabel) {
  if (!cocos2d::ui::Layout::init()) return false;
  setContentSize(size);
  // The colour only fills the square's touch area; it is never seen.
  auto* fill = cocos2d::LayerColor::create(background, size.width, size.height);
  fill->setOpacity(0);
  addChild(fill);
  float w = size.width;
  float h = size.height;
  icon_ = cocos2d::ui::ImageView::create(icon);
  icon_->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  icon_->setPosition(cocos2d::Vec2(w * 0.5f, h * 0.65f));
  addChild(icon_);
  cocos2d::Size iconSize = icon_->getContentSize();
  arrow_ = cocos2d::ui::ImageView::create(kArrowImage);
  arrow_->setName("arrow");
  arrow_->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  // Left of and below the icon's centre: a 220 square with a 100 by 100 icon puts it at (90, 118).
  // The exit animation keeps this height and replaces only x.
  arrow_->setPosition(cocos2d::Vec2(w * 0.5f - iconSize.width * 0.2f, h * 0.65f - iconSize.height * 0.25f));
  arrow_->setVisible(false);
  addChild(arrow_);
  // One label is set large near the bottom, two share the space in smaller type, and without a
  // first label the icon moves to the middle and a second text is dropped.
  if (!label.empty() && secondLabel.empty()) {
    label_ = makeLabel(label, 32, cocos2d::Vec2(w * 0.5f, h * 0.1f));
    addChild(label_);
  } else if (!label.empty()) {
    label_ = makeLabel(label, 22, cocos2d::Vec2(w * 0.5f, h * 0.3f));
    secondLabel_ = makeLabel(secondLabel, 22, cocos2d::Vec2(w * 0.5f, h * 0.15f));
    addChild(label_);
    addChild(secondLabel_);
  } else {
    icon_->setPosition(cocos2d::Vec2(w * 0.5f, h * 0.5f));
  }
  return true;
}

void SecurityItem::setIcon(const std::string& file) { icon_->loadTexture(file); }

void SecurityItem::setText(const std::string& text) {
  // Only the first label changes; a button made without one ignores the call.
  if (label_) label_->setString(text);
}

void SecurityItem::blink(cocos2d::Node* node) {
  if (!node) return;
  node->setOpacity(255);
  // This does not stop an earlier fade, so a second call without stopAnimation in between would
  // leave two fades working on the same opacity.
  node->runAction(cocos2d::RepeatForever::create(cocos2d::Sequence::create(
      cocos2d::FadeTo::create(kBlinkSeconds, 0), cocos2d::FadeTo::create(kBlinkSeconds, 255), nullptr)));
}

void SecurityItem::startBlink() {
  blink(icon_);
  blink(label_);
}

void SecurityItem::startExitAnimation(bool away) {
  cocos2d::Size iconSize = icon_->getContentSize();
  float w = getContentSize().width;
  arrow_->stopAllActions();
  arrow_->setVisible(true);
  arrow_->setRotation(away ? 0 : 180);
  float y = arrow_->getPositionY();
  cocos2d::Vec2 from(w * 0.5f - iconSize.width * 0.3f, y);
  // With a 220 square and an icon 100 wide the arrow swings between x 80 and x 40. The path is the
  // same for both directions; only the rotation differs.
  cocos2d::Vec2 to(icon_->getPositionX() - iconSize.width * 0.7f, y);
  arrow_->setPosition(from);
  arrow_->runAction(cocos2d::RepeatForever::create(cocos2d::Sequence::create(
      cocos2d::MoveTo::create(kBlinkSeconds, to), cocos2d::MoveTo::create(kBlinkSeconds, from), nullptr)));
  startBlink();
}

void SecurityItem::stopAnimation() {
  for (cocos2d::Node* node : {static_cast<cocos2d::Node*>(icon_), static_cast<cocos2d::Node*>(label_)}) {
    if (!node) continue;
    node->stopAllActions();
    // A fade may have been stopped halfway, so full opacity is restored.
    node->setOpacity(255);
  }
}

void SecurityItem::hideArrow() {
  if (!arrow_) return;
  arrow_->setVisible(false);
  arrow_->stopAllActions();
  stopAnimation();
}
