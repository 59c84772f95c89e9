/*
 * Shows a settings row and keeps its current selection. A click leads to showList, which opens a
 * list box on the options and that selection; the box's result goes to onResult, which stores it
 * and then calls changedCallback. The callback gets just the row, so the choice is read through
 * getSelectedIndices.
 */
#include "ui/lists/ItemMutilSelectOneListStd.h"

#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/lists/ListViewForSelectList.h"
#include "ui/lists/StdRowParts.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

// Language text shown when there are no options to choose from.
constexpr int kTextNoModel = 419;

}  // namespace

ItemMutilSelectOneListStd* ItemMutilSelectOneListStd::create() {
  auto* row = new (std::nothrow) ItemMutilSelectOneListStd();
  if (!row || !row->init()) {
    delete row;
    return nullptr;
  }
  row->autorelease();
  return row;
}

bool ItemMutilSelectOneListStd::init() {
  if (!ui::Layout::init()) return false;
  setContentSize(Size(screenWidth, StdRowParts::kRowHeight));
  return true;
}

ItemMutilSelectOneListStd* ItemMutilSelectOneListStd::createWithOptions(
    const std::string& title, const Callback& changed, const std::vector<std::string>& opts,
    const std::vector<std::vector<int>>& excl, const std::vector<int>& vals, const std::vector<int>& selected) {
  ItemMutilSelectOneListStd* row = create();
  if (!row) return nullptr;
  row->changedCallback = changed;
  row->options = opts;
  row->exclusions = excl;
  row->values = vals;
  row->selectedIndices = selected;
  StdRowParts::addPlainTitle(row, title);
  row->valueText = StdRowParts::addValueText(row, "Advanced");
  StdRowParts::addArrow(row);
  StdRowParts::addBottomLine(row, Color3B::WHITE);
  // A cocos2d Layout ignores touches by default, so the click listener would not fire without
  // this.
  row->setTouchEnabled(true);
  row->addClickEventListener([row](Ref* sender) { row->showList(sender); });
  return row;
}

void ItemMutilSelectOneListStd::showList(Ref*) {
  if (options.empty()) {
    PopListView::showMessage(getLangString(kTextNoModel), "", nullptr);
    return;
  }
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return;
  // The lambda keeps a plain this, so the box is held for onExit to close before the row can go.
  openBox.hold(ListViewForSelectList::show(scene, options, exclusions, values, selectedIndices,
                                           [this](std::vector<int> result) { onResult(result); }));
}

void ItemMutilSelectOneListStd::onExit() {
  // A box left open when this row's screen goes away must not call back
  // into the row or its screen later.
  openBox.close();
  ui::Layout::onExit();
}

void ItemMutilSelectOneListStd::onResult(const std::vector<int>& result) {
  // Stored before the callback runs, so the callback reads the new selection; the reference taken
  // next keeps the row alive if the callback removes it.
  selectedIndices = result;
  retain();
  if (changedCallback) changedCallback(this);
  release();
}
