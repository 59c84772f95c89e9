/*
 * Measures the text with a throwaway label and uses the result as the height of the text area,
 * again after a change of font, size or mode.
 */
#include "ui/base/CustomText.h"

using namespace cocos2d;

CustomText* CustomText::create(const std::string& text, const std::string& fontName, int fontSize) {
  auto* t = new (std::nothrow) CustomText();
  if (t && t->init(text, fontName, static_cast<float>(fontSize))) {
    t->autorelease();
    return t;
  }
  delete t;
  return nullptr;
}

void CustomText::setAutoHeight(bool value) {
  autoHeight = value;
  if (autoHeight) remeasure();
}

void CustomText::remeasure() {
  // With a width of 0 there is nothing to wrap at yet.
  if (!autoHeight || getTextAreaSize().width <= 0) return;
  // Not a no-op: the override below swaps the old height for a newly measured one.
  setTextAreaSize(getTextAreaSize());
}

void CustomText::setTextAreaSize(const Size& size) {
  Size area = size;
  if (autoHeight) area.height = measureHeight(size.width);
  ui::Text::setTextAreaSize(area);
}

void CustomText::setFontName(const std::string& name) {
  ui::Text::setFontName(name);
  remeasure();
}

void CustomText::setFontSize(int size) {
  ui::Text::setFontSize(static_cast<float>(size));
  remeasure();
}

float CustomText::measureHeight(float width) {
  // A height of 0 leaves the label free to grow with its wrapped lines.
  Label* label = Label::createWithTTF(getString(), getFontName(), getFontSize(), Size(width, 0),
                                      getTextHorizontalAlignment(), getTextVerticalAlignment());
  return label ? label->getContentSize().height : 0;
}
