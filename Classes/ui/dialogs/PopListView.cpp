/*
 * Shows boxes over the scene: lists to pick from, messages with one button and questions with two.
 * The show functions build a dialog, add its rows, set captions and callbacks, and call
 * updateLayout to shrink the list and draw the buttons and text panel up to it before the dialog
 * joins its parent. Button clicks, a picked row and a touch that reaches the dialog's own listener
 * all end in close, which runs the close callback and then removes the dialog. Message boxes
 * replace an earlier box by its node name; questions are added on top.
 */
#include "ui/dialogs/PopListView.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr int kOwnZOrder = 110;
// On the same scene a message lies above the loading overlay, which uses 50, and a question lies
// above both.
constexpr int kMessageZOrder = 100;
constexpr int kConfirmZOrder = 1000;
constexpr float kButtonHeight = 80;
constexpr float kPanelHeight = 80;
// Listeners with a negative fixed priority are served before those ordered by the scene graph.
constexpr int kModalPriority = -137;
constexpr int kTextOk = 4;
constexpr int kTextCancel = 5;
const Color3B kGrey(106, 106, 106);

// The running scene when it is on screen; the show functions need one.
Scene* shownScene() {
  Scene* scene = Director::getInstance()->getRunningScene();
  return scene && scene->isRunning() ? scene : nullptr;
}

ui::Widget* textRow(const Size& size, const std::string& text, int fontSize, const Color3B& colour) {
  UITemplateLayout* row = UITemplateLayout::create();
  if (!row) return nullptr;
  row->initTextRow(size, text, fontSize);
  row->setTextFontSize(fontSize);
  row->setTextColor(colour);
  return row;
}

ui::Button* makeButton(const std::string& image, const std::string& title, const Size& size, const Vec2& at) {
  auto* button = ui::Button::create(image);
  button->setTitleColor(kGrey);
  button->setTitleText(title);
  button->setScale9Enabled(true);
  button->setContentSize(size);
  button->setPosition(at);
  return button;
}

}  // namespace

float PopListView::dialogWidth() {
  // A 1280 x 720 screen gives 640, and so does a 720 x 1280 one.
  if (designSize.width > designSize.height) return designSize.width * 0.5f;
  return designSize.width - 80;
}

void PopListView::fitOpenToShape(const Size& before) {
  Scene* scene = Director::getInstance()->getRunningScene();
  // designSize must already hold the new shape here, with the old one in `before`; equal sizes
  // leave nothing to move.
  if (!scene || before.equals(designSize)) return;
  // Going from 720 x 1280 to 1280 x 720 the shift is (280, -280), which takes a part centred at
  // (360, 640) to (640, 360).
  Vec2 shift((designSize.width - before.width) * 0.5f, (designSize.height - before.height) * 0.5f);
  for (Node* child : scene->getChildren()) {
    auto* dialog = dynamic_cast<PopListView*>(child);
    // A pick list placed beside its row keeps its place.
    if (!dialog || !dialog->getContentSize().equals(before)) continue;
    // Parts are moved, not resized: the list keeps the width it was built with.
    for (Node* part : dialog->getChildren()) part->setPosition(part->getPosition() + shift);
    dialog->setContentSize(designSize);
  }
}

PopListView* PopListView::create() {
  auto* dialog = new (std::nothrow) PopListView();
  if (!dialog || !dialog->init()) {
    delete dialog;
    return nullptr;
  }
  dialog->autorelease();
  return dialog;
}

bool PopListView::init() {
  if (!ui::Layout::init()) return false;
  setContentSize(designSize);
  setBackGroundColor(Color3B::BLACK);
  setBackGroundColorOpacity(200);
  setBackGroundColorType(BackGroundColorType::SOLID);
  buildView();
  return true;
}

PopListView* PopListView::createWithType(int kind, bool withText, const std::string& text, bool isModal) {
  auto* dialog = new (std::nothrow) PopListView();
  if (!dialog || !dialog->initWithType(kind, withText, isModal)) {
    delete dialog;
    return nullptr;
  }
  // Has to come after initWithType, because buildView creates the text that setText fills.
  if (withText) dialog->setText(text);
  dialog->autorelease();
  return dialog;
}

bool PopListView::initWithType(int kind, bool withText, bool isModal) {
  if (!ui::Layout::init()) return false;
  // Set before buildView, which reads the kind and the text flag to decide what to build and how
  // much height to take from the list.
  buttonKind = kind;
  showText = withText;
  modal = isModal;
  setContentSize(designSize);
  buildView();
  return true;
}

void PopListView::buildView() {
  // Holds when the dialog is added without a z-order; the show functions pass their own to
  // addChild, which replaces this one.
  setLocalZOrder(kOwnZOrder);
  float w = dialogWidth();
  listView = ui::ListView::create();
  listView->setAnchorPoint(Vec2(0.5f, 0.5f));
  listView->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f));
  listView->setContentSize(Size(w, designSize.height - 80));
  ui::ListView::ccListViewCallback onEvent = [this](Ref* sender, ui::ListView::EventType type) {
    onListViewEvent(sender, type);
  };
  listView->addEventListener(onEvent);
  listView->setBackGroundImage("pub_bu_whitee.png");
  listView->setBackGroundImageScale9Enabled(true);
  addChild(listView);

  if (showText) {
    // The list is anchored at its middle, so the lost height comes off both ends equally and the
    // top edge has to be worked out anew for the panel.
    listView->setContentSize(Size(w, listView->getContentSize().height - kPanelHeight));
    textPanel = ui::Layout::create();
    textPanel->setAnchorPoint(Vec2(0.5f, 0.5f));
    textPanel->setBackGroundColorType(BackGroundColorType::SOLID);
    textPanel->setBackGroundColor(Color3B::WHITE);
    textPanel->setContentSize(Size(w, kPanelHeight));
    addChild(textPanel);
    messageText = ui::Text::create("", uiFontName, uiFontSize);
    messageText->setAnchorPoint(Vec2(0.5f, 0.5f));
    messageText->setTextHorizontalAlignment(TextHAlignment::CENTER);
    messageText->setTextVerticalAlignment(TextVAlignment::CENTER);
    messageText->setTextColor(Color4B::BLACK);
    messageText->setPosition(Vec2(w * 0.5f, kPanelHeight * 0.3f));
    float listTop = listView->getPositionY() + listView->getContentSize().height * 0.5f;
    textPanel->setPosition(Vec2(designSize.width * 0.5f, listTop + kPanelHeight * 0.5f));
    textPanel->addChild(messageText);
  }
  if (buttonKind != kListOnly) {
    listView->setContentSize(Size(w, listView->getContentSize().height - kButtonHeight));
    buildButtons(w);
  }
  // The limit for fitListHeight, taken after the panel and buttons have had their share. On a
  // screen 1280 high with both, it is 1200 - 80 - 80 = 1040.
  maxListHeight = static_cast<int>(listView->getContentSize().height);
}

void PopListView::buildButtons(float w) {
  // Centre of a button whose top touches the list's bottom edge: with a list 1040 high centred at
  // 640 this is 640 - 520 - 40 = 80.
  float below = listView->getPositionY() - listView->getContentSize().height * 0.5f - kButtonHeight * 0.5f;
  float centreX = designSize.width * 0.5f;
  if (buttonKind == kOkOnly) {
    okButton = makeButton("Edit_box1.png", "OK", Size(w, kButtonHeight), Vec2(centreX, below));
    addChild(okButton);
  } else if (buttonKind == kCancelOnly) {
    cancelButton = makeButton("Edit_box1.png", "Cancel", Size(w, kButtonHeight), Vec2(centreX, below));
    addChild(cancelButton);
  } else if (buttonKind == kOkAndCancel) {
    // This width and the centres below leave marginX between the buttons and at both outer edges.
    // With w 640 and a marginX of 20, each button is 290 wide and centred 155 from the middle, so
    // it spans 10 to 300 of the 320 on its side.
    Size half(w * 0.5f - marginX * 1.5f, kButtonHeight);
    // The OK slot is the left button, Cancel the right one; creators set
    // both captions afterwards.
    cancelButton = makeButton("pop-button-bg-icon.png", "OK", half,
                              Vec2(centreX + w * 0.25f - marginX * 0.25f, below));
    okButton = makeButton("pop-button-bg-icon.png", "Cancel", half,
                          Vec2(centreX - w * 0.25f + marginX * 0.25f, below));
    // The shift undoes the button's own offset, which centres each back a quarter of the width
    // from the middle; at half the width each, the two backs meet there.
    const std::pair<ui::Button*, float> backs[] = {{cancelButton, marginX * 0.25f}, {okButton, -marginX * 0.25f}};
    for (const auto& [button, shift] : backs) {
      // White backs meeting in the middle under the list.
      auto* back = ui::ImageView::create("pub_bu_whitee.png");
      back->setScale9Enabled(true);
      back->setContentSize(Size(w * 0.5f, 100));
      back->setAnchorPoint(Vec2(0.5f, 1));
      back->setPosition(Vec2(button->getContentSize().width * 0.5f + shift, kButtonHeight));
      // Drawn behind its button, and as its child it follows when updateLayout moves the button.
      button->addChild(back, -1);
      addChild(button);
    }
  }
  if (okButton) {
    okButton->setZoomScale(0);
    okButton->addClickEventListener([this](Ref* sender) { onOkClicked(sender); });
  }
  if (cancelButton) {
    cancelButton->setZoomScale(0);
    cancelButton->addClickEventListener([this](Ref* sender) { onCancelClicked(sender); });
  }
}

void PopListView::addItem(const std::string& text) {
  PopListItem* item = PopListItem::create(text);
  if (item) addCustomItem(item);
}

void PopListView::addCustomItem(ui::Widget* item) {
  // textRow returns null when its row cannot be made; such a row is left out.
  if (!item || !listView) return;
  // items repeats the list's rows in the same order, so one index fits both. A row put straight
  // into listView would be missed by fitListHeight and updateSelection.
  items.push_back(item);
  listView->pushBackCustomItem(item);
}

void PopListView::setText(const std::string& text) {
  // A dialog built without text has no message to set.
  if (!messageText) return;
  messageText->setString(text);
  float panelWidth = textPanel->getContentSize().width;
  // A text within nine tenths of the panel keeps its single line and the panel its height.
  if (messageText->getContentSize().width <= panelWidth * 0.9f) return;
  // From here the text keeps the area it is given and wraps in it, where before it took the size
  // of its content.
  messageText->ignoreContentAdaptWithSize(false);
  // A throwaway label with fixed width and open height, used to measure the wrapped text. In a
  // panel 640 wide it wraps at 576; if it comes out 90 high, the panel grows to 110 and the text
  // is centred at 55. The panel itself is moved later, by updateLayout.
  Label* probe = Label::createWithSystemFont(text, messageText->getFontName(), messageText->getFontSize(),
                                             Size(panelWidth * 0.9f, 0),
                                             messageText->getTextHorizontalAlignment(),
                                             messageText->getTextVerticalAlignment());
  float h = probe ? probe->getContentSize().height : messageText->getContentSize().height;
  messageText->setTextAreaSize(Size(panelWidth * 0.9f, h));
  textPanel->setContentSize(Size(panelWidth, h + 20));
  // Centred in the grown panel; left at its one-line place the wrapped text
  // would hang below the panel over the title.
  messageText->setPositionY((h + 20) * 0.5f);
}

void PopListView::setSelectedIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  // Spacers and other custom rows are not PopListItem and cannot be preselected.
  auto* row = dynamic_cast<PopListItem*>(items[index]);
  if (!row) return;
  selectedIndex = index;
  // A row marked earlier keeps its tick here; a tap clears it through updateSelection.
  row->setSelected(true);
}

void PopListView::updateSelection() {
  for (ui::Widget* item : items)
    if (auto* row = dynamic_cast<PopListItem*>(item)) row->setSelected(item == selectedItem);
}

void PopListView::fitListHeight() {
  if (!listView) return;
  int sum = 0;
  // The sum is cut to a whole number at each row: two rows of 70.5 give 140, not 141.
  for (ui::Widget* item : items) sum = static_cast<int>(sum + item->getContentSize().height);
  // With a limit of 1040, three rows of 70 shrink the list to 210, while twenty rows keep it at
  // 1040 and scroll.
  float h = static_cast<float>(std::min(sum, maxListHeight));
  listView->setContentSize(Size(listView->getContentSize().width, h));
}

void PopListView::updateLayout() {
  // Comes first, because the edges below depend on the new height. In modes other than 1 the list
  // is resized but buttons and panel stay where they were built.
  fitListHeight();
  if (layoutMode != 1 || !listView) return;
  // The list shrinks around its middle: at 90 high and centred at 640 its bottom is 595, so a
  // button 80 high goes to 555.
  float listBottom = listView->getPositionY() - listView->getContentSize().height * 0.5f;
  float listTop = listView->getPositionY() + listView->getContentSize().height * 0.5f;
  for (ui::Button* button : {okButton, cancelButton})
    if (button) button->setPositionY(listBottom - button->getContentSize().height * 0.5f);
  // Uses the panel's present height, which setText may have enlarged; the 10 lets the panel
  // overlap the top of the list.
  if (showText && textPanel)
    textPanel->setPosition(
        Vec2(designSize.width * 0.5f, listTop + textPanel->getContentSize().height * 0.5f - 10));
}

void PopListView::refreshList() {
  if (listView) listView->refreshView();
}

void PopListView::setOkButtonText(const std::string& text) {
  if (okButton) okButton->setTitleText(text);
}

void PopListView::setOkButtonColor(const Color3B& colour) {
  if (okButton) okButton->setTitleColor(colour);
}

void PopListView::setCancelButtonText(const std::string& text) {
  if (cancelButton) cancelButton->setTitleText(text);
}

void PopListView::setCancelButtonColor(const Color3B& colour) {
  if (cancelButton) cancelButton->setTitleColor(colour);
}

void PopListView::setButtonsFontSize(int size) {
  if (okButton) okButton->setTitleFontSize(static_cast<float>(size));
  if (cancelButton) cancelButton->setTitleFontSize(static_cast<float>(size));
}

void PopListView::onOkClicked(Ref* sender) {
  // The callback may show a message box that removes this dialog by name, yet close still needs
  // it. The later removal then finds no parent and does nothing.
  retain();
  if (okCallback) okCallback(sender, kOkButton);
  close();
  release();
}

void PopListView::onCancelClicked(Ref* sender) {
  retain();
  if (cancelCallback) cancelCallback(sender, kCancelButton);
  close();
  release();
}

void PopListView::close() {
  // The close callback may show another message box, which removes this
  // dialog by name; keep it alive until its own removal has run.
  retain();
  // Runs while the dialog is still whole, so the callback can read the selection from it.
  if (closeCallback) closeCallback(this);
  removeFromParentAndCleanup(true);
  release();
}

void PopListView::onListViewEvent(Ref*, ui::ListView::EventType type) {
  // Acts when the touch on a row ends; the event for its start is ignored.
  if (type != ui::ListView::EventType::ON_SELECTED_ITEM_END || !listView) return;
  ssize_t index = listView->getCurSelectedIndex();
  selectedIndex = static_cast<int>(index);
  // Must be set before updateSelection, which ticks the row equal to it and unticks the others.
  selectedItem = listView->getItem(index);
  updateSelection();
  // The delay leaves the new tick visible for a moment. A second pick in that time uses the same
  // key, so one close stays pending.
  scheduleOnce([this](float) { close(); }, kPickCloseDelay, "close");
}

void PopListView::onEnter() {
  ui::Layout::onEnter();
  touchListener = EventListenerTouchOneByOne::create();
  touchListener->setSwallowTouches(true);
  // Claims each touch offered to it, and with swallowing on, listeners after it do not get that
  // touch.
  touchListener->onTouchBegan = [](Touch*, Event*) { return true; };
  touchListener->onTouchMoved = [](Touch*, Event*) {};
  touchListener->onTouchEnded = [this](Touch*, Event*) { close(); };
  // In scene-graph order the dialog's own rows and buttons are asked first, as they are drawn
  // above it, and onTouchEnded closes the dialog for touches they leave. A fixed priority ignores
  // that drawing order.
  if (modal)
    getEventDispatcher()->addEventListenerWithFixedPriority(touchListener, kModalPriority);
  else
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
}

void PopListView::onExit() {
  ui::Layout::onExit();
  // A fixed-priority listener is tied to no node, so it has to be removed by its pointer. The
  // other kind is found through the node, and false leaves the listeners of child nodes alone.
  if (modal) {
    if (touchListener) getEventDispatcher()->removeEventListener(touchListener);
  } else {
    getEventDispatcher()->removeEventListenersForTarget(this, false);
  }
  touchListener = nullptr;
}

PopListView* PopListView::buildMessage(const std::string& title, const std::string& message, bool blackTitle) {
  // The message goes into the text panel above the list and the title becomes a row in it; an
  // empty message builds no panel.
  PopListView* dialog = createWithType(kOkOnly, !message.empty(), message, false);
  if (!dialog) return nullptr;
  // Lets the caller's updateLayout pull button and panel up to the short list; that call has to
  // come after the rows are added.
  dialog->layoutMode = 1;
  float w = dialogWidth();
  int titleSize = static_cast<int>(uiSmallFontSize + 2);
  Color3B titleColour = blackTitle ? Color3B::BLACK : kGrey;
  // Without a message the title row is taller and the spacers smaller: 26 + 40 + 20 = 86 against
  // 30 + 30 + 30 = 90.
  bool compact = message.empty();
  dialog->addCustomItem(UITemplateLayout::createSpacer(Size(w, compact ? 26 : 30)));
  dialog->addCustomItem(textRow(Size(w, compact ? 40 : 30), title, titleSize, titleColour));
  dialog->addCustomItem(UITemplateLayout::createSpacer(Size(w, compact ? 20 : 30)));
  dialog->setOkButtonText(getLangString(kTextOk));
  dialog->setButtonsFontSize(static_cast<int>(uiFontSize));
  dialog->setOkButtonColor(kGrey);
  return dialog;
}

PopListView* PopListView::showMessage(const std::string& title, const std::string& message,
                                      const CloseCallback& closeCallback) {
  Scene* scene = shownScene();
  if (!scene) return nullptr;
  std::string shownTitle = title.empty() ? "Error" : title;
  if (dialogWidth() <= 0) return nullptr;
  // Takes away an earlier box without running its close callback, since removal by name does not
  // pass through close.
  scene->removeChildByName(kNodeName, true);
  PopListView* dialog = buildMessage(shownTitle, message, false);
  if (!dialog) return nullptr;
  dialog->updateLayout();
  dialog->setName(kNodeName);
  dialog->setCloseCallback(closeCallback);
  scene->addChild(dialog, kMessageZOrder);
  return dialog;
}

PopListView* PopListView::showMessageIn(const std::string& title, const std::string& message, Node* parent,
                                        const CloseCallback& closeCallback) {
  Scene* scene = shownScene();
  if (!scene || !parent) return nullptr;
  std::string shownTitle = title.empty() ? "Error" : title;
  if (dialogWidth() <= 0) return nullptr;
  scene->removeChildByName(kNodeName, true);
  // An earlier box may sit on the scene or on this parent, so both are searched.
  parent->removeChildByName(kNodeName, true);
  PopListView* dialog = buildMessage(shownTitle, message, !message.empty());
  if (!dialog) return nullptr;
  dialog->updateLayout();
  dialog->setName(kNodeName);
  dialog->setCloseCallback(closeCallback);
  dialog->setAnchorPoint(Vec2(0.5f, 0.5f));
  const Size& area = parent->getContentSize();
  dialog->setPosition(Vec2(area.width * 0.5f, area.height * 0.5f + 40));
  // With a message the box is centred on the design area instead of the parent's, in both cases 40
  // higher than the middle.
  if (!message.empty()) dialog->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f + 40));
  parent->addChild(dialog, kMessageZOrder);
  return dialog;
}

PopListView* PopListView::showMessageWithButton(const std::string& title, const std::string& message,
                                                const ButtonCallback& okCallback, const std::string& caption) {
  Scene* scene = shownScene();
  if (!scene) return nullptr;
  std::string shownTitle = title.empty() ? "Error" : title;
  if (dialogWidth() <= 0) return nullptr;
  scene->removeChildByName(kNodeName, true);
  PopListView* dialog = buildMessage(shownTitle, message, false);
  if (!dialog) return nullptr;
  // Replaces the default caption that buildMessage has set.
  dialog->setOkButtonText(caption);
  dialog->setOkCallback(okCallback);
  dialog->updateLayout();
  dialog->setName(kNodeName);
  scene->addChild(dialog, kMessageZOrder);
  return dialog;
}

PopListView* PopListView::buildConfirm(const std::string& title, const ButtonCallback& okCallback,
                                       const std::string& okCaption, const ButtonCallback& cancelCallback,
                                       const std::string& cancelCaption, const std::string& message) {
  PopListView* dialog = createWithType(kOkAndCancel, false, title, false);
  if (!dialog) return nullptr;
  // The box's own width: on a wide screen it is half the screen, and a
  // row as wide as the portrait box ran its text past both edges.
  float w = dialogWidth();
  dialog->addCustomItem(UITemplateLayout::createSpacer(Size(w, 30)));
  dialog->addCustomItem(textRow(Size(w, 30), message, static_cast<int>(uiFontSize), kGrey));
  dialog->addCustomItem(UITemplateLayout::createSpacer(Size(w, 30)));
  dialog->setOkCallback(okCallback);
  dialog->setCancelCallback(cancelCallback);
  // Needed before updateLayout below, or the buttons would stay at the foot of the full-height
  // list.
  dialog->layoutMode = 1;
  dialog->setOkButtonText(okCaption);
  dialog->setCancelButtonText(cancelCaption);
  dialog->setOkButtonColor(kGrey);
  dialog->setCancelButtonColor(kGrey);
  dialog->setButtonsFontSize(static_cast<int>(uiFontSize));
  dialog->updateLayout();
  // Shares the message boxes' name, so a later showMessage removes a question that sits directly
  // on the scene.
  dialog->setName(kNodeName);
  return dialog;
}

PopListView* PopListView::showConfirm(const std::string& message, const std::string& title, Node* parent,
                                      const ButtonCallback& okCallback, const ButtonCallback& cancelCallback) {
  return showConfirmWithTexts(message, title, parent, okCallback, getLangString(kTextOk), cancelCallback,
                              getLangString(kTextCancel));
}

PopListView* PopListView::showConfirmWithTexts(const std::string& message, const std::string& title, Node* parent,
                                               const ButtonCallback& okCallback, const std::string& okCaption,
                                               const ButtonCallback& cancelCallback, const std::string& cancelCaption) {
  Scene* scene = shownScene();
  if (!scene) return nullptr;
  // An open message box is not removed first: the question is added over it and both remain.
  PopListView* dialog = buildConfirm(title, okCallback, okCaption, cancelCallback, cancelCaption, message);
  if (!dialog) return nullptr;
  (parent ? parent : scene)->addChild(dialog, kConfirmZOrder);
  return dialog;
}

void PopListView::removeFromScene() {
  Scene* scene = Director::getInstance()->getRunningScene();
  // Reaches direct children of the scene, not a box added to another parent, and runs no callback.
  if (scene) scene->removeChildByName(kNodeName, true);
}
