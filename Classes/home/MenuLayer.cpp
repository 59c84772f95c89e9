/*
 * Builds the side menu's scrolling list and turns a tap on a row into a change of the main
 * content. create() stores the wanted size, onEnter() fills the panel from rows(), and createRow()
 * writes each row's key into the widget's name. A tap passes through onItem(), which reads that
 * name back, to openByKey(). That builds the home screen and the message list itself, treats
 * Accounts and Chat as special cases and looks other keys up in kRoutes.
 */
#include "home/MenuLayer.h"

#include "core/base/AppValues.h"
#include "core/session/AccountData.h"
#include "home/HomeScreens.h"
#include "home/Main.h"
#include "home/MessageView.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr int kTextMenu = 32;
constexpr const char* kMenuFont = "fonts/arial.ttf";
constexpr float kMenuRowHeight = 100;

// Screens of other rooms by row key: (screen, view name, module name).
struct Route {
  // Must equal the key given in rows() letter for letter, spaces included, because openRoute()
  // compares the whole string.
  const char* key;
  const char* screen;
  const char* view;
  const char* module;
};

constexpr Route kRoutes[] = {
    {"Settings", HomeScreens::kSettings, "Settings", "Settings"},
    {"Notifications", HomeScreens::kNotifications, "Notifications", "Notifications"},
    {"Security", HomeScreens::kSecurity, "SecurityLayer", "Security"},
    {"Events", HomeScreens::kEvents, "EventListScene", "Events"},
    {"Zwave Device", HomeScreens::kZWave, "Zwave Device", "Zwave Device"},
    {"Scene", HomeScreens::kScenes, "Scene", "Scene"},
    {"Trigger", HomeScreens::kTriggers, "Trigger", "Trigger"},
    {"About", HomeScreens::kAbout, "About", "About"},
    {"Contact", HomeScreens::kOwnContact, "UpdateContactInfo", "Contact"},
    {"Tutorial", HomeScreens::kTutorial, "TutorialScene", "Tutorial"},
    {"Switch Mode", HomeScreens::kRoleChoice, "ChangeMode", "ChangeMode"},
};

// Linear search, first match wins. False means either that no entry has this key or that
// HomeScreens::open() reported failure; openByKey() treats both alike.
bool openRoute(const std::string& key) {
  for (const Route& route : kRoutes) {
    if (key == route.key) return HomeScreens::open(route.screen, route.view, route.module);
  }
  return false;
}

}  // namespace

MenuLayer* MenuLayer::create(const cocos2d::Size& size) {
  auto* layer = new (std::nothrow) MenuLayer();
  if (!layer || !layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  // Set after init(), which writes a default size into the same field; the other way round the
  // caller's size would be lost.
  layer->menuSize = size;
  return layer;
}

bool MenuLayer::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  menuSize = cocos2d::Size(0.38f * screenWidth, screenHeight - 40);
  return true;
}

// The rows are made here rather than in init(), so they use the final menuSize and the role and
// language texts current at this entry.
void MenuLayer::onEnter() {
  cocos2d::ui::Layout::onEnter();
  buildMenu(menuSize);
}

// Exact, case-sensitive match: an empty or different role counts as an ordinary user.
bool MenuLayer::isAdmin() { return AccountData::getInstance()->getUserInfo().role == "admin"; }

// A key needs a branch in openByKey() or an entry in kRoutes; with neither, its row would merely
// close the menu.
std::vector<MenuLayer::Row> MenuLayer::rows(bool admin) {
  return {
      {"icon-multiview-white.png", 33, "Home"},
      {"icon-arm-away-white.png", 34, "Security"},
      {"icon-activity-white.png", 35, "Events"},
      {"icon-notifications-white.png", 620, "Notifications"},
      {"icon-zwave-white.png", 40, "Zwave Device"},
      {"icon-zwave-white.png", 41, "Scene"},
      {"icon-zwave-white.png", 42, "Trigger"},
      admin ? Row{"icon-account-white.png", 43, "Accounts"} : Row{"icon-account-white.png", 44, "Contact"},
      {"icon-activity-white.png", 46, "System Messages"},
      {"icon-setting-white.png", 48, "Settings"},
      {"icon-multiview-white.png", -1, "Switch Mode", ExtraTexts::kSwitchMode},
      {"icon-contacts-white.png", 47, "Chat"},
      {"icon-tutorial-white.png", 50, "Tutorial"},
      {"icon-about-white.png", 49, "About"},
  };
}

void MenuLayer::buildMenu(const cocos2d::Size& size) {
  // Entering again would otherwise stack a second list on the first.
  removeAllChildren();
  float w = size.width;
  auto* list = cocos2d::ui::ListView::create();
  list->setName("MenuList");
  list->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  list->setContentSize(size);
  // The picture is a small tile of the panel's colour: stretched it fills
  // the panel; at its own size it would sit in the middle as a dark square.
  list->setBackGroundImage("menu_bg.png");
  list->setBackGroundImageScale9Enabled(true);
  list->setPosition(cocos2d::Vec2::ZERO);
  addChild(list);

  list->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(w, statusBarHeight + 10)));
  auto* header = cocos2d::ui::Layout::create();
  header->setContentSize(cocos2d::Size(w, 40));
  auto* title = cocos2d::ui::Text::create(getLangString(kTextMenu), kMenuFont, uiFontSize - 2);
  title->setTextColor(whiteColor4);
  title->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  title->setPosition(cocos2d::Vec2(marginX, 20));
  header->addChild(title);
  list->pushBackCustomItem(header);
  list->pushBackCustomItem(cocos2d::ui::ImageView::create("menu_line.png"));
  for (const Row& row : rows(isAdmin())) {
    // extraTitle is tested first, so the -1 that "Switch Mode" carries as titleId is never looked
    // up as a text.
    std::string title = row.extraTitle >= 0 ? ExtraTexts::get(static_cast<ExtraTexts::Id>(row.extraTitle))
                                             : getLangString(row.titleId);
    list->pushBackCustomItem(createRow([this](cocos2d::Ref* sender) { onItem(sender); }, cocos2d::Size(w, 40),
                                       row.icon, title, row.key));
    list->pushBackCustomItem(cocos2d::ui::ImageView::create("menu_line.png"));
  }
  // Blank space after the last row, so that "About" can be scrolled clear of the panel's lower
  // edge. The fourteen rows alone take 1400 in height, before separators.
  auto* closing = cocos2d::ui::Layout::create();
  closing->setContentSize(cocos2d::Size(w, 100));
  list->pushBackCustomItem(closing);
  list->refreshView();
}

// Builds one tappable row. Only the width of size is used. An empty onTap leaves the row without a
// listener, and the key stored as the widget's name is what onItem() later reads.
cocos2d::ui::Widget* MenuLayer::createRow(const std::function<void(cocos2d::Ref*)>& onTap, const cocos2d::Size& size,
                                          const std::string& icon, const std::string& title, const std::string& key) {
  auto* row = cocos2d::ui::Button::create();
  row->setScale9Enabled(true);
  row->setContentSize(cocos2d::Size(size.width, kMenuRowHeight));  // rows are always 100 high
  row->setName(key);
  if (onTap) row->addClickEventListener(onTap);
  auto* image = cocos2d::ui::ImageView::create(icon);
  image->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  image->setPosition(cocos2d::Vec2(35, 50));
  row->addChild(image);
  auto* text = cocos2d::ui::Text::create(title, kMenuFont, uiFontSize - 1);
  text->setName("title");
  text->setTextColor(whiteColor4);
  text->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  // The icon starts at 35, so the text begins 15 past its right edge: an icon 40 wide ends at 75
  // and the title starts at 90.
  text->setPosition(cocos2d::Vec2(image->getContentSize().width + 50, 48));
  row->addChild(text);
  return row;
}

void MenuLayer::onItem(cocos2d::Ref* sender) {
  auto* row = dynamic_cast<cocos2d::Node*>(sender);
  // The conditional yields a new string, so the key stays valid in openByKey() even if the row is
  // destroyed while screens change. A sender that is no node gives an empty key, which matches no
  // route.
  openByKey(row ? row->getName() : "");
}

// opened records whether a new screen was really put up. A screen that could not be created leaves
// it false, so the current content stays and the menu is closed.
void MenuLayer::openByKey(const std::string& key) {
  GlobalMethod* nav = GlobalMethod::getInstance();
  bool opened = false;
  if (key == "Home") {
    Main* home = Main::create(HomeScreens::screenSize());
    if (home) nav->setMainContent(home, "Main", "Home", true);
    opened = home != nullptr;
  } else if (key == "System Messages") {
    MessageView* messages = MessageView::create();
    if (messages) nav->setMainContent(messages, "MessageView", "MessageView", true);
    opened = messages != nullptr;
  } else if (key == "Accounts") {
    // The role is read again: it may have changed while the menu was open.
    // Only the view is gated here; the server refuses list edits to others.
    opened = isAdmin() ? HomeScreens::open(HomeScreens::kUserList, "UserInfoList", "Contacts") : openRoute("Contact");
  } else if (key != "Chat") {
    opened = openRoute(key);
  }
  // A new screen takes the menu away itself; otherwise it is put away here,
  // or the container would go on taking it for open and the next tap on the
  // menu button would only close it.
  if (!opened) nav->hideMenuPart();
  // Chat has no screen of its own, so opened is still false and the menu has already been put away
  // when the page is opened.
  if (key == "Chat") ExternalLink::open(Main::kChatPage, ExternalLink::Kind::kBuiltIn);
  nav->resetContentPart();
}
