/*
 * Builds cocos2d widgets and hangs them on the screen or list the caller passes in. A form is put
 * together from the top down: addTopBar, addRowList, then the rows in the order they should
 * appear, because each row goes to the end of the list. Most rows take their width from the list's
 * content size, so the list must be sized before they are added. Taps reach the form through
 * Action callbacks copied into the listeners. showCodeDialog works apart from the list and
 * attaches a dialog to a given node.
 */
#include "account/AccountFormRows.h"

#include "core/base/AppValues.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseLayout.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;

namespace {
constexpr int kTextReset = 563;
constexpr int kDialogZOrder = 1000;
const Color3B kDialogGrey(106, 106, 106);
}  // namespace

void AccountFormRows::addTopBar(BaseLayout* screen, int titleText, const Action& back, const Action& done) {
  const Size size = screen->getContentSize();
  screen->topBar = TopBar::createWithTitle(getLangString(titleText));
  // The y axis points up, so this leaves the status bar strip free above the bar. addRowList takes
  // the same sum off the list height, so the two must change together: with a screen height of
  // 1136, a bar of 88 and a status bar of 40, both come to 1008.
  screen->topBar->setPosition(Vec2(0, size.height - topBarHeight - statusBarHeight));
  screen->addChild(screen->topBar);
  auto* backButton = ui::Button::create("pub_back.png");
  backButton->setName("back");
  // The listener keeps its own copy of the action, since the caller's reference may be gone when
  // the tap comes. Calling an empty std::function throws, hence the test.
  backButton->addClickEventListener([back](Ref*) {
    if (back) back();
  });
  screen->topBar->setLeftButton(backButton, 0, 0);
  // An empty done action means no right button, which is why the listener below can call done
  // without a test.
  if (!done) return;
  auto* doneButton = ui::Button::create();
  doneButton->setName("done");
  // Scale-9 mode must come before the size: it stops the button from fitting itself to its
  // content, so the fixed square set next is kept.
  doneButton->setScale9Enabled(true);
  doneButton->setContentSize(Size(iconButtonSize, iconButtonSize));
  doneButton->setTitleText(getLangString(kTextDone));
  doneButton->setTitleFontName(uiFontName);
  doneButton->setTitleFontSize(uiFontSize);
  doneButton->addClickEventListener([done](Ref*) { done(); });
  screen->topBar->setRightButton(doneButton, 0, 0);
}

ui::ListView* AccountFormRows::addRowList(BaseLayout* screen, const Size& size) {
  auto* list = ui::ListView::create();
  list->setName("list");
  list->setDirection(ui::ScrollView::Direction::VERTICAL);
  list->setContentSize(Size(size.width, size.height - topBarHeight - statusBarHeight));
  screen->addChild(list);
  return list;
}

// The list owns the new cell and the returned pointer is only borrowed. Null means the cell could
// not be created and nothing was added, so callers check it before use.
UIEditInfoCellLayout* AccountFormRows::addField(ui::ListView* list, int hintText, const char* icon, bool required) {
  UIEditInfoCellLayout* field = UIEditInfoCellLayout::createIconField(
      Size(list->getContentSize().width, kRowHeight), icon, getLangString(hintText), "", required);
  if (field) list->pushBackCustomItem(field);
  return field;
}

void AccountFormRows::addLine(ui::ListView* list) {
  // The separator is a list item of its own and takes up an index between the rows.
  UITemplateLayout* line =
      UITemplateLayout::createLine(Size(list->getContentSize().width, 1), whiteColor3, 100, marginX);
  if (line) list->pushBackCustomItem(line);
}

void AccountFormRows::addBand(ui::ListView* list, float width) {
  BGTextLayout* band = BGTextLayout::createFitted(Size(width, kBandHeight), Color3B(202, 203, 204), 200, "", 22, 0);
  if (band) list->pushBackCustomItem(band);
}

UIEditCellButton* AccountFormRows::addButtonRow(ui::ListView* list, int titleText, const char* icon,
                                                const Action& tap) {
  UIEditCellButton* row = UIEditCellButton::createStyle4(Size(list->getContentSize().width, kRowHeight), icon,
                                                         getLangString(titleText), "",
                                                         [tap](Ref*) {
                                                           if (tap) tap();
                                                         },
                                                         true);
  // Leaves before the list is touched, so a failed row adds no item.
  if (!row) return nullptr;
  row->setPosition(Vec2::ZERO);
  list->pushBackCustomItem(row);
  return row;
}

void AccountFormRows::addSpacer(ui::ListView* list, float height) {
  list->pushBackCustomItem(UITemplateLayout::createSpacer(Size(list->getContentSize().width, height)));
}

void AccountFormRows::showCodeDialog(Node* parent, int labelText, const std::string& value, const Action& reset) {
  if (!parent) return;
  PopListView* dialog = PopListView::createWithType(PopListView::kOkAndCancel, false, "", false);
  if (!dialog) return;
  const float w = screenWidth - 80;
  dialog->addCustomItem(UITemplateLayout::createSpacer(Size(w, 30)));
  UITemplateLayout* row = UITemplateLayout::create();
  // Without this row the dialog still opens, with its two spacers and its buttons but no code
  // line.
  if (row && row->initTextRow(Size(w, 30), getLangString(labelText) + ":" + value, 32)) {
    row->setTextFontSize(32);
    row->setTextColor(kDialogGrey);
    row->setName("code");
    dialog->addCustomItem(row);
  }
  dialog->addCustomItem(UITemplateLayout::createSpacer(Size(w, 30)));
  dialog->setOkButtonText(getLangString(kTextReset));
  dialog->setOkButtonColor(kDialogGrey);
  dialog->setOkCallback([reset](Ref*, PopListView::ButtonType) {
    if (reset) reset();
  });
  dialog->setCancelButtonText(getLangString(kTextOk));
  dialog->setCancelButtonColor(kDialogGrey);
  dialog->setButtonsFontSize(32);
  dialog->setLayoutMode(1);
  dialog->updateLayout();
  dialog->setName(PopListView::kNodeName);
  // Replaces a dialog left from an earlier call instead of stacking a second one. The new dialog
  // is not yet a child here, so the removal cannot hit it.
  parent->removeChildByName(PopListView::kNodeName, true);
  parent->addChild(dialog, kDialogZOrder);
}
