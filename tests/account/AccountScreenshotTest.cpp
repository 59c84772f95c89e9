// Every account screen drawn in each UI language, filled from the stand-in:
// a picture for a person to read, and every text on screen must put real
// glyphs there (ink that goes when the text is hidden, and differs from the
// font's missing-glyph boxes).
#include <functional>

#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/AddUsers.h"
#include "account/ContactsScene.h"
#include "account/Notifications.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UpdateDeviceAuthView.h"
#include "account/UpdatePassword.h"
#include "account/UserInfoList.h"
#include "ui/ScreenshotCheck.h"


namespace {

struct ScreenCase {
  const char* name;
  std::function<void()> open;
  uint8_t awaited;  // the request whose reply fills the screen; 0 for none
};

// The test takes a case by its index here, and the suite below spans indexes 0 to 7, so a case
// added or removed needs that range changed with it. The names end up in test names and picture
// file names, so they must be unique and made of letters, digits or underscores.
std::vector<ScreenCase> screenCases() {
  return {
      {"UserInfoList", [] { AccountNavigation::showUserList(); }, 27},
      {"AddUsers", [] { AccountNavigation::showAddUser(); }, 0},
      {"UpdateDeviceAuthView", [] { AccountNavigation::showAssociatedDevices(kAdminId); }, 121},
      {"UpdateAccountInfo", [] { AccountNavigation::showOwnAccount(); }, 26},
      {"UpdateContactInfo", [] { AccountNavigation::showContact(8); }, 26},
      {"UpdatePassword", [] { AccountNavigation::showPasswordChange(-1); }, 0},
      {"Settings",
       [] {
         GlobalMethod::getInstance()->setMainContent(ContactsScene::create(AccountNavigation::screenSize()),
                                                     "Settings", "Settings", true);
       },
       53},
      {"Notifications",
       [] {
         GlobalMethod::getInstance()->setMainContent(Notifications::create(AccountNavigation::screenSize()),
                                                     "Notifications", "Notifications", true);
       },
       53},
  };
}

// A text on screen: where it stands and how to put another text there
// ("" takes it away).
struct ShownText {
  // Not owned: the node, also captured by put, is valid only while its screen stands.
  cocos2d::Node* node;
  std::string text;
  std::function<void(const std::string&)> put;
};

// Inside the window and not scrolled out of its list.
bool onScreen(cocos2d::Node* node) {
  // isVisible tells only a node's own flag, so one hidden parent has to be looked for all the way
  // up.
  for (cocos2d::Node* n = node; n; n = n->getParent())
    if (!n->isVisible()) return false;
  cocos2d::Rect area = uitest::worldRect(node);
  if (area.getMinX() < 0 || area.getMinY() < 0 || area.getMaxX() > screenWidth || area.getMaxY() > screenHeight)
    return false;
  // Each enclosing scroll view, lists included, must hold two opposite corners, which for upright
  // rectangles means the whole text. A text spanning heights 90 to 110 in a list whose lower edge
  // is at 100 is left out.
  for (cocos2d::Node* n = node->getParent(); n; n = n->getParent()) {
    if (auto* list = dynamic_cast<cocos2d::ui::ScrollView*>(n)) {
      cocos2d::Rect view = uitest::worldRect(list);
      if (!view.containsPoint(cocos2d::Vec2(area.getMinX(), area.getMinY())) ||
          !view.containsPoint(cocos2d::Vec2(area.getMaxX(), area.getMaxY())))
        return false;
    }
  }
  return true;
}

// Walks the tree and records each non-empty text with the setter that fits its widget. Empty ones
// are passed over, as they have no ink to check.
void collectShown(cocos2d::Node* node, std::vector<ShownText>& out) {
  if (auto* t = dynamic_cast<cocos2d::ui::Text*>(node); t && !t->getString().empty()) {
    out.push_back({t, t->getString(), [t](const std::string& s) { t->setString(s); }});
  } else if (auto* b = dynamic_cast<cocos2d::ui::Button*>(node); b && !b->getTitleText().empty()) {
    out.push_back({b, b->getTitleText(), [b](const std::string& s) { b->setTitleText(s); }});
  } else if (auto* e = dynamic_cast<cocos2d::ui::EditBox*>(node)) {
    std::string text = e->getText();
    if (!text.empty()) {
      out.push_back({e, text, [e](const std::string& s) { e->setText(s.c_str()); }});
    } else if (*e->getPlaceHolder()) {
      // An empty box displays its placeholder, so that is the text to check, and put must change
      // the placeholder rather than the content.
      out.push_back({e, e->getPlaceHolder(), [e](const std::string& s) { e->setPlaceHolder(s.c_str()); }});
    }
  }
  for (cocos2d::Node* child : node->getChildren()) collectShown(child, out);
}

// The first parameter is the language, the second an index into screenCases().
class AccountScreenshotTest : public accounttest::AccountScreenTest,
                              public ::testing::WithParamInterface<std::tuple<int, int>> {};

// Compares one picture of the finished screen with two more per text: one with the text taken away
// and one with it replaced by missing-glyph boxes. Real glyphs differ from both.
TEST_P(AccountScreenshotTest, TextsDrawRealGlyphs) {
  const int language = std::get<0>(GetParam());
  const ScreenCase c = screenCases()[std::get<1>(GetParam())];
  // Set before the screen opens, so that its texts are made in this language.
  LanguageManager::getInstance()->setLanguage(language);
  // The same command may have been sent before this screen opened. Counting first means that with
  // 1 request already seen the wait is for 2, not for the old one.
  size_t before = c.awaited ? screens->requests(c.awaited).size() : 0;
  c.open();
  tick();
  if (c.awaited) {
    ASSERT_TRUE(waitForRequests(c.awaited, before + 1));
  }
  settle();
  // A message box would mean a failed request, and it would also cover the texts being compared.
  ASSERT_EQ(messageShown(), "");
  cocos2d::Node* screen = container()->getPart(BaseSceneControl::kContent);
  ASSERT_FALSE(screen->getChildren().empty());

  // The results are not looked at, since the folders may be there from an earlier case; a real
  // failure shows up when the picture is saved.
  mkdir("artifacts", 0755);
  mkdir("artifacts/screens", 0755);
  std::string path = std::string("artifacts/screens/") + uitest::languageTag(language) + "-" + c.name + ".png";
  EXPECT_TRUE(harness.saveScreenshot(path)) << path;

  std::vector<ShownText> texts;
  collectShown(screen, texts);
  // A text outside the window or its list changes no pixels when removed and would fail the check
  // below.
  texts.erase(std::remove_if(texts.begin(), texts.end(), [](const ShownText& t) { return !onScreen(t.node); }),
              texts.end());
  // Keeps the loop from passing with little or nothing to compare.
  ASSERT_GE(texts.size(), 3u) << c.name;
  // Taken once for all texts, so each pass of the loop must leave the screen just as it was here.
  uitest::Shot shown(harness);
  ASSERT_TRUE(shown.ok());
  for (const ShownText& t : texts) {
    SCOPED_TRACE(std::string(c.name) + ": " + t.text);
    cocos2d::Rect area = uitest::worldRect(t.node);
    t.put("");
    uitest::Shot without(harness);
    // Put back at once, so that the next picture differs from the first by this text alone.
    t.put(t.text);
    EXPECT_GT(shown.differingPixels(without, area), 10) << "no glyph pixels";
    t.put(uitest::boxesFor(t.text));
    uitest::Shot boxes(harness);
    t.put(t.text);
    // At least 11 pixels must differ. A text the font has no glyphs for is drawn as the boxes
    // themselves, so its difference stays near zero.
    EXPECT_GT(shown.differingPixels(boxes, area), 10) << "drawn as missing-glyph boxes";
  }
}

// Three languages by eight screens give 24 tests, each named by language tag and screen.
INSTANTIATE_TEST_SUITE_P(
    Screens, AccountScreenshotTest,
    ::testing::Combine(::testing::Values(LanguageManager::kEnglish, LanguageManager::kJapanese,
                                         LanguageManager::kChinese),
                       ::testing::Range(0, 8)),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return std::string(uitest::languageTag(std::get<0>(info.param))) + "_" +
             screenCases()[std::get<1>(info.param)].name;
    });

}  // namespace
