/*
 * Builds a choice whose button covers it entirely and passes clicks to the owner with the item,
 * not the button, as sender, so the owner can read the item's tag. A click doesn't change the
 * selection by itself; the owner does that through setSelected.
 */
#include "player/history/SelectTimeItem.h"

using namespace cocos2d;

SelectTimeItem* SelectTimeItem::create(const Size& size, const std::string& label) {
  auto* item = new (std::nothrow) SelectTimeItem();
  if (item && item->init(size, label)) {
    item->autorelease();
    return item;
  }
  // Also reached with a null item, where delete does nothing.
  delete item;
  return nullptr;
}

bool SelectTimeItem::init(const Size& size, const std::string& label) {
  if (!ui::Layout::init()) return false;
  setContentSize(size);
  button_ = ui::Button::create();
  button_->setScale9Enabled(true);
  button_->setContentSize(size);
  button_->setZoomScale(0);
  button_->setPressedActionEnabled(false);
  button_->setAnchorPoint(Vec2::ZERO);
  button_->setPosition(Vec2::ZERO);
  button_->setName("button");
  // The item keeps itself alive while its owner reacts to the click.
  button_->addClickEventListener([this](Ref*) {
    retain();
    if (click_) click_(this);
    release();
  });
  addChild(button_);
  unselectedIcon_ = ui::ImageView::create("tool-unselect-icon.png");
  unselectedIcon_->setPosition(Vec2(size.width / 2, size.height / 2));
  addChild(unselectedIcon_);
  selectedIcon_ = ui::ImageView::create("tool-select-icon.png");
  selectedIcon_->setPosition(Vec2(size.width / 2, size.height / 2));
  selectedIcon_->setVisible(false);
  selectedIcon_->setName("selected");
  // Added after the unselected icon at the same spot, so it is drawn over it; setSelected
  // therefore switches this icon alone.
  addChild(selectedIcon_);
  auto* text = ui::Text::create(label, "fonts/arial.ttf", 22);
  text->setPosition(Vec2(size.width / 2, 20));
  addChild(text);
  return true;
}

void SelectTimeItem::setSelected(bool selected) {
  selected_ = selected;
  selectedIcon_->setVisible(selected);
}
