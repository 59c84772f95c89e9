/*
 * Builds list rows in four layouts from shared parts. Each init method first calls beginRow, which
 * sets the size that the later parts read for their positions, then adds its widgets and passes
 * the text to setValue last, once valueText exists. Taps are reported by the arrow image alone,
 * through clickCallback, so rows made by initWithValue or initTwoLines report none.
 */
#include "ui/lists/ListItemLayout.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"

using namespace cocos2d;

namespace {
constexpr const char* kArrowImage = "pub_arrow.png";
constexpr const char* kNoValue = "Unknow";
}  // namespace

ListItemLayout* ListItemLayout::create(const Size& size, const std::string& title, const std::string& value) {
  auto* row = new (std::nothrow) ListItemLayout();
  if (row && row->initWithArrow(size, title, value)) {
    row->autorelease();
    return row;
  }
  delete row;
  return nullptr;
}

bool ListItemLayout::beginRow(const Size& size) {
  if (!ui::Layout::init()) return false;
  arrowImage = nullptr;
  // Initialising drops any callback, so set clickCallback after the row has been created.
  clickCallback = nullptr;
  setContentSize(size);
  setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
  setBackGroundColor(Color3B::GRAY);
  // Opacity 0 leaves the grey fill invisible until someone raises it.
  setBackGroundColorOpacity(0);
  return true;
}

void ListItemLayout::addTitle(const std::string& title) {
  auto* t = ui::Text::create(title, uiFontName, uiFontSize);
  t->setTextColor(whiteColor4);
  t->setAnchorPoint(Vec2(0, 0.5f));
  t->setPosition(Vec2(marginX, getContentSize().height * 0.5f));
  addChild(t);
}

void ListItemLayout::addValue(float fontSize, float y) {
  valueText = ui::Text::create("", uiFontName, fontSize);
  valueText->setTextColor(Color4B(textGrey, 255));
  valueText->setAnchorPoint(Vec2(1, 0.5f));
  // The value is anchored at its right edge and ends three margins from the border, which leaves
  // room for the arrow that ends one margin from it.
  valueText->setPosition(Vec2(getContentSize().width - 3 * marginX, y));
  addChild(valueText);
}

void ListItemLayout::addArrow() {
  arrowImage = ui::ImageView::create(kArrowImage);
  arrowImage->setAnchorPoint(Vec2(1, 0.5f));
  arrowImage->setPosition(Vec2(getContentSize().width - marginX, getContentSize().height * 0.5f));
  arrowImage->setTouchEnabled(true);
  arrowImage->addClickEventListener([this](Ref*) {
    retain();
    // The callback is looked up at tap time, so it can be set or replaced after the arrow is
    // built. The retain around it covers a callback that removes the row.
    if (clickCallback) clickCallback(this);
    release();
  });
  addChild(arrowImage);
}

void ListItemLayout::addSeparator(const Color3B& colour) {
  float width = getContentSize().width;
  // In landscape the line spans half the row: a row 1000 wide gets a line of 500.
  if (designSize.width > designSize.height) width *= 0.5f;
  UITemplateLayout* line = UITemplateLayout::createLine(Size(width, 1), colour, 100, marginX);
  line->setPosition(Vec2::ZERO);
  addChild(line);
}

void ListItemLayout::setValue(const std::string& value) {
  if (valueText) valueText->setString(value.empty() ? kNoValue : value);
}

bool ListItemLayout::initWithArrow(const Size& size, const std::string& title, const std::string& value) {
  if (!beginRow(size)) return false;
  addTitle(title);
  addValue(uiFontSize - 6, size.height * 0.5f);
  addArrow();
  addSeparator(whiteColor3);
  setValue(value);
  return true;
}

bool ListItemLayout::initWithValue(const Size& size, const std::string& title, const std::string& value) {
  if (!beginRow(size)) return false;
  addTitle(title);
  addValue(uiFontSize - 6, size.height * 0.5f);
  addSeparator(whiteColor3);
  setValue(value);
  return true;
}

bool ListItemLayout::initTwoLines(const Size& size, const std::string& title, const std::string& value) {
  if (!beginRow(size)) return false;
  auto* t = ui::Text::create(title, uiFontName, uiFontSize - 4);
  t->setAnchorPoint(Vec2(0, 0.5f));
  // The title is centred in the upper half and the value in the lower: in a row 100 high they sit
  // at 75 and 25.
  t->setPosition(Vec2(marginX, size.height * 0.75f));
  addChild(t);
  addValue(uiFontSize - 6, size.height * 0.25f);
  addSeparator(Color3B::WHITE);
  setValue(value);
  return true;
}

bool ListItemLayout::initWithIcon(const Size& size, const std::string& icon, const std::string& text) {
  if (!beginRow(size)) return false;
  iconImage = ui::ImageView::create(icon);
  iconImage->setAnchorPoint(Vec2(0, 0.5f));
  iconImage->setPosition(Vec2(marginX, size.height * 0.5f));
  addChild(iconImage);
  valueText = ui::Text::create("", uiFontName, uiFontSize);
  valueText->setTextColor(Color4B(whiteColor3, 255));
  valueText->setAnchorPoint(Vec2(0, 0.5f));
  // The text starts 5 units after the icon, so its place depends on the loaded image's width: a 40
  // wide icon puts it at marginX + 45.
  valueText->setPosition(Vec2(marginX + iconImage->getContentSize().width + 5, size.height * 0.5f));
  addChild(valueText);
  addArrow();
  addSeparator(whiteColor3);
  setValue(text);
  return true;
}
