/*
 * Builds a full-screen page that takes one typed text and hands it to a callback. show creates the
 * page, sets its masking and adds it to the running scene; build lays out the background, title
 * bar, edit box, optional password item and hint. After the enter transition the edit box gets a
 * simulated tap that opens the keyboard. Its return runs the value callback and removes the page a
 * moment later, while setPasswordMode swaps the edit box for a new one and cancels that removal.
 */
#include "ui/dialogs/PopEditBox.h"
#include "ui/widgets/TextLayout.h"

#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/SelectItem.h"
#include "ui/widgets/TopBar.h"


using namespace cocos2d;
using RelativeAlign = ui::RelativeLayoutParameter::RelativeAlign;

namespace {

constexpr int kTextShowPassword = 29;
constexpr float kStatusBarHeight = 0;  // a desktop window has no status bar
constexpr const char* kBlackCircle = "\xE2\x97\x8F";  // U+25CF

void alignTop(ui::Widget* widget, RelativeAlign align, float top) {
  auto* param = ui::RelativeLayoutParameter::create();
  param->setAlign(align);
  param->setMargin(ui::Margin(0, top, 0, 0));
  widget->setLayoutParameter(param);
}

}  // namespace

std::string PopEditBox::maskFor(const std::string& value) {
  std::string mask;
  // The circle takes three bytes in UTF-8, so a value of 4 bytes gives a mask of 12 bytes.
  mask.reserve(value.size() * 3);
  for (size_t i = 0; i < value.size(); ++i) mask += kBlackCircle;
  return mask;
}

PopEditBox* PopEditBox::create() {
  auto* page = new (std::nothrow) PopEditBox();
  if (!page || !page->init()) {
    delete page;
    return nullptr;
  }
  page->autorelease();
  return page;
}

bool PopEditBox::init() {
  if (!ui::Layout::init()) return false;
  setContentSize(designSize);
  // alignTop places the children through relative layout parameters, which have an effect under
  // this layout type.
  setLayoutType(Type::RELATIVE);
  showPasswordItem = nullptr;
  return true;
}

PopEditBox* PopEditBox::createWithValue(const ValueCallback& callback, const std::string& value,
                                        const std::string& title, const std::string& hint, bool isPassword,
                                        bool showPasswordOption) {
  PopEditBox* page = create();
  if (!page) return nullptr;
  page->build(callback, value, title, hint, isPassword, showPasswordOption);
  return page;
}

PopEditBox* PopEditBox::show(const ValueCallback& callback, const std::string& value, const std::string& title,
                             const std::string& hint, bool isPassword, bool showPasswordOption, bool masked) {
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return nullptr;
  PopEditBox* page = createWithValue(callback, value, title, hint, isPassword, showPasswordOption);
  if (!page) return nullptr;
  // Has to follow build, since it reads the text and placeholder from the box made there. Without
  // the option a password box stays masked, whatever `masked` says.
  if (isPassword && showPasswordOption) page->setPasswordMode(masked);
  scene->addChild(page);
  return page;
}

bool PopEditBox::closeOpen(Node* scene) {
  if (!scene) return false;
  PopEditBox* top = nullptr;
  for (Node* child : scene->getChildren()) {
    auto* page = dynamic_cast<PopEditBox*>(child);
    // Later children of the same z-order are drawn above earlier ones.
    if (page && (!top || page->getLocalZOrder() >= top->getLocalZOrder())) top = page;
  }
  if (!top) return false;
  // Removed after the loop, because removal changes the child list that the loop walks.
  top->removeFromParentAndCleanup(true);
  return true;
}

void PopEditBox::build(const ValueCallback& callback, const std::string& value, const std::string& title,
                       const std::string& hint, bool isPassword, bool showPasswordOption) {
  valueCallback = callback;

  // A button as background: it takes the touches meant for the screen below.
  auto* background = ui::Button::create(backgroundImage);
  alignTop(background, RelativeAlign::CENTER_IN_PARENT, 0);
  // The z-order of -1 keeps it beneath the other children, which are added at 0.
  addChild(background, -1);

  TopBar* bar = TopBar::createWithTitle(title.empty() ? "Input" : title);
  if (bar) {
    alignTop(bar, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, kStatusBarHeight);
    auto* back = ui::Button::create("pub_back.png");
    back->addClickEventListener([this](Ref*) { removeFromParentAndCleanup(true); });
    bar->setLeftButton(back, 0, 0);
    addChild(bar);
  }

  editBox = makeEditBox(isPassword);
  if (editBox) {
    editBox->setDelegate(this);
    editBox->setText(value.c_str());
    if (isPassword) {
      editBox->setPlaceHolder(maskFor(value).c_str());
      editBox->setInputFlag(ui::EditBox::InputFlag::PASSWORD);
    }
    placeEditBox();
  }

  if (isPassword && showPasswordOption) {
    showPasswordItem = SelectItem::create(Size(designSize.width * 0.9f, 60), getLangString(kTextShowPassword), false,
                                          "schedule-unselect-icon.png", "schedule-select-icon.png");
    if (showPasswordItem) {
      // isSelected still holds the state before the tap: on an unticked item it is false, so
      // setPasswordMode(false) shows the password and ticks the item.
      showPasswordItem->setClickCallback([this](Ref*) {
        // The item only reports the tap: showing the password flips it.
        setPasswordMode(showPasswordItem->isSelected());
      });
      showPasswordItem->setTag(0);
      showPasswordItem->setSelected(false);
      alignTop(showPasswordItem, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, heightScale * 300);
      addChild(showPasswordItem);
    }
  }

  // The hint wraps at the width of the edit box; the fallback is the width makeEditBox gives a
  // plain box.
  float hintWidth = editBox ? editBox->getContentSize().width : designSize.width * 0.8f;
  ui::Widget* hintLayout = createTextLayout(hint, Size(hintWidth, screenHeight));
  if (hintLayout) {
    alignTop(hintLayout, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL,
             heightScale * (showPasswordItem ? 450 : 350));
    addChild(hintLayout);
  }
}

void PopEditBox::placeEditBox() {
  alignTop(editBox, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, heightScale * 200);
  addChild(editBox);
}

void PopEditBox::openKeyboardSoon() {
  // setPasswordMode may ask for the keyboard before the page is on the scene, and the end of the
  // transition asks again; the shared key leaves one pending call.
  scheduleOnce(
      [this](float) {
        // Reads the member when the timer fires, as setPasswordMode may have replaced the box
        // since.
        if (editBox) editBox->touchDownAction(editBox, ui::Widget::TouchEventType::ENDED);
      },
      kKeyboardDelay, "openKeyboard");
}

void PopEditBox::onEnterTransitionDidFinish() {
  ui::Layout::onEnterTransitionDidFinish();
  openKeyboardSoon();
}

void PopEditBox::onEditReturn(ui::EditBox* box) {
  // The value may make the opener leave and close this page on its way.
  retain();
  if (valueCallback) valueCallback(box ? std::string(box->getText()) : std::string());
  // No parent means the callback has already removed the page. Otherwise the delayed removal uses
  // a key that setPasswordMode can unschedule.
  if (getParent()) {
    scheduleOnce([this](float) { removeFromParentAndCleanup(true); }, kRemoveDelay, "removeFromParent");
  }
  release();
}

void PopEditBox::setPasswordMode(bool masked) {
  // A ticked item stands for a visible password, hence the negation.
  if (showPasswordItem) showPasswordItem->setSelected(!masked);
  // A return just before the masking change keeps the page open.
  unschedule("removeFromParent");
  // Copied into strings before the old box is removed, because the pointers it returns belong to
  // it.
  std::string text = editBox ? editBox->getText() : "";
  std::string placeholder = editBox ? editBox->getPlaceHolder() : "";
  // Never the text itself: it is a password.
  cocos2d::log("PopEditBox masking ==> [%s]", masked ? "true" : "false");
  if (editBox) removeChild(editBox, true);
  editBox = makeEditBox(masked);
  // editBox is now null; build, the keyboard timer and this method all test for that.
  if (!editBox) return;
  editBox->setDelegate(this);
  editBox->setText(text.c_str());
  editBox->setPlaceHolder(placeholder.c_str());
  placeEditBox();
  openKeyboardSoon();
}

PopEditBox::EditBoxFactory& PopEditBox::editBoxFactory() {
  static EditBoxFactory factory;
  return factory;
}

void PopEditBox::setEditBoxFactory(EditBoxFactory factory) { editBoxFactory() = std::move(factory); }

cocos2d::ui::EditBox* PopEditBox::makeEditBox(bool password) {
  const EditBoxFactory& factory = editBoxFactory();
  // A factory has to apply the password flag itself: setPasswordMode sets no input flag on the box
  // it gets back.
  if (factory) return factory("", password);
  auto* box = cocos2d::ui::EditBox::create(cocos2d::Size(designSize.width * 0.8f, 80), "");
  if (box && password) box->setInputFlag(cocos2d::ui::EditBox::InputFlag::PASSWORD);
  return box;
}
