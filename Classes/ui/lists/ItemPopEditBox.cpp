/*
 * Shows a stored string in a settings row and lets a tap open a page that edits it. The tap runs
 * showEditor, and the page hands its text to setValue, which stores it, tells the callback and
 * then redraws the label. The full text lives in value, while the label gets just a shortened or
 * masked form, so code that needs the text must read it through getText.
 */
#include "ui/lists/ItemPopEditBox.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/lists/StdRowParts.h"

using namespace cocos2d;

ItemPopEditBox* ItemPopEditBox::create() {
  auto* row = new (std::nothrow) ItemPopEditBox();
  if (!row || !row->init()) {
    delete row;
    return nullptr;
  }
  row->autorelease();
  return row;
}

bool ItemPopEditBox::init() {
  if (!ui::Layout::init()) return false;
  masked = false;
  showPasswordOption = false;
  passwordShown = false;
  value.clear();
  setContentSize(Size(screenWidth, StdRowParts::kRowHeight));
  return true;
}

ItemPopEditBox* ItemPopEditBox::createWithText(const std::string& titleArg, const std::string& valueArg,
                                               const std::string& hintArg) {
  ItemPopEditBox* row = create();
  if (!row) return nullptr;
  row->setup(titleArg, valueArg, hintArg);
  return row;
}

void ItemPopEditBox::setup(const std::string& titleArg, const std::string& valueArg, const std::string& hintArg) {
  value = valueArg;
  title = titleArg;
  hint = hintArg;
  titleText = StdRowParts::addTitle(this, title, whiteColor4);
  float width = StdRowParts::valueWidth(this, titleText);
  valueText = StdRowParts::addValueText(
      this, UITemplateLayout::ellipsizeText(value, uiFontName, static_cast<int>(uiFontSize - 4), width));
  arrowButton = StdRowParts::addArrow(this);
  StdRowParts::addBottomLine(this, whiteColor3);
  ui::Layout::setTouchEnabled(true);
  addClickEventListener([this](Ref* sender) { showEditor(sender); });
}

void ItemPopEditBox::showEditor(Ref*) {
  openPage.hold(PopEditBox::show([this](std::string text) { setValue(text); }, value, title, hint, masked,
                                 showPasswordOption, !passwordShown));
}

void ItemPopEditBox::onExit() {
  // A page left open when this row's screen goes away must not write into
  // the row later.
  openPage.close();
  ui::Layout::onExit();
}

void ItemPopEditBox::setValue(const std::string& text) {
  value = text;
  // The callback may rebuild the screen's rows, this one among them.
  retain();
  // The new text is stored before this call, so a callback that asks getText already sees it,
  // while the label still shows the old one.
  if (changedCallback) changedCallback(std::string(value));
  redrawValue();
  release();
}

void ItemPopEditBox::redrawValue() {
  if (!valueText) return;
  if (masked) {
    valueText->setString(PopEditBox::maskFor(value));
    return;
  }
  // The room beside the title is measured again on each redraw, with the label's current font, so
  // a longer value is cut to fit.
  float width = StdRowParts::valueWidth(this, titleText);
  valueText->setString(UITemplateLayout::ellipsizeText(value, valueText->getFontName(),
                                                       static_cast<int>(valueText->getFontSize()), width));
}

void ItemPopEditBox::setPassword(bool flag) {
  // The redraw goes through setValue, so a changed callback that is already set runs too, with the
  // same value. setup draws the plain text, and the mask appears from this call on.
  masked = flag;
  setValue(value);
}

void ItemPopEditBox::setTouchEnabled(bool flag) {
  ui::Layout::setTouchEnabled(flag);
  if (arrowButton) arrowButton->setVisible(flag);
}
