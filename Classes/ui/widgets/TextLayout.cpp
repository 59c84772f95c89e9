/*
 * Wraps a single label in an absolute layout of the same size, so the caller can place the hint by
 * the layout alone.
 */
#include "ui/widgets/TextLayout.h"

#include "ui/base/LayoutValues.h"

cocos2d::ui::Layout* createTextLayout(const std::string& text, const cocos2d::Size& size) {
  auto* layout = cocos2d::ui::Layout::create();
  layout->setLayoutType(cocos2d::ui::Layout::Type::ABSOLUTE);
  layout->setContentSize(size);
  auto* label = cocos2d::ui::Text::create(text, uiFontName, uiSmallFontSize);
  label->setTextColor(whiteColor4);
  // Otherwise the label would shrink to its text and drop the size set below.
  label->ignoreContentAdaptWithSize(false);
  label->setTextAreaSize(size);
  label->setContentSize(size);
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  label->setPosition(cocos2d::Vec2(0, size.height * 0.5f));
  layout->addChild(label);
  return layout;
}
