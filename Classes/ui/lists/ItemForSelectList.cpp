/*
 * Builds a check box row and reports clicks without changing its own tick: onClicked hands the row
 * to the callback, and a new state has to come in through showState. createWithOption stores the
 * callback, lets setup build the children, then picks the box picture; this order matters because
 * showState loads no picture while boxImage is null.
 */
#include "ui/lists/ItemForSelectList.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

ItemForSelectList* ItemForSelectList::create() {
  auto* row = new (std::nothrow) ItemForSelectList();
  if (!row || !row->init()) {
    delete row;
    return nullptr;
  }
  row->autorelease();
  return row;
}

bool ItemForSelectList::init() {
  if (!ui::Button::init()) return false;
  clickCallback = nullptr;
  boxImage = nullptr;
  return true;
}

ItemForSelectList* ItemForSelectList::createWithOption(const std::string& text, int position, bool isTicked,
                                                       bool isBlocked, float width, const ClickCallback& callback) {
  ItemForSelectList* row = create();
  if (!row) return nullptr;
  row->clickCallback = callback;
  row->setup(text, position, width);
  row->showState(isTicked, isBlocked);
  return row;
}

void ItemForSelectList::setup(const std::string& text, int position, float width) {
  loadTextures("ListView/ListView_Item_B_h100_N.png", "ListView/ListView_Item_B_h100_S.png");
  setScale9Enabled(true);
  setContentSize(Size(width, kRowHeight));
  boxImage = ui::ImageView::create(kEmptyImage);
  // Half of the 100 high row, so box and label are centred vertically.
  boxImage->setPosition(Vec2(50, 50));
  boxImage->setName("box");
  addChild(boxImage);
  auto* label = ui::Text::create(text, uiFontName, uiSmallFontSize);
  label->setTextColor(Color4B::BLACK);
  label->setAnchorPoint(Vec2(0, 0.5f));
  label->setPosition(Vec2(100, 50));
  addChild(label);
  // The tag lets the callback tell which option the row stands for.
  setTag(position);
  addClickEventListener([this](Ref* sender) { onClicked(sender); });
}

void ItemForSelectList::showState(bool isTicked, bool isBlocked) {
  ticked = isTicked;
  blocked = isBlocked;
  if (!boxImage) return;
  // Blocked wins over ticked: a row with both set shows the blocked picture.
  boxImage->loadTexture(blocked ? kBlockedImage : (ticked ? kTickedImage : kEmptyImage));
}

void ItemForSelectList::onClicked(Ref*) {
  // The callback may remove this row; the extra reference keeps it alive until the call returns.
  retain();
  if (clickCallback) clickCallback(this);
  release();
}
