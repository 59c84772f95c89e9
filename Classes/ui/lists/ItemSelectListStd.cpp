/*
 * Lets the user pick one of several texts in a dialog laid over the running scene. setup stores
 * the options and wires the tap to showList, which fills the dialog and keeps a reference to it in
 * openDialog. When the dialog closes, onListClosed takes over its index, updates the label and
 * runs the callback. selectedIndex is either a valid position in options or -1.
 */
#include "ui/lists/ItemSelectListStd.h"

#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/dialogs/PopListView.h"
#include "ui/lists/StdRowParts.h"
#include "ui/lists/UIEditCellButton.h"

using namespace cocos2d;

ItemSelectListStd* ItemSelectListStd::create() {
  auto* row = new (std::nothrow) ItemSelectListStd();
  if (!row || !row->init()) {
    delete row;
    return nullptr;
  }
  row->autorelease();
  return row;
}

ItemSelectListStd* ItemSelectListStd::createWithOptions(const std::string& title, const Callback& changed,
                                                        const std::vector<std::string>& list, int index,
                                                        bool bottomLine) {
  ItemSelectListStd* row = create();
  if (!row) return nullptr;
  row->setup(title, changed, list, index);
  if (bottomLine) StdRowParts::addBottomLine(row, whiteColor3);
  return row;
}

ItemSelectListStd::~ItemSelectListStd() {
  if (openDialog) openDialog->release();
}

bool ItemSelectListStd::init() {
  if (!ui::Layout::init()) return false;
  selectedIndex = -1;
  options.clear();
  changedCallback = nullptr;
  arrowButton = nullptr;
  valueText = nullptr;
  setContentSize(Size(screenWidth, kRowHeight));
  return true;
}

int ItemSelectListStd::clamp(int index) const {
  if (index < 0) index = 0;
  // The upper bound is applied last, so an empty list always yields -1: index 0 is not below size
  // 0 and becomes 0 - 1. With three options, 7 becomes 2 and -4 becomes 0.
  if (index >= static_cast<int>(options.size())) index = static_cast<int>(options.size()) - 1;
  return index;
}

void ItemSelectListStd::setup(const std::string& title, const Callback& changed,
                              const std::vector<std::string>& list, int index) {
  options = list;
  changedCallback = changed;
  selectedIndex = clamp(index);
  StdRowParts::addTitle(this, title, whiteColor4);
  // With no options the row keeps just its title: no label, no arrow and no tap handler, which is
  // why other methods test valueText.
  if (selectedIndex < 0) return;
  valueText = StdRowParts::addValueText(this, options[selectedIndex]);
  arrowButton = StdRowParts::addArrow(this);
  setTouchEnabled(true);
  addClickEventListener([this](Ref* sender) { showList(sender); });
}

void ItemSelectListStd::setSelectedIndex(int index) {
  // A change made from code updates the label but does not run changedCallback; only a choice in
  // the dialog does that.
  selectedIndex = clamp(index);
  if (valueText && selectedIndex >= 0) valueText->setString(options[selectedIndex]);
}

void ItemSelectListStd::showList(Ref*) {
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return;
  PopListView* dialog = PopListView::create();
  if (!dialog) return;
  for (size_t i = 0; i < options.size(); ++i) {
    PopListItem* item = PopListItem::create(options[i]);
    if (!item) continue;
    // The name carries the option's position as text, for example "2" for the third option.
    item->setName(std::to_string(i));
    dialog->addCustomItem(item);
  }
  dialog->setSelectedIndex(selectedIndex);
  dialog->setCloseCallback([this](Ref* closing) { onListClosed(closing); });
  dialog->updateLayout();
  if (openDialog) openDialog->release();
  openDialog = dialog;
  openDialog->retain();
  scene->addChild(dialog, UIEditCellButton::kListZOrder, UIEditCellButton::kListName);
}

void ItemSelectListStd::onListClosed(Ref* closing) {
  auto* dialog = dynamic_cast<PopListView*>(closing);
  if (!dialog) return;
  if (dialog == openDialog) {
    openDialog = nullptr;
    dialog->release();  // the closing dialog holds itself until its removal
  }
  int index = dialog->getSelectedIndex();
  // An index outside the options means nothing was chosen, so the old selection stays and the
  // callback is not run.
  if (index < 0 || index >= static_cast<int>(options.size())) return;
  selectedIndex = index;
  if (valueText) valueText->setString(options[index]);
  // The callback may remove this row from its screen, so the row holds itself until the call
  // returns.
  retain();
  if (changedCallback) changedCallback(this);
  release();
}

void ItemSelectListStd::onExit() {
  // A list left open when this row's screen goes away must not call back
  // into the row or its screen later.
  if (openDialog) {
    PopListView* dialog = openDialog;
    // Cleared before the removal, so that if removing the dialog leads back into onListClosed, the
    // reference is not released there and again below.
    openDialog = nullptr;
    if (dialog->getParent()) dialog->removeFromParentAndCleanup(true);
    dialog->release();
  }
  ui::Layout::onExit();
}
