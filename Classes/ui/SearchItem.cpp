/*
 * Builds a pick-list row from a button that fills it, two icons at one spot and a caption.
 * create() sets the caption last, because initWithSize() makes the text through build(). A click
 * goes to the callback alone, and the mark changes when setSelected() is called.
 */
#include "ui/SearchItem.h"

#include "ui/LayoutValues.h"

using namespace cocos2d;

SearchItem* SearchItem::create(const Size& size, const std::string& str) {
  auto* item = new (std::nothrow) SearchItem();
  if (!item || !item->initWithSize(size)) {
    delete item;
    return nullptr;
  }
  item->autorelease();
  item->text->setString(str);
  return item;
}

bool SearchItem::initWithSize(const Size& size) {
  if (!ui::Layout::init()) return false;
  selected = false;
  setContentSize(size);
  build();
  return true;
}

void SearchItem::build() {
  const Size& size = getContentSize();
  background = ui::Button::create("Edit_box.png");
  background->setScale9Enabled(true);
  background->setContentSize(size);
  background->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
  background->setZoomScale(0);
  background->addClickEventListener([this](Ref*) {
    // The callback may take this row out of its list; the extra reference keeps the row, and the
    // function being run, alive until it returns.
    retain();
    if (clickCallback) clickCallback(this);
    release();
  });
  addChild(background);

  Vec2 mark(size.width * 0.1f, size.height * 0.5f);
  unselectedIcon = ui::ImageView::create("Tools/Tools-unselected.png");
  unselectedIcon->setPosition(mark);
  addChild(unselectedIcon);
  selectedIcon = ui::ImageView::create("Tools/Tools-selected.png");
  selectedIcon->setPosition(mark);
  // Drawn over the unselected icon, so setSelected() toggles this one and leaves the other
  // visible.
  selectedIcon->setVisible(false);
  addChild(selectedIcon);

  text = ui::Text::create("", uiFontName, uiSmallFontSize + 6);
  text->setAnchorPoint(Vec2(0, 0.5f));
  text->setPosition(Vec2(size.width * 0.2f, size.height * 0.5f));
  text->setTextColor(Color4B::BLACK);
  addChild(text);
}

void SearchItem::setSelected(bool flag) {
  if (flag == selected) return;
  selected = flag;
  if (selectedIcon) selectedIcon->setVisible(flag);
}
