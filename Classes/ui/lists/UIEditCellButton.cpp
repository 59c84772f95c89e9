/*
 * Lays out a tappable row and runs the pick list behind it. A tap reaches showCallback, which
 * hands over to the click callback if there is one, and otherwise fills a PopListView from the
 * options, in timed batches when there are many. Closing that list leads to onOptionChosen, which
 * copies the picked item into the chosen option and reports through the changed callback. Opening,
 * batch loading, closing and leaving the screen share one retained pointer to the list, and each
 * path that clears it must also release it.
 */
#include "ui/lists/UIEditCellButton.h"

#include <algorithm>

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr int kTextNoChoice = 551;
// Both insets are measured from the row's right edge to the right edge of the piece: in a 600 wide
// row the arrow ends at 570 and the value at 525.
constexpr float kArrowInset = 30;
constexpr float kValueInset = 75;
constexpr const char* kLoaderKey = "UIEditCellButton::loadMoreOptions";

}  // namespace

// The row comes back autoreleased, so the caller has to add it to a parent or retain it before the
// pool drains. Deleting after a failed allocation is fine, as delete accepts null.
UIEditCellButton* UIEditCellButton::allocate() {
  auto* row = new (std::nothrow) UIEditCellButton();
  if (!row || !row->init()) {
    delete row;
    return nullptr;
  }
  row->autorelease();
  return row;
}

// onExit normally gives this reference back; this covers a row freed while it still holds one.
UIEditCellButton::~UIEditCellButton() {
  if (openDialog) openDialog->release();
}

// Clears both callbacks, so the factories may store theirs only after allocate has run. The
// starting key "-1" keeps a fresh row from preselecting anything, unless an option really has that
// key.
bool UIEditCellButton::init() {
  if (!ui::Layout::init()) return false;
  titleText = nullptr;
  valueText = nullptr;
  rowButton = nullptr;
  changedCallback = nullptr;
  clickCallback = nullptr;
  chosen = EditCellOption{"-1", ""};
  editable = false;
  return true;
}

UIEditCellButton* UIEditCellButton::createStyle1(const Size& size, const std::string& title, const std::string& value,
                                                 const Callback& changed, bool showArrow) {
  UIEditCellButton* row = allocate();
  if (!row) return nullptr;
  row->changedCallback = changed;
  row->initStyle1(size, title, value, showArrow);
  return row;
}

UIEditCellButton* UIEditCellButton::createStyle2(const Size& size, const std::string& iconFile,
                                                 const std::string& title, const std::string& value,
                                                 const Callback& changed) {
  UIEditCellButton* row = allocate();
  if (!row) return nullptr;
  row->changedCallback = changed;
  row->initStyle2(size, iconFile, title, value);
  return row;
}

UIEditCellButton* UIEditCellButton::createStyle3(const Size& size, const std::string& title, const std::string& value,
                                                 const Callback& changed, bool showArrow) {
  UIEditCellButton* row = allocate();
  if (!row) return nullptr;
  row->changedCallback = changed;
  row->initStyle3(size, title, value, showArrow);
  return row;
}

// The value argument is ignored and no value text is made, so the value setters do nothing here.
// The callback is stored as the click callback, which means a tap never opens the pick list while
// it is set.
UIEditCellButton* UIEditCellButton::createStyle4(const Size& size, const std::string& iconFile,
                                                 const std::string& title, const std::string&,
                                                 const Callback& click, bool showAsterisk) {
  UIEditCellButton* row = allocate();
  if (!row) return nullptr;
  row->clickCallback = click;
  row->initStyle4(size, iconFile, title, showAsterisk);
  return row;
}

// The value argument is ignored here too. A choice from the list is still stored in the chosen
// option, but the row does not display it.
UIEditCellButton* UIEditCellButton::createStyle5(const Size& size, const std::string& iconFile,
                                                 const std::string& title, const std::string&,
                                                 const Callback& changed) {
  UIEditCellButton* row = allocate();
  if (!row) return nullptr;
  row->changedCallback = changed;
  row->initStyle5(size, iconFile, title);
  return row;
}

UIEditCellButton* UIEditCellButton::createStyle6(const Size& size, const std::string& title, const std::string& value,
                                                 const Callback& changed) {
  UIEditCellButton* row = allocate();
  if (!row) return nullptr;
  row->changedCallback = changed;
  row->initStyle6(size, title, value);
  return row;
}

// Must run before addText and addArrow, which hang their widgets on the button. The button is left
// without a parent on purpose: each style adds it itself, after any icons, so that it is drawn
// over them. Until then only the autorelease pool keeps it alive.
void UIEditCellButton::buildFrame(const Size& size) {
  setContentSize(size);
  setAnchorPoint(Vec2::ZERO);
  rowButton = ui::Button::create();
  // Has to come before the size is set: without scale-9 a button takes its size from its texture,
  // and this one has none.
  rowButton->setScale9Enabled(true);
  rowButton->setContentSize(Size(size.width, size.height * 0.8f));
  rowButton->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
  rowButton->setZoomScale(0);
  rowButton->addClickEventListener([this](Ref* sender) { showCallback(sender); });
}

// Texts and arrows hang on the row button, whose origin sits 0.1 of the
// row height above the row's; y is given in the row's space.
ui::Text* UIEditCellButton::addText(const std::string& text, int fontSize, float anchorX, float x) {
  auto* label = ui::Text::create(text, uiFontName, static_cast<float>(fontSize));
  label->setAnchorPoint(Vec2(anchorX, 0.5f));
  label->setTextColor(whiteColor4);
  // Half the button is also the middle of the row: for a height of 100 the button is 80 high and
  // starts at 10, so 40 in the button is 50 in the row. x needs no such shift, as the button is as
  // wide as the row.
  label->setPosition(Vec2(x, rowButton->getContentSize().height * 0.5f));
  rowButton->addChild(label);
  return label;
}

static ui::ImageView* addArrow(ui::Button* button, const std::string& image, float x) {
  auto* arrow = ui::ImageView::create(image);
  arrow->setAnchorPoint(Vec2(1, 0.5f));
  arrow->setPosition(Vec2(x, button->getContentSize().height * 0.5f));
  button->addChild(arrow);
  return arrow;
}

// Icons hang on the row itself, not on the button, so their height is taken from the row.
static ui::ImageView* addIcon(Node* row, const std::string& image, float anchorX, float x) {
  auto* icon = ui::ImageView::create(image);
  icon->setAnchorPoint(Vec2(anchorX, 0.5f));
  icon->setPosition(Vec2(x, row->getContentSize().height * 0.5f));
  row->addChild(icon);
  return icon;
}

void UIEditCellButton::addBottomLine() {
  UITemplateLayout* line = UITemplateLayout::createLine(Size(getContentSize().width, 1), whiteColor3, 100, marginX);
  if (!line) return;
  line->setPosition(Vec2::ZERO);
  addChild(line);
}

void UIEditCellButton::initStyle1(const Size& size, const std::string& title, const std::string& value,
                                  bool showArrow) {
  buildFrame(size);
  addChild(rowButton);
  if (showArrow) addArrow(rowButton, "video-setting-arrow-icon.png", size.width - kArrowInset);
  titleText = addText(title, static_cast<int>(uiFontSize), 0, marginX);
  valueText = addText(value, static_cast<int>(uiFontSize) - 4, 1, size.width - kValueInset);
  valueText->setOpacity(100);
}

void UIEditCellButton::initStyle2(const Size& size, const std::string& iconFile, const std::string& title,
                                  const std::string& value) {
  buildFrame(size);
  ui::ImageView* icon = addIcon(this, iconFile, 0, marginX);
  addChild(rowButton);
  addArrow(rowButton, "pub_arrow.png", size.width - kArrowInset);
  // Title and value are chained left to right: with margin 20 and a 40 wide icon the title starts
  // at 65, and a 100 wide title puts the value at 180. These positions are not recomputed when a
  // text changes later.
  float titleX = marginX + icon->getContentSize().width + 5;
  // Not stored in titleText, so setTitleFontSize has no effect in this style.
  ui::Text* title2 = addText(title, static_cast<int>(uiFontSize), 0, titleX);
  valueText = addText(value, static_cast<int>(uiFontSize), 0, titleX + title2->getContentSize().width + 15);
}

void UIEditCellButton::initStyle3(const Size& size, const std::string& title, const std::string& value,
                                  bool showArrow) {
  initStyle1(size, title, value, showArrow);
  addBottomLine();
}

void UIEditCellButton::initStyle4(const Size& size, const std::string& iconFile, const std::string& title,
                                  bool showAsterisk) {
  buildFrame(size);
  if (showAsterisk) {
    auto* asterisk = ui::ImageView::create("account-asterisk-icon.png");
    asterisk->setAnchorPoint(Vec2(0, 0.5f));
    asterisk->setPosition(Vec2(marginX, size.height * 0.65f));
    addChild(asterisk);
  }
  addIcon(this, iconFile, 0.5f, 70);
  addChild(rowButton);
  addArrow(rowButton, "pub_arrow.png", size.width - kArrowInset);
  titleText = addText(title, static_cast<int>(uiFontSize), 0, 104);
  titleText->setColor(textGrey);
}

void UIEditCellButton::initStyle5(const Size& size, const std::string& iconFile, const std::string& title) {
  buildFrame(size);
  addIcon(this, iconFile, 0, marginX);
  addChild(rowButton);
  addArrow(rowButton, "pub_arrow.png", size.width - kArrowInset);
  addText(title, static_cast<int>(uiFontSize), 0, 95);
}

void UIEditCellButton::initStyle6(const Size& size, const std::string& title, const std::string& value) {
  buildFrame(size);
  addChild(rowButton);
  titleText = addText(title, static_cast<int>(uiFontSize), 0, marginX);
  valueText = addText(value, static_cast<int>(uiFontSize) - 4, 1, size.width - kValueInset);
  ui::ImageView* arrow = addArrow(rowButton, "video-setting-arrow-icon.png", size.width - kArrowInset);
  // setEditable finds the arrow by this name and shows it only while the row is editable. The
  // arrows of the other styles have no name and stay as they are.
  arrow->setName("arrow");
  arrow->setVisible(false);
  addBottomLine();
}

// Takes any option, even one absent from the list, and does not fire the changed callback.
void UIEditCellButton::setOption(const EditCellOption& option) {
  if (valueText) valueText->setString(option.text);
  chosen = option;
}

// The first option with the key wins; an unknown key leaves the current choice and its text
// untouched.
void UIEditCellButton::selectOptionByKey(const std::string& key) {
  for (const EditCellOption& option : options) {
    if (option.key != key) continue;
    setOption(option);
    return;
  }
}

std::string UIEditCellButton::getValueText() const { return valueText ? valueText->getString() : std::string(); }

// Changes only what is displayed. The chosen option keeps its own text and key, so the two can
// differ after this call.
void UIEditCellButton::setValueText(const std::string& text) {
  if (valueText) valueText->setString(text);
}

void UIEditCellButton::setValueTextColor(const Color4B& colour) {
  if (valueText) valueText->setTextColor(colour);
}

void UIEditCellButton::setValueOpacity(int opacity) {
  // Clamped before the cast, because a byte wraps: 300 would turn into 44 instead of full opacity.
  if (valueText) valueText->setOpacity(static_cast<uint8_t>(std::clamp(opacity, 0, 255)));
}

void UIEditCellButton::setValueFontSize(int size) {
  if (valueText) valueText->setFontSize(static_cast<float>(size));
}

void UIEditCellButton::setTitleFontSize(int size) {
  if (titleText) titleText->setFontSize(static_cast<float>(size));
}

void UIEditCellButton::setEditable(bool flag) {
  editable = flag;
  if (!rowButton) return;
  rowButton->setEnabled(flag);
  if (Node* arrow = rowButton->getChildByName("arrow")) arrow->setVisible(flag);
}

// Adds the half-open range from..to, cut off at the end of the options. The key travels as the
// item's node name, which is where onOptionChosen reads it back.
void UIEditCellButton::appendOptions(PopListView* dialog, size_t from, size_t to) {
  for (size_t i = from; i < to && i < options.size(); ++i) {
    PopListItem* item = PopListItem::create(options[i].text);
    if (!item) continue;
    item->setName(options[i].key);
    dialog->addCustomItem(item);
  }
}

void UIEditCellButton::showCallback(Ref*) {
  if (clickCallback) {
    clickCallback(this);
    return;
  }
  if (options.empty()) {
    PopListView::showMessage(getLangString(kTextNoChoice), "", nullptr);
    return;
  }
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return;
  PopListView* dialog = PopListView::create();
  if (!dialog) return;
  // Up to 50 options go in at once; with 51 only the first 20 do, and the scheduled loader brings
  // the rest while the list is already on screen.
  if (options.size() <= kAllAtOnce) {
    appendOptions(dialog, 0, options.size());
  } else {
    appendOptions(dialog, 0, kBatch);
    listedCount = kBatch;
    schedule([this](float dt) { loadMoreOptions(dt); }, kLoaderKey);
  }
  // The index counts within the options, so in a long list it may name a row that the loader has
  // yet to append, such as 45 when 20 are listed.
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].key != chosen.key) continue;
    dialog->setSelectedIndex(static_cast<int>(i));
    break;
  }
  dialog->setCloseCallback([this](Ref* closing) { onOptionChosen(closing); });
  dialog->updateLayout();
  // Gives back the reference on an earlier list before the pointer is overwritten; otherwise that
  // list would leak.
  if (openDialog) openDialog->release();
  openDialog = dialog;
  openDialog->retain();
  scene->addChild(dialog, kListZOrder, kListName);
}

// The retained pointer can outlive the list's time on screen, so having a parent is what counts as
// open.
PopListView* UIEditCellButton::openList() const {
  return openDialog && openDialog->getParent() ? openDialog : nullptr;
}

// Runs once per scheduler tick until the options are used up or the list is gone. With 51 options,
// 20 are there from the start, the first pass adds 20 (40 < 51) and the second adds the last 11
// and stops, leaving the counter at 60. The next long list resets it.
void UIEditCellButton::loadMoreOptions(float) {
  PopListView* dialog = openList();
  if (!dialog) {
    unschedule(kLoaderKey);
    return;
  }
  if (listedCount + kBatch < options.size()) {
    appendOptions(dialog, listedCount, listedCount + kBatch);
    listedCount += kBatch;
  } else {
    appendOptions(dialog, listedCount, options.size());
    listedCount += kBatch;
    unschedule(kLoaderKey);
  }
  dialog->refreshList();
}

// Closing without a selection keeps the old choice but still fires the changed callback, so a
// listener must not take the call as proof of a change.
void UIEditCellButton::onOptionChosen(Ref* closing) {
  auto* dialog = dynamic_cast<PopListView*>(closing);
  if (dialog && dialog->getSelectedItem()) {
    auto* item = dynamic_cast<PopListItem*>(dialog->getSelectedItem());
    std::string text = item ? item->getText() : std::string();
    if (valueText) valueText->setString(text);
    chosen.text = text;
    chosen.key = dialog->getSelectedItem()->getName();
  }
  // Only the list this row holds is released. Clearing the pointer also makes a loader that is
  // still scheduled stop on its next pass.
  if (dialog && dialog == openDialog) {
    openDialog = nullptr;
    dialog->release();  // the closing dialog holds itself until its removal
  }
  // The callback may remove this row from its parent; the extra reference keeps the row, and the
  // callback stored in it, alive until the call returns.
  retain();
  if (changedCallback) changedCallback(this);
  release();
}

void UIEditCellButton::onExit() {
  // A list left open when this row's screen goes away must not call back
  // into the row or its screen later.
  if (openDialog) {
    PopListView* dialog = openDialog;
    // Cleared before the removal, so code that runs during it finds no open list and cannot
    // release the same reference twice.
    openDialog = nullptr;
    if (dialog->getParent()) dialog->removeFromParentAndCleanup(true);
    dialog->release();
  }
  unschedule(kLoaderKey);
  ui::Layout::onExit();
}
