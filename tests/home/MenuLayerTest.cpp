#include "home/MenuLayer.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "home/MessageView.h"

using namespace hometest;

namespace {

std::vector<std::string> keysOf(const std::vector<MenuLayer::Row>& rows) {
  std::vector<std::string> keys;
  for (const MenuLayer::Row& row : rows) keys.push_back(row.key);
  return keys;
}

}  // namespace

TEST(MenuLayerRows, TheEighthRowFollowsTheRole) {
  std::vector<std::string> admin = keysOf(MenuLayer::rows(true));
  std::vector<std::string> user = keysOf(MenuLayer::rows(false));
  ASSERT_EQ(admin.size(), 14u);
  // This PC's role is switched next to the settings.
  EXPECT_EQ(admin[9], "Settings");
  EXPECT_EQ(admin[10], "Switch Mode");
  EXPECT_EQ(admin[7], "Accounts");
  EXPECT_EQ(user[7], "Contact");
  admin[7] = user[7];
  EXPECT_EQ(admin, user);
  EXPECT_EQ(admin.front(), "Home");
  EXPECT_EQ(admin.back(), "About");
}

class MenuTest : public HomeTest {
 protected:
  // Opens the menu from the home's menu button, as a user does.
  MenuLayer* openMenu() {
    showHome();
    EXPECT_TRUE(harness.tap(harness.findAnywhere("hide")));
    harness.advance(0.6f);
    return dynamic_cast<MenuLayer*>(harness.findAnywhere("MenuLayer") ? harness.findAnywhere("MenuLayer")
                                                                        : firstMenu());
  }
  MenuLayer* firstMenu() const {
    BaseSceneControl* viewer = GlobalMethod::getInstance()->getCurrentLayout();
    for (cocos2d::Node* child : viewer->getPart(BaseSceneControl::kMenu)->getChildren())
      if (auto* menu = dynamic_cast<MenuLayer*>(child)) return menu;
    return nullptr;
  }
  // Taps a row as a user does, scrolling the list to it first when it lies
  // below the window.
  bool tapRow(const std::string& key) {
    auto* list = dynamic_cast<cocos2d::ui::ListView*>(harness.findAnywhere("MenuList"));
    if (!list) return false;
    cocos2d::Node* row = nullptr;
    for (cocos2d::ui::Widget* item : list->getItems())
      if (item->getName() == key) row = item;
    if (!row) return false;
    if (row->convertToWorldSpace(cocos2d::Vec2::ZERO).y < 0) {
      list->jumpToBottom();
      harness.step();
    }
    return harness.tap(row);
  }
  std::string moduleShown() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
};

TEST_F(MenuTest, RowsAreFullWidthWithTheIconAndTitleInPlace) {
  MenuLayer* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->getMenuSize(), cocos2d::Size(320, 853));
  auto* row = dynamic_cast<cocos2d::ui::Widget*>(harness.findAnywhere("Settings"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->getContentSize(), cocos2d::Size(320, 100));
  EXPECT_TRUE(GlobalMethod::getInstance()->getCurrentLayout()->menuShown);
  EXPECT_TRUE(shows("Menu"));
  EXPECT_TRUE(shows("Accounts"));
  EXPECT_FALSE(shows("Contact"));
}

// The panel behind the rows is one colour from edge to edge: its picture is
// stretched over the list, not drawn at its own small size in the middle
// (where it showed as a dark square beside "Notifications").
TEST_F(MenuTest, ThePanelIsOneColourBehindTheRows) {
  ASSERT_NE(openMenu(), nullptr);
  auto* list = dynamic_cast<cocos2d::ui::ListView*>(harness.findAnywhere("MenuList"));
  ASSERT_NE(list, nullptr);
  cocos2d::Image shot;
  ASSERT_TRUE(harness.screenshot(&shot));
  const cocos2d::Size size = list->getContentSize();
  // Below the middle row's title and above its line: no text, icon or line
  // there, in the middle of the list and at its left margin.
  auto pixel = [&](float x) {
    cocos2d::Vec2 p = harness.view()->designToWindow(list->convertToWorldSpace(cocos2d::Vec2(x, size.height / 2 - 18)));
    const unsigned char* at =
        shot.getData() + (static_cast<size_t>(p.y) * static_cast<size_t>(shot.getWidth()) + static_cast<size_t>(p.x)) * 4;
    return std::vector<int>{at[0], at[1], at[2]};
  };
  EXPECT_EQ(pixel(size.width / 2), pixel(10));
}

// Each row opens its screen under its names, whatever the language shows.
TEST_F(MenuTest, EveryRowRoutesByItsKeyInEveryLanguage) {
  struct Case {
    const char* key;
    const char* opened;  // the stand-in built, "" for none
    const char* module;
  } cases[] = {
      {"Settings", HomeScreens::kSettings, "Settings"},
      {"Notifications", HomeScreens::kNotifications, "Notifications"},
      {"Security", HomeScreens::kSecurity, "Security"},
      {"Accounts", HomeScreens::kUserList, "Contacts"},
      {"Tutorial", HomeScreens::kTutorial, "Tutorial"},
      {"About", HomeScreens::kAbout, "About"},
      {"Switch Mode", HomeScreens::kRoleChoice, "ChangeMode"},
      {"System Messages", "", "MessageView"},
      {"Home", "", "Home"},
      {"Events", "", "Home"},  // its screen is not built yet: nothing opens
  };
  for (int language : {LanguageManager::kEnglish, LanguageManager::kJapanese, LanguageManager::kChinese}) {
    LanguageManager::getInstance()->setLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.key << " in language " << language);
      opened.clear();
      openMenu();
      ASSERT_TRUE(tapRow(c.key));
      harness.advance(0.6f);
      EXPECT_EQ(opened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
      EXPECT_EQ(moduleShown(), c.module);
      EXPECT_FALSE(GlobalMethod::getInstance()->getCurrentLayout()->menuShown);
    }
  }
}

TEST_F(MenuTest, AUserDemotedWhileTheMenuIsOpenGetsTheContactEditor) {
  openMenu();
  UserInfo user = AccountData::getInstance()->getUserInfo();
  user.role = "user";
  AccountData::getInstance()->setUserInfo(user);
  ASSERT_TRUE(tapRow("Accounts"));
  EXPECT_EQ(opened, std::vector<std::string>{HomeScreens::kOwnContact});
  EXPECT_EQ(moduleShown(), "Contact");
}

TEST_F(MenuTest, ChatOpensTheBuiltInPageAndAnUnknownKeyOnlyClosesTheMenu) {
  openMenu();
  ASSERT_TRUE(tapRow("Chat"));
  harness.advance(0.6f);
  EXPECT_EQ(browsed, std::vector<std::string>{Main::kChatPage});
  EXPECT_FALSE(GlobalMethod::getInstance()->getCurrentLayout()->menuShown);
  openMenu();
  MenuLayer::openByKey("Nowhere");
  harness.advance(0.6f);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(GlobalMethod::getInstance()->getCurrentLayout()->menuShown);
}
