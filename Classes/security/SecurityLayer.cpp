/*
 * Shows the state name held by SecurityData as one page of a two-button panel and turns clicks
 * into mode changes. The table of pages links the two directions: refresh finds the row for the
 * state and gives the first button that row's node name, and a click looks the node name up again
 * to find the mode and whether to ask first. A click does not change the page itself; that waits
 * until SecurityData has a new state and refresh runs again. The menu and the settings screen are
 * opened through the shared container.
 */
#include "security/SecurityLayer.h"

#include "security/SecurityData.h"
#include "security/SecurityItem.h"
#include "security/SecuritySettingLayer.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextDisarmed = 152;
constexpr int kTextArmedAway = 153;
constexpr int kTextArmedStay = 154;
constexpr int kTextExitDelay = 155;
constexpr int kTextEntryDelay = 156;
constexpr int kTextArmStay = 160;
constexpr int kTextArmAway = 161;
constexpr int kTextArmedStayItem = 162;
constexpr int kTextArmedAwayItem = 163;
constexpr int kTextExitDelayItem = 164;
constexpr int kTextEntryDelayItem = 165;
constexpr int kTextConfirmDisarm = 166;  // "Are your sure to disarm your system?"
constexpr int kTextConfirmAlarm = 167;   // "... no siren sound in your hub ..."

// The menu button's name while the menu is closed and while it is open. The name only follows the
// state; toggleMenu decides by the container's menuShown.
constexpr const char* kMenuButton = "hide";
constexpr const char* kMenuButtonOpen = "hideTwo";
constexpr float kItemSide = 220;
constexpr uint8_t kInactiveOpacity = 100;

enum class Motion { kNone, kExitStay, kExitAway, kBlink };

// One page per state name; ids of 0 take the literal.
struct Page {
  // Compared as text with the names SecurityData::nameOf gives, so a state renamed there must be
  // renamed here as well.
  const char* state;
  // The node name actionFor looks up, not a shown text, so it stays the same in every language.
  const char* firstName;
  int firstLabelId;
  const char* firstLiteral;
  const char* firstIcon;
  bool secondShown;
  int titleId;
  const char* titleLiteral;
  Motion motion;
};

// Each name that nameOf can give has its row. Only the disarmed page shows the second button,
// since it alone offers two ways to arm.
constexpr Page kPages[] = {
    {"disarmed", "Arm Stay", kTextArmStay, nullptr, "icon-stay-white.png", true, kTextDisarmed, nullptr,
     Motion::kNone},
    {"armed_stay", "Armed Stay", kTextArmedStayItem, nullptr, "icon-stay-white.png", false, kTextArmedStay, nullptr,
     Motion::kNone},
    {"armed_away", "Armed Away", kTextArmedAwayItem, nullptr, "icon-away-white.png", false, kTextArmedAway, nullptr,
     Motion::kNone},
    {"exit_delay_stay", "Exit Delay", kTextExitDelayItem, nullptr, "icon-exit-delay-white.png", false,
     kTextExitDelay, nullptr, Motion::kExitStay},
    {"exit_delay_away", "Exit Delay", kTextExitDelayItem, nullptr, "icon-exit-delay-white.png", false,
     kTextExitDelay, nullptr, Motion::kExitAway},
    {"entry_delay", "Entry Delay", kTextEntryDelayItem, nullptr, "icon-entry-alarm.png", false, kTextEntryDelay,
     nullptr, Motion::kBlink},
    {"alarm", "Alarm", 0, "Alarm", "icon-alarm-white.png", false, 0, "ALARM", Motion::kBlink},
};

// A row with id 0 must bring a literal, because a null pointer cannot become a string; the alarm
// row does so for both its label and its title.
std::string textOf(int id, const char* literal) { return id ? getLangString(id) : literal; }

SecurityLayer::MenuFactory& menuFactory() {
  static SecurityLayer::MenuFactory factory;
  return factory;
}

// Without a container there is no menu either, so callers need no check of their own.
bool isMenuShown() {
  BaseSceneControl* container = GlobalMethod::getInstance()->getCurrentLayout();
  return container && container->menuShown;
}

}  // namespace

void SecurityLayer::setMenuFactory(MenuFactory factory) { menuFactory() = std::move(factory); }

SecurityLayer* SecurityLayer::create(const cocos2d::Size& size) {
  auto* layer = new (std::nothrow) SecurityLayer();
  if (layer && layer->initWithSize(size)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool SecurityLayer::open() {
  // The panel is shown as the container's main content, so without a container none is made.
  if (!GlobalMethod::getInstance()->getCurrentLayout()) return false;
  SecurityLayer* panel = create(cocos2d::Size(screenWidth, screenHeight));
  if (!panel) return false;
  GlobalMethod::getInstance()->setMainContent(panel, kViewName, kModuleName, false);
  return true;
}

bool SecurityLayer::initWithSize(const cocos2d::Size& size) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  setContentSize(size);
  setViewName(kViewName);
  setName(kViewName);
  // Until the first state arrives the panel cannot know whether the home is
  // armed: no title and no live buttons rather than a guess of "disarmed".
  topBar = PageFrame::addTitleBar(this, size, "");
  auto* menu = cocos2d::ui::Button::create("toolBar_menu.png");
  menu->setName(kMenuButton);
  menu->addClickEventListener([this](cocos2d::Ref*) { toggleMenu(); });
  topBar->setLeftButton(menu);
  auto* settings = cocos2d::ui::Button::create("video-setting-icon.png");
  settings->setName("setting");
  settings->setTouchEnabled(true);
  settings->addClickEventListener([this](cocos2d::Ref*) { openSettings(); });
  topBar->setRightButton(settings);

  const cocos2d::Color4B black(0, 0, 0, 255);
  first_ = SecurityItem::create(cocos2d::Size(kItemSide, kItemSide), black, "icon-stay-white.png",
                                getLangString(kTextArmStay), "");
  // Icon and text of the second button are settled here for good; refresh only shows or hides it
  // and sets its name.
  second_ = SecurityItem::create(cocos2d::Size(kItemSide, kItemSide), black, "icon-away-white.png",
                                 getLangString(kTextArmAway), "");
  if (!first_ || !second_) return false;
  first_->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  first_->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height * 0.66f));
  second_->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  second_->setPosition(cocos2d::Vec2(size.width * 0.5f + 1, size.height * 0.4f));
  for (SecurityItem* item : {first_, second_}) {
    item->addClickEventListener([this](cocos2d::Ref* sender) { onItemClicked(sender); });
    addChild(item);
  }
  // This has to come before refresh, which makes the buttons live once it finds a page. If the
  // state is already known, the panel opens on the right page at once.
  setItemsActive(false);
  refresh();
  return true;
}

void SecurityLayer::setItemsActive(bool active) {
  for (SecurityItem* item : {first_, second_}) {
    item->setTouchEnabled(active);
    item->setOpacity(active ? 255 : kInactiveOpacity);
    // Lets icon and label fade together with the button, which by itself draws nothing visible.
    item->setCascadeOpacityEnabled(true);
  }
}

void SecurityLayer::refresh() {
  const std::string state = SecurityData::getInstance()->getStateName();
  for (const Page& page : kPages) {
    // The empty name held before the first state fits no row, so the loop runs out and the panel
    // stays as it was.
    if (state != page.state) continue;
    // The previous page's motion must end before a new one starts: going from "exit_delay_away" to
    // "entry_delay" would otherwise leave the arrow moving and add a second blink to the first.
    first_->hideArrow();
    first_->stopAnimation();
    setItemsActive(true);
    first_->setVisible(true);
    first_->setName(page.firstName);
    first_->setText(textOf(page.firstLabelId, page.firstLiteral));
    // Set before the motion below, because startExitAnimation measures the arrow's path by the
    // current icon.
    first_->setIcon(page.firstIcon);
    second_->setVisible(page.secondShown);
    if (page.secondShown) second_->setName("Arm Away");
    topBar->setTitle(textOf(page.titleId, page.titleLiteral));
    if (page.motion == Motion::kExitStay) first_->startExitAnimation(false);
    if (page.motion == Motion::kExitAway) first_->startExitAnimation(true);
    if (page.motion == Motion::kBlink) first_->startBlink();
    return;
  }
}

// Arming needs no question, so its text id is 0. A name not listed gives an empty mode, which
// onItemClicked ignores. For example the state "exit_delay_away" names the button "Exit Delay",
// and that leads to "disarm" with the question 166.
SecurityLayer::ClickAction SecurityLayer::actionFor(const std::string& nodeName) {
  if (nodeName == "Arm Stay") return {"arm_stay", 0};
  if (nodeName == "Arm Away") return {"arm_away", 0};
  // A delay is exactly the window an intruder has: disarming it is asked
  // like any other disarm.
  if (nodeName == "Armed Stay" || nodeName == "Armed Away" || nodeName == "Entry Delay" ||
      nodeName == "Exit Delay") {
    return {"disarm", kTextConfirmDisarm};
  }
  if (nodeName == "Alarm") return {"disarm", kTextConfirmAlarm};
  return {};
}

void SecurityLayer::onItemClicked(cocos2d::Ref* sender) {
  auto* item = dynamic_cast<cocos2d::Node*>(sender);
  if (!item) return;
  ClickAction action = actionFor(item->getName());
  if (action.mode.empty()) return;
  if (action.confirmTextId == 0) {
    SecurityData::getInstance()->applyMode(action.mode);
    return;
  }
  // The callback gets its own copy of the mode and does not touch the panel, so the answer works
  // even if the panel has been replaced meanwhile. It also means that the mode is fixed at the
  // click, whatever state arrives while the question is open.
  std::string mode = action.mode;
  PopListView::showConfirm(
      getLangString(action.confirmTextId), "", nullptr,
      [mode](cocos2d::Ref*, PopListView::ButtonType) { SecurityData::getInstance()->applyMode(mode); }, nullptr);
}

void SecurityLayer::toggleMenu() {
  auto* button = topBar ? topBar->leftButton : nullptr;
  if (!button) return;
  if (isMenuShown()) {
    GlobalMethod::getInstance()->hideMenuPart();
    button->setName(kMenuButton);
    GlobalMethod::getInstance()->resetContentPart();
    return;
  }
  // Without a factory, or when it returns no menu, the method leaves before anything moves, so the
  // button's name and the content's place still match a closed menu.
  if (!menuFactory()) return;
  cocos2d::ui::Layout* menu = menuFactory()(cocos2d::Size(leftPartWidth, screenHeight));
  if (!menu) return;
  GlobalMethod::getInstance()->showMenuPart(menu, "MenuLayer", "");
  button->setName(kMenuButtonOpen);
  GlobalMethod::getInstance()->slideContentRight();
}

void SecurityLayer::onBack(cocos2d::Ref*) {
  // An open menu takes the first back for itself; only the next one leaves the panel. The button's
  // name is put back here too, as toggleMenu does when it closes the menu.
  if (isMenuShown()) {
    if (topBar && topBar->leftButton) topBar->leftButton->setName(kMenuButton);
    GlobalMethod::getInstance()->hideMenuPart();
    GlobalMethod::getInstance()->resetContentPart();
    return;
  }
  GlobalMethod::getInstance()->showMain();
}

void SecurityLayer::openSettings() {
  SecuritySettingLayer* settings = SecuritySettingLayer::create(size_);
  // If the settings screen cannot be made, the panel simply stays in place.
  if (!settings) return;
  GlobalMethod::getInstance()->setMainContent(settings, SecuritySettingLayer::kViewName,
                                              SecuritySettingLayer::kViewName, false);
}
