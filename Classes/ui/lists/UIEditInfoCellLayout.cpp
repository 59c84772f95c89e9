/*
 * Builds input rows around a single EditBox, in three layouts: field alone, title and field, or
 * icon and field. Each factory makes a sized cell, adds its decorations and then calls addEditBox,
 * which registers the cell as the box's delegate. Edit events therefore arrive at the cell, which
 * hides its hint and passes the end of editing on to the return callback. The box can be missing
 * if its creation failed, so the accessors check for it.
 */
#include "ui/lists/UIEditInfoCellLayout.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {
constexpr const char* kRequiredMark = "account-asterisk-icon.png";
constexpr const char* kPlainFieldImage = "pub-null-bg-icon.png";
constexpr float kIconRoom = 40.0f;
}  // namespace

UIEditInfoCellLayout* UIEditInfoCellLayout::createCell(const Size& size) {
  auto* cell = new (std::nothrow) UIEditInfoCellLayout();
  if (!cell || !cell->init()) {
    delete cell;
    return nullptr;
  }
  cell->autorelease();
  cell->setContentSize(size);
  cell->setAnchorPoint(Vec2::ZERO);
  return cell;
}

// Clears the return callback, so it can only be set on a finished cell.
bool UIEditInfoCellLayout::init() {
  if (!ui::Layout::init()) return false;
  returnCallback = nullptr;
  return true;
}

void UIEditInfoCellLayout::addEditBox(const Size& boxSize, const std::string& image, const Vec2& anchor,
                                      const Vec2& position, const std::string& placeholder, const std::string& text) {
  editBox = ui::EditBox::create(boxSize, image);
  // The factories still return the cell in this case; it then has no field, getText gives an empty
  // string and the setters do nothing.
  if (!editBox) return;
  editBox->setAnchorPoint(anchor);
  editBox->setPosition(position);
  editBox->setFontName(uiFontName);
  editBox->setFontSize(static_cast<int>(uiFontSize));
  editBox->setFontColor(whiteColor4);
  editBox->setPlaceholderFontName(uiFontName);
  editBox->setPlaceholderFontSize(static_cast<int>(uiFontSize));
  editBox->setPlaceholderFontColor(whiteColor4);
  editBox->setDelegate(this);
  editBox->setText(text.c_str());
  editBox->setPlaceHolder(placeholder.c_str());
  editBox->setInputMode(ui::EditBox::InputMode::SINGLE_LINE);
  // Asks the platform not to remember the typed text for suggestions. A later setInputFlag
  // replaces this choice.
  editBox->setInputFlag(ui::EditBox::InputFlag::SENSITIVE);
  addChild(editBox);
}

UIEditInfoCellLayout* UIEditInfoCellLayout::createField(const Size& size, const std::string& placeholder,
                                                        const std::string& text, const std::string& background) {
  UIEditInfoCellLayout* cell = createCell(size);
  if (!cell) return nullptr;
  // A 600 by 100 cell with margin 20 gets a centred box of 560 by 80.
  cell->addEditBox(Size(size.width - 2 * marginX, size.height * 0.8f), background, Vec2(0.5f, 0.5f),
                   Vec2(size.width * 0.5f, size.height * 0.5f), placeholder, text);
  return cell;
}

UIEditInfoCellLayout* UIEditInfoCellLayout::createTitledField(const Size& size, const std::string& placeholder,
                                                              const std::string& title, const std::string& text,
                                                              const std::string& background) {
  UIEditInfoCellLayout* cell = createCell(size);
  if (!cell) return nullptr;
  cell->titleText = ui::Text::create(title, uiFontName, uiFontSize);
  cell->titleText->setTextColor(whiteColor4);
  cell->titleText->setAnchorPoint(Vec2(0, 0.5f));
  cell->titleText->setPosition(Vec2(marginX, size.height * 0.5f));
  cell->addChild(cell->titleText);
  // The title must exist before the box is sized, since the box takes what the title leaves: 600 -
  // 40 - 150 = 410 for a 150 wide title. With its right edge at 580 it starts at 170, exactly
  // where the title ends.
  float titleWidth = cell->titleText->getContentSize().width;
  cell->addEditBox(Size(size.width - 2 * marginX - titleWidth, size.height * 0.5f), background, Vec2(1, 0.5f),
                   Vec2(size.width - marginX, size.height * 0.5f), placeholder, text);
  return cell;
}

UIEditInfoCellLayout* UIEditInfoCellLayout::createIconField(const Size& size, const std::string& iconImage,
                                                            const std::string& placeholder, const std::string& text,
                                                            bool required) {
  UIEditInfoCellLayout* cell = createCell(size);
  if (!cell) return nullptr;
  if (required) {
    auto* mark = ui::ImageView::create(kRequiredMark);
    mark->setAnchorPoint(Vec2(0, 0.5f));
    mark->setPosition(Vec2(marginX, size.height * 0.65f));
    cell->addChild(mark);
  }
  auto* icon = ui::ImageView::create(iconImage);
  icon->setAnchorPoint(Vec2(0.5f, 0.5f));
  // With margin 20 the icon is centred at 45. In a 600 wide cell the box is 600 - 60 - 40 = 500
  // wide and ends at 580, so it starts at 80, and an icon up to 70 wide stays clear of it.
  icon->setPosition(Vec2(2 * marginX + 5, size.height * 0.5f));
  cell->addChild(icon);
  cell->addEditBox(Size(size.width - 3 * marginX - kIconRoom, size.height * 0.5f), kPlainFieldImage, Vec2(1, 0.5f),
                   Vec2(size.width - marginX, size.height * 0.5f), placeholder, text);
  return cell;
}

std::string UIEditInfoCellLayout::getText() const {
  if (!editBox) return "";
  const char* text = editBox->getText();
  // Building a std::string from a null pointer is undefined, hence the check.
  return text ? text : "";
}

void UIEditInfoCellLayout::setText(const std::string& text) {
  if (editBox) editBox->setText(text.c_str());
}

// The number is cast without a range check, so the caller must pass the value of an existing
// InputFlag.
void UIEditInfoCellLayout::setInputFlag(int flag) {
  if (editBox) editBox->setInputFlag(static_cast<ui::EditBox::InputFlag>(flag));
}

void UIEditInfoCellLayout::setEditable(bool editable) {
  if (!editBox) return;
  editBox->setEnabled(editable);
  editBox->setMaxLength(0);
}

// Works in one direction only: the first non-empty text hides the hint, and emptying the field
// does not bring it back.
void UIEditInfoCellLayout::editBoxTextChanged(ui::EditBox* box, const std::string& text) {
  if (!text.empty() && hintView) hintView->setVisible(false);
}

// Hands over the cell rather than the box, so the receiver can read the result with getText.
void UIEditInfoCellLayout::editBoxReturn(ui::EditBox* box) {
  if (returnCallback) returnCallback(this);
}
