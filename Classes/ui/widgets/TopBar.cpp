/*
 * Lays out a bar of design width with an optional title and two replaceable widgets at its ends.
 * Both ends go through one replacement routine, which removes the old widget, stores the new one
 * and adds it as a child. Positions are worked out from the sizes at the time of the call, so a
 * later change of size needs the widget set again.
 */
#include "ui/widgets/TopBar.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

TopBar* TopBar::create() {
  auto* bar = new (std::nothrow) TopBar();
  if (bar && bar->init()) {
    bar->autorelease();
    return bar;
  }
  delete bar;
  return nullptr;
}

TopBar* TopBar::createWithTitle(const std::string& title) {
  TopBar* bar = create();
  if (!bar) return nullptr;
  bar->titleText = ui::Text::create(title, uiFontName, uiFontSize);
  bar->titleText->setPosition(Vec2(bar->getContentSize().width * 0.5f, bar->getContentSize().height * 0.5f));
  bar->addChild(bar->titleText);
  return bar;
}

bool TopBar::init() {
  if (!ui::Layout::init()) return false;
  titleText = nullptr;
  rightButton = nullptr;
  leftButton = nullptr;
  setContentSize(Size(designSize.width, topBarHeight));
  return true;
}

void TopBar::setTitle(const std::string& title) {
  // A bar made by plain create has no title label, so this does nothing there.
  if (titleText) titleText->setString(title);
}

// The slot is passed by reference, so the member itself is updated, also to null.
void TopBar::replaceSlot(ui::Widget*& slot, ui::Widget* widget, const Vec2& centre) {
  // The new widget may be the one in the slot now: keep it alive while the
  // slot is emptied.
  if (widget) widget->retain();
  if (slot) slot->removeFromParentAndCleanup(true);
  slot = widget;
  if (!widget) return;
  widget->setAnchorPoint(Vec2(0.5f, 0.5f));
  widget->setPosition(centre);
  addChild(widget);
  // Balances the retain above; from here the bar's child list holds the widget.
  widget->release();
}

void TopBar::setLeftButton(ui::Widget* widget, float dx, float dy) {
  float half = widget ? widget->getContentSize().width * 0.5f : 0;
  replaceSlot(leftButton, widget, Vec2(half + marginX + dx, getContentSize().height * 0.5f + dy));
}

void TopBar::setRightButton(ui::Widget* widget, float dx, float dy) {
  float half = widget ? widget->getContentSize().width * 0.5f : 0;
  replaceSlot(rightButton, widget,
              Vec2(getContentSize().width - marginX - half + dx, getContentSize().height * 0.5f + dy));
}

void TopBar::setLeftButtonVisible(bool visible) {
  if (leftButton) leftButton->setVisible(visible);
}

void TopBar::setRightButtonVisible(bool visible) {
  if (rightButton) rightButton->setVisible(visible);
}

void TopBar::resetButtonsTouch() {
  for (ui::Widget* w : {rightButton, leftButton}) {
    if (!w) continue;
    // Enabling touch that is already on does nothing, hence off first. A widget whose touch was
    // off ends up with it on.
    w->setTouchEnabled(false);
    w->setTouchEnabled(true);
  }
}
