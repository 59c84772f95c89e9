/*
 * Creates the pieces of a settings row and hangs each on a node the caller passes in. Right-hand
 * positions are computed once from the row's content size at that moment, so the row must have its
 * final width before they are added.
 */
#include "ui/lists/StdRowParts.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"

using namespace cocos2d;

ui::Text* StdRowParts::addPlainTitle(Node* row, const std::string& title) {
  auto* text = ui::Text::create(title, uiFontName, uiFontSize);
  text->setAnchorPoint(Vec2(0, 0.5f));
  text->setPosition(Vec2(marginX, kMidY));
  row->addChild(text);
  return text;
}

ui::Text* StdRowParts::addTitle(Node* row, const std::string& title, const Color4B& colour) {
  ui::Text* text = addPlainTitle(row, title);
  text->setTextColor(colour);
  return text;
}

ui::Text* StdRowParts::addValueText(Node* row, const std::string& value) {
  auto* text = ui::Text::create(value, uiFontName, uiFontSize - 4);
  text->setAnchorPoint(Vec2(1, 0.5f));
  text->setPosition(Vec2(row->getContentSize().width - 2.5f * marginX, kMidY));
  text->setColor(Color3B::GRAY);
  row->addChild(text);
  return text;
}

ui::Button* StdRowParts::addArrow(Node* row) {
  auto* arrow = ui::Button::create("video-setting-arrow-icon.png");
  arrow->setAnchorPoint(Vec2(1, 0.5f));
  arrow->setPosition(Vec2(row->getContentSize().width - marginX - 4, kMidY));
  row->addChild(arrow);
  return arrow;
}

void StdRowParts::addBottomLine(Node* row, const Color3B& colour) {
  UITemplateLayout* line = UITemplateLayout::createLine(Size(row->getContentSize().width, 1), colour, 100, marginX);
  if (!line) return;
  line->setPosition(Vec2::ZERO);
  row->addChild(line);
}

// The 3.5 margins are the title's left margin plus the 2.5 that addValueText keeps on the right: a
// 600 wide row with margin 20 and a 150 wide title leaves 600 - 70 - 150 = 380. A long title can
// make the result negative.
float StdRowParts::valueWidth(const Node* row, const ui::Text* title) {
  float titleWidth = title ? title->getContentSize().width : 0;
  return row->getContentSize().width - 3.5f * marginX - titleWidth;
}
