/*
 * Puts a title and a two-icon switch into one settings row. A tap on the switch reaches
 * onSwitchClicked, which flips the SelectItem and then runs the callback with the row as sender.
 * The row keeps no flag of its own, so isOn reads the state straight from the switch.
 */
#include "ui/lists/ItemSwitchButtonStd.h"

#include "ui/base/LayoutValues.h"
#include "ui/lists/StdRowParts.h"
#include "ui/widgets/SelectItem.h"

using namespace cocos2d;

ItemSwitchButtonStd* ItemSwitchButtonStd::create() {
  auto* row = new (std::nothrow) ItemSwitchButtonStd();
  if (!row || !row->init()) {
    delete row;
    return nullptr;
  }
  row->autorelease();
  return row;
}

bool ItemSwitchButtonStd::init() {
  if (!ui::Layout::init()) return false;
  switchItem = nullptr;
  changedCallback = nullptr;
  setContentSize(Size(screenWidth, StdRowParts::kRowHeight));
  return true;
}

ItemSwitchButtonStd* ItemSwitchButtonStd::createWithTitle(const std::string& title, const Callback& changed, bool on,
                                                          const std::string&, const std::string&,
                                                          const std::string&, const std::string&) {
  ItemSwitchButtonStd* row = create();
  if (!row) return nullptr;
  row->changedCallback = changed;
  StdRowParts::addTitle(row, title, whiteColor4);
  SelectItem* item =
      SelectItem::createCentered(Size(90, 64), "setting-switch-off-icon.png", "setting-switch-on-icon.png");
  // Without the switch the caller still gets a row with its title, and isOn then reports false.
  if (!item) return row;
  item->setSwapIcons(true);
  item->setAnchorPoint(Vec2(1, 0.5f));
  item->setPosition(Vec2(row->getContentSize().width - marginX, StdRowParts::kMidY));
  item->setSelected(on);
  item->setClickCallback([row](Ref* sender) { row->onSwitchClicked(sender); });
  row->addChild(item);
  row->switchItem = item;
  return row;
}

bool ItemSwitchButtonStd::isOn() const { return switchItem && switchItem->isSelected(); }

void ItemSwitchButtonStd::onSwitchClicked(Ref*) {
  if (!switchItem) return;
  // Flipped before the callback, so that isOn already gives the new state there.
  switchItem->setSelected(!switchItem->isSelected());
  // Keeps the row alive if the callback removes it from the screen.
  retain();
  if (changedCallback) changedCallback(this);
  release();
}
