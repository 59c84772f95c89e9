// A reply that comes after the overlay gave up, while the user has the
// screen's next confirm box open: whatever the reply does to the screen, the
// box's OK may never run on a screen that has gone (the address sanitizer
// sees it). A late success still holds, so the lists show it as they would
// in time; a late failure tells nothing the overlay's notice did not.
// Test thread only.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "account/UpdateContactInfo.h"
#include "account/UserInfoList.h"
#include "core/session/AccountData.h"
#include "security/AutomationFixture.h"
#include "security/SceneListLayout.h"
#include "security/TriggerListLayout.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"

using automationtest::AutomationTest;
using automationtest::kSceneDelete;
using automationtest::kSceneGet;
using automationtest::kTriggerDelete;
using automationtest::kTriggerGet;
using automationtest::object;
using automationtest::queued;
using automationtest::status;

namespace {

constexpr uint8_t kUserInfo = 26;
constexpr uint8_t kUserSave = 23;
constexpr uint8_t kUserRemove = 21;
constexpr uint8_t kSceneRun = 97;
constexpr int kContact = 9;
constexpr int kTextExecuted = 528;  // "Scene has been executed"

struct Road {
  const char* name;
  std::function<cocos2d::Node*()> open;       // the screen with its list or form loaded
  std::function<void(cocos2d::Node*)> ask;      // queues the request whose reply comes late
  std::function<void(cocos2d::Node*)> confirm;  // opens the box that is open when it comes
  const char* question;
  uint8_t lateCmd;
  int lateStatus;
  uint8_t okCmd;      // what the box's OK queues
  bool screenLeaves;  // the late reply still takes the screen away
  uint8_t asksAgain;  // what the screen put in its place asks for (0: not checked)
  std::string says;   // the message the late reply shows, whose box takes the confirm's place ("": none)
};

}  // namespace

class LateReplyTest : public AutomationTest {
 public:
  void SetUp() override {
    AutomationTest::SetUp();
    UserInfo admin = AccountData::getInstance()->getUserInfo();
    admin.role = "admin";
    AccountData::getInstance()->setUserInfo(admin);
    GlobalMethod::setHomeFactory([](const cocos2d::Size& size) {
      auto* home = cocos2d::ui::Layout::create();
      home->setContentSize(size);
      home->setName("Home");
      return home;
    });
  }
  void TearDown() override {
    GlobalMethod::setHomeFactory(nullptr);
    AccountData::resetInstanceForTest();
    AutomationTest::TearDown();
  }

  cocos2d::Node* openContact() {
    auto* screen = show(UpdateContactInfo::create(cocos2d::Size(640, 853), kContact), "Contact");
    reply(kUserInfo, object(R"({"status":1,"userInfo":{"id":9,"email":"bo@example.org","first_name":"Bo",
        "last_name":"Lind","role":"user","auth_key":"","is_activated":1}})"));
    return screen;
  }
  cocos2d::Node* openTriggers() {
    auto* screen = show(TriggerListLayout::create(cocos2d::Size(640, 853)), "Trigger");
    reply(kTriggerGet, object(R"({"status":1,"triggerList":[{"id":41,"name":"Door opens","scene_id":31,
        "parameters":"{\"deviceId\":107}"}]})"));
    return screen;
  }
  cocos2d::Node* openScenes() {
    auto* screen = show(SceneListLayout::create(cocos2d::Size(640, 853), kSceneListManage), "Scene");
    reply(kSceneGet, object(R"({"status":1,"sceneList":[{"id":31,"name":"Good night","parameters":"[]"}]})"));
    return screen;
  }
  bool tapRowDelete(cocos2d::Node* screen, const std::string& row) {
    cocos2d::Node* button = below(below(screen, row), "delete");
    return button && harness.tap(button);
  }
  bool overlayShown() { return harness.scene()->getChildByName("loading") != nullptr; }
};

TEST_F(LateReplyTest, AConfirmBoxNeverAnswersAScreenALateReplyTookAway) {
  const std::string deleteContact = "Are you sure to delete this contact?";
  const std::string deleteEntry = ExtraTexts::get(ExtraTexts::kConfirmDelete);
  auto contactDelete = [this](cocos2d::Node* s) {
    auto* editor = static_cast<UpdateContactInfo*>(s);
    editor->rowList->jumpToBottom();
    harness.step();
    harness.tap(editor->deleteButton);
  };
  auto confirmedContactDelete = [this, contactDelete](cocos2d::Node* s) {
    contactDelete(s);
    tapOk();
  };
  auto rowDelete = [this](const char* row) { return [this, row](cocos2d::Node* s) { tapRowDelete(s, row); }; };
  auto confirmedRowDelete = [this](const char* row) {
    return [this, row](cocos2d::Node* s) {
      tapRowDelete(s, row);
      tapOk();
    };
  };
  auto runScene = [](cocos2d::Node* s) { static_cast<SceneListLayout*>(s)->runScene(31); };
  const std::string executed = getLangString(kTextExecuted);
  const Road roads[] = {
      {"contact editor: late save (23)", [this] { return openContact(); },
       [](cocos2d::Node* s) { static_cast<UpdateContactInfo*>(s)->saveInfo(); }, contactDelete,
       deleteContact.c_str(), kUserSave, 1, kUserRemove, true, 0, ""},
      {"contact editor: late delete (21)", [this] { return openContact(); }, confirmedContactDelete, contactDelete,
       deleteContact.c_str(), kUserRemove, 1, kUserRemove, true, 0, ""},
      {"trigger list: late delete (108) done", [this] { return openTriggers(); }, confirmedRowDelete("row41"),
       rowDelete("row41"), deleteEntry.c_str(), kTriggerDelete, 1, kTriggerDelete, true, kTriggerGet, ""},
      {"trigger list: late delete (108) refused", [this] { return openTriggers(); }, confirmedRowDelete("row41"),
       rowDelete("row41"), deleteEntry.c_str(), kTriggerDelete, 0, kTriggerDelete, false, 0, ""},
      {"scene list: late delete (104) done", [this] { return openScenes(); }, confirmedRowDelete("row31"),
       rowDelete("row31"), deleteEntry.c_str(), kSceneDelete, 1, kSceneDelete, true, kSceneGet, ""},
      {"scene list: late delete (104) refused", [this] { return openScenes(); }, confirmedRowDelete("row31"),
       rowDelete("row31"), deleteEntry.c_str(), kSceneDelete, 0, kSceneDelete, false, 0, ""},
      {"scene list: late run (97) done", [this] { return openScenes(); }, runScene, rowDelete("row31"),
       deleteEntry.c_str(), kSceneRun, 1, kSceneDelete, false, 0, executed},
      {"scene list: late run (97) refused", [this] { return openScenes(); }, runScene, rowDelete("row31"),
       deleteEntry.c_str(), kSceneRun, 0, kSceneDelete, false, 0, ""},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    cocos2d::Node* screen = r.open();
    ASSERT_NE(screen, nullptr);
    r.ask(screen);
    ASSERT_TRUE(overlayShown());
    // The overlay gives up and says so; the user closes its notice.
    harness.advance(AwaitedReply::kWaitSeconds + 1.0f);
    ASSERT_FALSE(overlayShown());
    ASSERT_TRUE(tapOk());

    r.confirm(screen);
    harness.step();
    ASSERT_TRUE(shows(r.question));
    ServerChangeMgr::getInstance()->clearRequests();
    reply(r.lateCmd, status(r.lateStatus));
    harness.advance(0.5f);
    if (r.asksAgain != 0) {
      EXPECT_EQ(queued(r.asksAgain).size(), 1u) << "the list is asked for again";
    }
    if (!r.says.empty()) {
      EXPECT_TRUE(shows(r.says));
    }

    // What the user does next: OK on the box he sees.
    tapOk();
    harness.advance(0.5f);
    if (r.screenLeaves) {
      EXPECT_EQ(boxes(), 0);  // the box went with its screen
      EXPECT_TRUE(queued(r.okCmd).empty());
    } else {
      EXPECT_EQ(viewer->getPart(BaseSceneControl::kContent)->getChildren().contains(screen), true);
      // The box asks for the delete the user confirmed, unless the late
      // reply's message took its place.
      EXPECT_EQ(queued(r.okCmd).size(), r.says.empty() ? 1u : 0u);
    }
    LoadingLayer::hide();
    PopListView::removeFromScene();
    harness.step();
  }
}

// The list itself, come after its overlay gave up: its rows show as they
// would have in time; a refusal that late shows nothing more.
TEST_F(LateReplyTest, AListThatComesAfterTheOverlayStillFillsTheScreen) {
  const std::string scenes = R"({"status":1,"sceneList":[{"id":31,"name":"Good night","parameters":"[]"}]})";
  const std::string triggers =
      R"({"status":1,"triggerList":[{"id":41,"name":"Door opens","scene_id":31,"parameters":"{\"deviceId\":107}"}]})";
  const std::string refused = R"({"status":0,"message":"try later"})";
  auto sceneList = [this] {
    return show(SceneListLayout::create(cocos2d::Size(640, 853), kSceneListManage), "Scene");
  };
  auto triggerList = [this] { return show(TriggerListLayout::create(cocos2d::Size(640, 853)), "Trigger"); };
  const struct {
    const char* name;
    std::function<cocos2d::Node*()> open;
    uint8_t cmd;
    std::string body;
    const char* row;
    bool filled;  // the row shows once the reply is taken
  } cases[] = {
      {"scene list (98)", sceneList, kSceneGet, scenes, "row31", true},
      {"scene list (98) refused", sceneList, kSceneGet, refused, "row31", false},
      {"trigger list (106)", triggerList, kTriggerGet, triggers, "row41", true},
      {"trigger list (106) refused", triggerList, kTriggerGet, refused, "row41", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cocos2d::Node* screen = c.open();
    ASSERT_TRUE(overlayShown());
    harness.advance(AwaitedReply::kWaitSeconds + 1.0f);
    ASSERT_TRUE(tapOk());
    ASSERT_EQ(boxes(), 0);

    reply(c.cmd, object(c.body));
    harness.advance(0.5f);
    EXPECT_EQ(below(screen, c.row) != nullptr, c.filled);
    EXPECT_EQ(boxes(), 0);
    PopListView::removeFromScene();
    harness.step();
  }
}
