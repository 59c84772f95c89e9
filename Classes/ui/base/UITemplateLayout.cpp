/*
 * Makes the rows, blocks and lines that forms are built of. The row init methods differ in font
 * size, start and wrapping threshold, and leave the work to addRowText(), which sizes the row to
 * its text. The centred rows store their text in text and the left-aligned ones in titleText, so
 * the setters for one do nothing on a row of the other kind. A row comes from create() followed by
 * one init method.
 */
#include "ui/base/UITemplateLayout.h"

#include <cmath>

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {

constexpr float kWrapShare = 0.9f;  // wrapped texts take 0.9 of the row width

float measureWidth(const std::string& text, const std::string& fontName, int fontSize) {
  Label* label = Label::createWithSystemFont(text, fontName, static_cast<float>(fontSize));
  return label ? label->getContentSize().width : 0;
}

// Drops the last UTF-8 character: its continuation bytes (10xxxxxx) and the
// byte that starts it.
void popLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // For "é" (C3 A9) the loop drops A9 and this drops C3.
  if (!text.empty()) text.pop_back();
}

}  // namespace

UITemplateLayout* UITemplateLayout::create() {
  auto* layout = new (std::nothrow) UITemplateLayout();
  if (layout && layout->init()) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

UITemplateLayout* UITemplateLayout::createColorBlock(const Size& size, const Color3B& colour, int opacity) {
  UITemplateLayout* block = create();
  if (!block) return nullptr;
  block->setContentSize(size);
  block->setAnchorPoint(Vec2(0, 0.5f));
  block->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
  block->setBackGroundColor(colour);
  block->setBackGroundColorOpacity(static_cast<uint8_t>(opacity));
  return block;
}

// The node keeps the full size for stacking while the visible stroke is shortened at both ends:
// width 600 and inset 30 give a stroke of 540 at x 30.
UITemplateLayout* UITemplateLayout::createLine(const Size& size, const Color3B& colour, int opacity, int inset) {
  UITemplateLayout* line = create();
  if (!line) return nullptr;
  line->setContentSize(size);
  line->setAnchorPoint(Vec2::ZERO);
  auto* stroke = ui::Layout::create();
  stroke->setContentSize(Size(size.width - 2 * inset, size.height));
  stroke->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
  stroke->setBackGroundColor(colour);
  stroke->setBackGroundColorOpacity(static_cast<uint8_t>(opacity));
  stroke->setPosition(Vec2(static_cast<float>(inset), 0));
  line->addChild(stroke);
  return line;
}

ui::Layout* UITemplateLayout::createSpacer(const Size& size) {
  auto* spacer = ui::Layout::create();
  if (spacer) spacer->setContentSize(size);
  return spacer;
}

// Children of height 40 and 60 give a total of 100 and sit at y 60 and 0. The y is meant for the
// bottom edge, so children should be anchored at the bottom, as text rows and lines are.
void UITemplateLayout::stackChildren(Node* node) {
  if (!node) return;
  Vector<Node*> children = node->getChildren();  // holds each child meanwhile
  int total = 0;
  for (Node* child : children) total = static_cast<int>(total + child->getContentSize().height);
  node->setContentSize(Size(node->getContentSize().width, static_cast<float>(total)));
  int y = total;
  for (Node* child : children) {
    y = static_cast<int>(y - child->getContentSize().height);
    child->setPositionY(static_cast<float>(y));
  }
}

std::string UITemplateLayout::ellipsizeText(const std::string& text, const std::string& fontName, int fontSize,
                                            float maxWidth) {
  if (measureWidth(text, fontName, fontSize) <= maxWidth) return text;
  // Three digits stand in for the width of the dots: with maxWidth 200 and "000" 36 wide, the cut
  // text may take 164.
  const float limit = maxWidth - measureWidth("000", fontName, fontSize);
  std::string cut = text;
  // Ends at the empty text when even that is too wide for the limit.
  while (!cut.empty()) {
    popLastCharacter(cut);
    if (measureWidth(cut, fontName, fontSize) <= limit) break;
  }
  return cut + "...";
}

// Measures the text unwrapped first, then wraps it if needed and centres it in the height the row
// ends up with. x counts for anchorX 0 and is ignored for 0.5.
CustomText* UITemplateLayout::addRowText(const Size& size, const std::string& str, int fontSize, float anchorX,
                                         float x, float wrapAbove, Wrap wrap, const Color4B& colour) {
  setContentSize(size);
  setAnchorPoint(Vec2::ZERO);
  CustomText* t = CustomText::create(str, uiFontName, fontSize);
  if (!t) return nullptr;
  t->setTextColor(colour);
  t->setAnchorPoint(Vec2(anchorX, 0.5f));
  if (wrap == Wrap::kAlways || t->getContentSize().width > wrapAbove) {
    // The order matters: the text must stop sizing itself to its content, and auto height must be
    // on, before the area is set. The 10 is then replaced by the measured height.
    t->ignoreContentAdaptWithSize(false);
    t->setAutoHeight(true);
    t->setTextAreaSize(Size(size.width * kWrapShare, 10));
    setContentSize(Size(size.width, t->getContentSize().height));
  }
  // Read after the possible resize, or a wrapped text would be centred for the old height.
  float height = getContentSize().height;
  t->setPosition(Vec2(anchorX == 0.5f ? size.width * 0.5f : x, height * 0.5f));
  addChild(t);
  return t;
}

// A row 600 wide wraps above 540, and the wrapped text is 540 wide too.
bool UITemplateLayout::initTextRow(const Size& size, const std::string& str, int fontSize) {
  text = addRowText(size, str, fontSize, 0.5f, 0, size.width - 2 * marginX, Wrap::kWhenWider, whiteColor4);
  if (!text) return false;
  text->setTextHorizontalAlignment(TextHAlignment::CENTER);
  text->setTextVerticalAlignment(TextVAlignment::CENTER);
  return true;
}

bool UITemplateLayout::initSmallTextRow(const Size& size, const std::string& str, int) {
  text = addRowText(size, str, static_cast<int>(uiSmallFontSize), 0.5f, 0, size.width * kWrapShare,
                    Wrap::kWhenWider, whiteColor4);
  if (!text) return false;
  text->setTextHorizontalAlignment(TextHAlignment::CENTER);
  text->setTextVerticalAlignment(TextVAlignment::CENTER);
  return true;
}

bool UITemplateLayout::initSmallLeftRow(const Size& size, const std::string& str, int) {
  titleText = addRowText(size, str, static_cast<int>(uiSmallFontSize), 0, size.width * 0.05f,
                         size.width * kWrapShare, Wrap::kWhenWider, whiteColor4);
  return titleText != nullptr;
}

// The row's height doubles as the font size, so a row 32 high gets text of size 32 and takes the
// wrapped height if that is too wide.
bool UITemplateLayout::initLeftRow(const Size& size, const std::string& str, int) {
  titleText = addRowText(size, str, static_cast<int>(size.height), 0, size.width * 0.05f, size.width * kWrapShare,
                         Wrap::kWhenWider, whiteColor4);
  return titleText != nullptr;
}

bool UITemplateLayout::initMarginLeftRow(const Size& size, const std::string& str, int) {
  titleText = addRowText(size, str, static_cast<int>(size.height), 0, marginX, size.width - 2 * marginX,
                         Wrap::kWhenWider, whiteColor4);
  return titleText != nullptr;
}

bool UITemplateLayout::initIndentedLeftRow(const Size& size, const std::string& str, int indent) {
  titleText = addRowText(size, str, static_cast<int>(size.height), 0, static_cast<float>(marginX + indent),
                         size.width * kWrapShare, Wrap::kWhenWider, Color4B::WHITE);
  return titleText != nullptr;
}

// The threshold of 0 plays no part under kAlways.
bool UITemplateLayout::initWrappedLeftRow(const Size& size, const std::string& str, int) {
  titleText = addRowText(size, str, static_cast<int>(size.height), 0, size.width * 0.05f, 0, Wrap::kAlways,
                         whiteColor4);
  return titleText != nullptr;
}

void UITemplateLayout::setTextColor(const Color3B& colour) {
  if (text) text->setTextColor(Color4B(colour, 255));
}

// A text with auto height measures itself again, but the row keeps the height its init method gave
// it.
void UITemplateLayout::setTextFontSize(int size) {
  if (text) text->setFontSize(size);
}

void UITemplateLayout::setTitleText(const std::string& str) {
  if (titleText) titleText->setString(str);
}

void UITemplateLayout::setTitleFontSize(int size) {
  if (titleText) titleText->setFontSize(size);
}
