// The settings screen: timezone, language, region, camera mode and logout.
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/ContactsScene.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/lists/SearchItem.h"
#include "ui/lists/SearchListView.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/widgets/TopBar.h"


namespace {

// Drives the settings screen through real taps against the test server. Request 53 fetches the
// screen's values and request 54 carries a changed timezone, so most tests open the screen, change
// a row, leave, and then compare the 54s that arrived.
class SettingsTest : public accounttest::AccountScreenTest {
 protected:
  ContactsScene* open() {
    // Counted before the screen exists, so that a second open() in the same test waits for its own
    // request: after one earlier 53 it waits for two and can't be satisfied by the old one.
    size_t before = screens->requests(53).size();
    auto* screen = ContactsScene::create(AccountNavigation::screenSize());
    GlobalMethod::getInstance()->setMainContent(screen, "Settings", "Settings", true);
    tick();
    EXPECT_TRUE(waitForRequests(53, before + 1));
    settle();
    return shown<ContactsScene>();
  }
  // Opens the row's option list and picks the option of that key.
  bool pick(UIEditCellButton* row, const std::string& key) {
    // False means that the row took no tap, that no list appeared or that no option has this key.
    // Callers assert on it, so a failed pick isn't mistaken for a pick without effect.
    if (!tapNode(row->rowButton)) return false;
    cocos2d::Node* list = harness.scene()->getChildByName(UIEditCellButton::kListName);
    if (!list) return false;
    auto* dialog = dynamic_cast<PopListView*>(list);
    cocos2d::Node* item = nullptr;
    // Items carry the option's key as their node name, so picking by key doesn't depend on the
    // language shown.
    for (auto* w : dialog->getItems())
      if (w->getName() == key) item = w;
    if (!item || !tapNode(item)) return false;
    // The list stays up for kPickCloseDelay after a pick. Going just past it lets the pick take
    // effect and the list close before the caller looks at the screen or opens another row.
    harness.advance(PopListView::kPickCloseDelay + 0.1f);
    tick();
    return true;
  }
  bool leave(ContactsScene* screen) {
    bool tapped = tapNode(screen->topBar->leftButton);
    // Changes are applied on leaving. These ticks give a 54 time to arrive, without which a check
    // that none was sent could pass merely by looking too early.
    for (int i = 0; i < 20; ++i) tick();
    return tapped;
  }
  // Timezones of the 54s received so far, in order. Comparing the whole list checks the number of
  // requests as well as their content.
  std::vector<std::string> texts54() {
    std::vector<std::string> out;
    for (const Json::Value& v : screens->requests(54)) out.push_back(v["timezone"].asString());
    return out;
  }
};

TEST_F(SettingsTest, RowsComeWithTheReplyAndAnUntouchedLeaveSendsNothing) {
  ContactsScene* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screens->requests(53).back()["timezone"], Json::Value(true));
  ASSERT_NE(screen->timezoneRow, nullptr);
  EXPECT_EQ(screen->timezoneRow->getValueText(), "Europe/Berlin");
  EXPECT_EQ(screen->languageRow->getValueText(), "English");
  ASSERT_NE(screen->regionRow, nullptr);  // an admin, and the server named a region
  EXPECT_EQ(screen->regionRow->getValueText(), "US");
  ASSERT_TRUE(leave(screen));
  EXPECT_TRUE(screens->requests(54).empty());
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
  EXPECT_EQ(LanguageManager::getInstance()->getLanguage(), LanguageManager::kEnglish);
}

// A reply without a timezone must not wipe the account's timezone.
TEST_F(SettingsTest, MissingTimezoneIsNeverSentBack) {
  // Has to be set before open(), because the row takes its value from the reply to the 53 sent
  // there.
  screens->setOptionText("timezone", "");  // the account has no timezone yet
  ContactsScene* screen = open();
  EXPECT_EQ(screen->timezoneRow->getValueText(), "");
  ASSERT_TRUE(leave(screen));
  EXPECT_TRUE(screens->requests(54).empty());
}

TEST_F(SettingsTest, PickedTimezoneIsSentWhenLeaving) {
  ContactsScene* screen = open();
  ASSERT_TRUE(tapNode(screen->timezoneRow->rowButton));
  // Timezones use a searchable list that is a tagged child of the screen itself, not the popup in
  // the scene that pick() works with.
  auto* list = dynamic_cast<SearchListView*>(screen->getChildByTag(ContactsScene::kTimezoneListTag));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(tapNode(list->editBox));
  ASSERT_TRUE(harness.typeText("Asia/Tok"));
  // Typing doesn't filter at once: the filter waits for kFilterDelay and the list is then built
  // over several ticks. The filtered items are read only after the building has ended and one more
  // delay has passed.
  harness.advance(SearchListView::kFilterDelay + 0.2f);
  tickUntil([&] { return !list->isBuilding(); });
  harness.advance(SearchListView::kFilterDelay + 0.2f);
  ASSERT_FALSE(list->getFilteredItems().empty());
  SearchItem* tokyo = list->getFilteredItems().front();
  EXPECT_EQ(tokyo->getText(), "Asia/Tokyo");
  ASSERT_TRUE(tapNode(tokyo));
  EXPECT_EQ(screen->getChildByTag(ContactsScene::kTimezoneListTag), nullptr);
  EXPECT_EQ(screen->timezoneRow->getValueText(), "Asia/Tokyo");
  ASSERT_TRUE(leave(screen));
  ASSERT_TRUE(tickUntil([&] { return screens->requests(54).size() == 1; }));
  EXPECT_EQ(texts54(), (std::vector<std::string>{"Asia/Tokyo"}));
  // Polled, because the request can be recorded a moment before the server has stored the new
  // timezone.
  EXPECT_TRUE(tickUntil([&] { return screens->timezone() == "Asia/Tokyo"; })) << screens->timezone();
}

TEST_F(SettingsTest, BackClosesAnOpenTimezoneListFirst) {
  ContactsScene* screen = open();
  ASSERT_TRUE(tapNode(screen->timezoneRow->rowButton));
  ASSERT_NE(screen->getChildByTag(ContactsScene::kTimezoneListTag), nullptr);
  // One back removes only the list. The same screen must still be shown afterwards, so a person
  // needs a second back to leave the settings.
  screen->onBack(nullptr);
  tick();
  EXPECT_EQ(screen->getChildByTag(ContactsScene::kTimezoneListTag), nullptr);
  EXPECT_EQ(shown<ContactsScene>(), screen);
}

// Every text of the screen follows the language picked there, from the next
// screen on, and the choice outlives the session.
TEST_F(SettingsTest, LanguageSwitchChangesEveryTextAndPersists) {
  ContactsScene* screen = open();
  // Collected while the screen is still English, as the reference for finding texts that stayed
  // untranslated later.
  std::vector<std::string> english = harness.visibleTexts();
  ASSERT_TRUE(pick(screen->languageRow, "3"));
  EXPECT_EQ(LanguageManager::getInstance()->getLanguage(), LanguageManager::kEnglish);  // applied on leaving
  ASSERT_TRUE(leave(screen));
  EXPECT_EQ(LanguageManager::getInstance()->getLanguage(), LanguageManager::kChinese);
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getIntegerForKey("Language"), LanguageManager::kChinese);
  // The language is kept on the device, so changing it alone must not cause a settings request.
  EXPECT_TRUE(screens->requests(54).empty());

  screen = open();
  std::map<int, std::string> chinese = LanguageManager::buildChineseTable();
  std::map<int, std::string> englishTable = LanguageManager::buildEnglishTable();
  std::vector<std::string> shownTexts = harness.visibleTexts();
  // Each id is checked both ways: its Chinese text is on the screen and its English one is not. An
  // id added here therefore needs texts that differ between the two tables.
  for (int id : {588, 589, 596, 599, 600, 603, 25, 27}) {
    SCOPED_TRACE(id);
    EXPECT_NE(std::find(shownTexts.begin(), shownTexts.end(), chinese[id]), shownTexts.end());
    EXPECT_EQ(std::find(shownTexts.begin(), shownTexts.end(), englishTable[id]), shownTexts.end());
  }
  for (const std::string& text : english) {
    // The timezone is account data and reads the same in both languages, so it is left out of the
    // comparison.
    if (text.empty() || text == "Europe/Berlin") continue;
    EXPECT_EQ(std::find(shownTexts.begin(), shownTexts.end(), text), shownTexts.end()) << text;
  }

  // A new process reads the stored language.
  LanguageManager::destroyInstance();
  EXPECT_EQ(LanguageManager::getInstance()->getLanguage(), LanguageManager::kChinese);
}

TEST_F(SettingsTest, RegionChangeAsksOnceAndBecomesTheAccountsRegion) {
  Json::Value regions;
  regions[0]["region"] = "us";
  regions[0]["name"] = "US";
  regions[1]["region"] = "jp";
  regions[1]["name"] = "Japan";
  regions[2]["region"] = "eu";
  regions[2]["name"] = "Frankfurt";
  // Set before open(), since the row's options are built from this list. The check on the last
  // option shows that they keep the list's order.
  data()->setStorageRegions(regions);
  ContactsScene* screen = open();
  ASSERT_NE(screen->regionRow, nullptr);
  EXPECT_EQ(screen->regionRow->getOptions().back().text, "Frankfurt");

  ASSERT_TRUE(pick(screen->regionRow, "us"));  // the current one: nothing asked
  EXPECT_EQ(messageShown(), "");
  ASSERT_TRUE(pick(screen->regionRow, "jp"));
  EXPECT_TRUE(messageHas("change your server region")) << messageShown();
  auto* confirm = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_TRUE(harness.tap(confirm->okButton));
  // Request 6 goes out only once the question is confirmed. The earlier pick of the current region
  // neither asked nor sent anything, so the first 6 on record must be the one for "jp".
  ASSERT_TRUE(waitForRequests(6, 1));
  EXPECT_EQ(screens->requests(6).front()["region"].asString(), "jp");
  // No reply comes: the stand-in stores the region after it has recorded
  // the request.
  EXPECT_TRUE(tickUntil([&] { return screens->region() == "jp"; })) << screens->region();
  EXPECT_EQ(data()->getRegion(), "jp");
  tick();
  // The same key raised the question a moment ago. That it no longer does shows that the row
  // compares with the updated account region, not with the one it was opened with.
  ASSERT_TRUE(pick(screen->regionRow, "jp"));  // now the account's region
  EXPECT_EQ(messageShown(), "");
}

TEST_F(SettingsTest, OrdinaryUserHasNoRegionRow) {
  UserInfo me = data()->getUserInfo();
  // The role must change before the screen is built, because it decides whether a region row is
  // made at all. The pointer stays null for anyone who gets none.
  me.role = "user";
  data()->setUserInfo(me);
  ContactsScene* screen = open();
  EXPECT_EQ(screen->regionRow, nullptr);
}

TEST_F(SettingsTest, RefusedCameraModeShowsTheText) {
  screens->setFailure(19, "no camera slots left");
  ContactsScene* screen = open();
  ASSERT_TRUE(tapNode(screen->rowList->getChildByName("CameraMode")));
  EXPECT_TRUE(messageHas("switch to mobile camera mode")) << messageShown();
  auto* confirm = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_TRUE(harness.tap(confirm->okButton));
  ASSERT_TRUE(waitForRequests(19, 1));
  settle();
  EXPECT_EQ(screens->requests(19).front()["mode"].asInt(), 2);
  // The person sees the general error text, not the reason given to setFailure above, and stays on
  // the settings screen.
  EXPECT_TRUE(messageHas("Oops! Something went wrong. Try again!")) << messageShown();
  EXPECT_EQ(shown<ContactsScene>(), screen);
}

TEST_F(SettingsTest, LogoutEndsTheSessionOnTheServerAndHere) {
  ContactsScene* screen = open();
  // Both globals are moved away from the values expected after logout, so the checks below fail if
  // logout doesn't reset them.
  askLatestMessage = false;
  loginMode = 2;
  // Marks how many frames had arrived before the tap, so that only a logout frame sent after it
  // counts.
  size_t before = peer->received().size();
  ASSERT_TRUE(tapNode(screen->rowList->getChildByName("Logout")));
  ASSERT_TRUE(peer->waitForFrame([](const gatewaypeer::PeerFrame& f) { return f.cmd == 29; }, 5000, nullptr, before));
  tick();
  ASSERT_NE(harness.scene(), nullptr);
  EXPECT_NE(harness.scene()->getChildByName("LoginScene"), nullptr);
  EXPECT_EQ(data()->getToken(), "");
  EXPECT_EQ(data()->getDeviceKey(), "");
  EXPECT_EQ(loginMode, 1);
  EXPECT_TRUE(askLatestMessage);
  EXPECT_TRUE(mgr()->isOnDefaultServer());
}

}  // namespace
