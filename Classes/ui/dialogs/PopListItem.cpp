/*
 * Builds one row of a pick list: a background button, two marks on the same spot and a text to
 * their right. create makes the row at the dialog's width and then fills in the text; setSelected
 * shows or hides the ticked mark.
 */
#include "ui/dialogs/PopListItem.h"

#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"

using namespace cocos2d;

PopListItem* PopListItem::create(const std::string& str) {
  auto* item = new (std::nothrow) PopListItem();
  if (!item || !item->init()) {
    delete item;
    return nullptr;
  }
  item->autorelease();
  item->text->setString(str);
  return item;
}

bool PopListItem::init() { return initWithSize(Size(PopListView::dialogWidth(), kRowHeight)); }

bool PopListItem::initWithSize(const Size& size) {
  if (!ui::Layout::init()) return false;
  selected = false;
  build(size);
  return true;
}

void PopListItem::build(const Size& size) {
  setContentSize(size);
  // The background takes the touch without a click listener of its own, so
  // the list above it sees the touch and reports the row.
  background = ui::Button::create("Edit_box.png");
  background->setScale9Enabled(true);
  background->setContentSize(size);
  background->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
  // No zoom, so the row keeps its size while it is pressed.
  background->setZoomScale(0);
  addChild(background);

  Vec2 mark(size.width * 0.1f, size.height * 0.5f);
  unselectedIcon = ui::ImageView::create("Tools/Tools-unselected.png");
  unselectedIcon->setAnchorPoint(Vec2(0.5f, 0.5f));
  unselectedIcon->setPosition(mark);
  addChild(unselectedIcon);
  // Added after the unticked mark at the same place, so it covers that one when visible; the
  // unticked mark is not hidden.
  selectedIcon = ui::ImageView::create("Tools/Tools-selected.png");
  selectedIcon->setAnchorPoint(Vec2(0.5f, 0.5f));
  selectedIcon->setPosition(mark);
  selectedIcon->setVisible(false);
  addChild(selectedIcon);

  text = ui::Text::create("", uiFontName, uiSmallFontSize + 6);
  text->setAnchorPoint(Vec2(0, 0.5f));
  // On a row 600 wide the marks are centred at 60 and the text starts at 120.
  text->setPosition(Vec2(size.width * 0.2f, size.height * 0.5f));
  text->setTextColor(Color4B::BLACK);
  addChild(text);
}

void PopListItem::setSelected(bool flag) {
  // Skipping is right from the start, as build leaves the ticked mark hidden while selected is
  // false.
  if (flag == selected) return;
  selected = flag;
  if (selectedIcon) selectedIcon->setVisible(flag);
}

std::string PopListItem::getText() const { return text ? text->getString() : std::string(); }
