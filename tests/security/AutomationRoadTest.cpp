// Scenes and triggers against the stand-in gateway on loopback: the fixture
// account signed in through the real link, the scene list opened from the
// side menu, a scene run and one created and deleted, a trigger changed and
// one deleted, each checked in what the stand-in keeps; and the stand-in
// refusing what the server would.
#include <gtest/gtest.h>

#include "account/AccountScreenFixture.h"
#include "gateway/AutomationHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/ZWaveHandlers.h"
#include "home/Main.h"
#include "security/SceneEditLayout.h"
#include "security/SceneListLayout.h"
#include "security/TriggerEditLayout.h"
#include "security/TriggerListLayout.h"
#include "ui/texts/ExtraTexts.h"
#include "zwave/store/ZWaveData.h"

using accounttest::AccountScreenTest;

namespace {

constexpr int kAutomationSecondAddr = 778;
constexpr const char* kAutomationSecondToken = "ffeeddccbbaa99887766554433221100";

int idOf(const Json::Value& list, const std::string& name) {
  for (const Json::Value& v : list)
    if (v["name"].asString() == name) return v["id"].asInt();
  return 0;
}

}  // namespace

class AutomationRoadTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    if (HasFatalFailure()) return;
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    Json::Value store = gatewaypeer::ZWaveHandlers::defaultStore();
    zwaveSide = std::make_unique<gatewaypeer::ZWaveHandlers>(*peer, account, store);
    zwaveSide->install();
    automation = std::make_unique<gatewaypeer::AutomationHandlers>(*peer, account,
                                                                   gatewaypeer::AutomationHandlers::defaultStore());
    automation->install();
    automation->setDeviceCheck([this](int id) { return !zwaveSide->device(id).isNull(); });
    // The client's store as its sign-in fills it.
    Json::Value controllers, devices;
    gatewaypeer::ZWaveHandlers::loginListsOf(store, controllers, devices);
    ZWaveData* zwave = ZWaveData::getInstance();
    zwave->clear();
    zwave->parseControllers(controllers);
    zwave->parseDevices(devices);
    zwave->parseModelDefs(store["models"]);
  }
  void TearDown() override {
    second.close();
    if (peer) peer->stop();
    ZWaveData::getInstance()->clear();
    AccountScreenTest::TearDown();
    automation.reset();
    zwaveSide.reset();
  }
  void openFromMenu(const std::string& row) {
    GlobalMethod::setHomeFactory(nullptr);
    GlobalMethod::getInstance()->goToMainScene();
    ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("hide") != nullptr; }));
    ASSERT_TRUE(harness.tap(harness.findAnywhere("hide")));
    ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("MenuList") != nullptr; }));
    for (int i = 0; i < 12; ++i) tick();
    ASSERT_TRUE(tapMenuRow(row));
    // The screen slides back into place as the menu goes.
    ASSERT_TRUE(tickUntil([] { return container()->getPart(BaseSceneControl::kContent)->getPositionX() == 0; }));
    for (int i = 0; i < 12; ++i) tick();
  }
  bool tapOk() {
    if (!tickUntil([this] { return harness.findAnywhere(PopListView::kNodeName) != nullptr; }, 200)) return false;
    auto* box = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    bool tapped = box && harness.tap(box->okButton);
    for (int i = 0; i < 10; ++i) tick();
    return tapped;
  }
  bool pick(const std::string& listName, const std::string& rowName) {
    if (!tickUntil([&] { return harness.findAnywhere(listName) != nullptr; }, 200)) return false;
    auto* list = dynamic_cast<PopListView*>(harness.findAnywhere(listName));
    for (cocos2d::ui::Widget* item : list->getItems()) {
      if (item->getName() != rowName) continue;
      bool tapped = harness.tap(item);
      for (int i = 0; i < 10; ++i) tick();
      return tapped;
    }
    return false;
  }
  // A list screen built again after a change is told from the one seen
  // before by a mark on the one seen, not by its address: the new screen may
  // be given the very memory the old one was freed from.
  static void markSeen(cocos2d::Node* screen) { screen->setUserData(&seenMark); }
  template <class T>
  T* shownAnew() const {
    T* screen = shown<T>();
    return screen && screen->getUserData() != &seenMark ? screen : nullptr;
  }
  static cocos2d::Node* below(cocos2d::Node* node, const std::string& name) {
    return testsupport::SceneHarness::findBelow(node, name);
  }
  // Another client of the same account, bound to the fixture user.
  void secondSignedIn() { signInSecondClient(second, kAutomationSecondAddr, kAutomationSecondToken); }
  // The status the stand-in answers a request of the second client with.
  int answer(uint8_t cmd, const std::string& body, bool encrypted = true) {
    auto replies = [&] {
      std::vector<gatewaypeer::PeerFrame> out;
      for (const gatewaypeer::PeerFrame& f : second.frames())
        if (f.cmd == cmd && f.type == 1) out.push_back(f);
      return out;
    };
    size_t before = replies().size();
    if (!second.send(kAutomationSecondAddr, -1, cmd, 0, body, encrypted)) return -1;
    bool got = testsupport::tickUntil([&] { return replies().size() > before; },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }, 1000);
    return got ? gatewaypeer::number(gatewaypeer::parse(replies().back().payload), "status") : -1;
  }

  std::unique_ptr<gatewaypeer::ZWaveHandlers> zwaveSide;
  std::unique_ptr<gatewaypeer::AutomationHandlers> automation;
  gatewaypeer::RawGatewayClient second;
  static inline int seenMark = 0;
};

TEST_F(AutomationRoadTest, ScenesAreRunCreatedAndDeletedFromTheSideMenu) {
  openFromMenu("Scene");
  ASSERT_TRUE(tickUntil([this] { return shown<SceneListLayout>() && !shown<SceneListLayout>()->entries().empty(); }));
  SceneListLayout* list = shown<SceneListLayout>();
  markSeen(list);
  EXPECT_NE(below(list, "scene32"), nullptr);
  EXPECT_EQ(below(list, "scene33"), nullptr);  // its light is gone: left out, not deleted

  // Welcome home runs at once.
  ASSERT_TRUE(harness.tap(below(list, "scene32")));
  ASSERT_TRUE(tickUntil([this] { return messageHas("Scene has been executed"); }));
  EXPECT_EQ(automation->runs(), std::vector<int>{32});
  ASSERT_TRUE(tapOk());

  // A new scene: the security action, saved through the editor.
  ASSERT_TRUE(harness.tap(below(list, "manage")));
  ASSERT_TRUE(harness.tap(below(list, "add")));
  ASSERT_TRUE(tickUntil([this] { return shown<SceneEditLayout>() != nullptr; }));
  SceneEditLayout* editor = shown<SceneEditLayout>();
  editor->setSceneName("Away for the day");
  ASSERT_TRUE(harness.tap(below(editor, "addAction")));
  ASSERT_TRUE(pick(SceneEditLayout::kPickListName, "Security"));
  ASSERT_TRUE(pick(SceneEditLayout::kPickListName, "Arm away"));
  ASSERT_TRUE(harness.tap(below(editor, "done")));
  ASSERT_TRUE(tickUntil([this] { return messageHas("Add Success"); }));
  int created = idOf(automation->scenes(), "Away for the day");
  ASSERT_NE(created, 0);
  EXPECT_EQ(gatewaypeer::parse(automation->scenes()[3]["parameters"].asString())[0]["operation"]["arm_level"].asInt(), 3);
  ASSERT_TRUE(tapOk());

  // Back in the manage mode; the stale scene goes after a question.
  ASSERT_TRUE(tickUntil([&] {
    SceneListLayout* again = shownAnew<SceneListLayout>();
    return again && again->mode() == kSceneListManage && again->entries().size() == 4;
  }));
  list = shown<SceneListLayout>();
  markSeen(list);
  ASSERT_TRUE(harness.tap(below(below(list, "row33"), "delete")));
  ASSERT_TRUE(tapOk());
  ASSERT_TRUE(tickUntil([&] { return idOf(automation->scenes(), "Old shed light") == 0; }));
  ASSERT_TRUE(tickUntil([&] {
    SceneListLayout* again = shownAnew<SceneListLayout>();
    return again && again->entries().size() == 3;
  }));
}

TEST_F(AutomationRoadTest, TriggersAreChangedAndDeletedFromTheSideMenu) {
  openFromMenu("Trigger");
  ASSERT_TRUE(tickUntil([this] { return shown<TriggerListLayout>() && shown<TriggerListLayout>()->entries().size() == 3; }));
  TriggerListLayout* list = shown<TriggerListLayout>();
  markSeen(list);
  EXPECT_TRUE(list->entries()[2].orphaned);

  // The basement trigger: alert when warmer than its value instead.
  ASSERT_TRUE(harness.tap(below(below(list, "row42"), "edit")));
  ASSERT_TRUE(tickUntil([this] { return shown<TriggerEditLayout>() && below(shown<TriggerEditLayout>(), "compare4"); }));
  TriggerEditLayout* editor = shown<TriggerEditLayout>();
  ASSERT_TRUE(harness.tap(below(editor, "compare4")));
  ASSERT_TRUE(harness.tap(below(editor, "done")));
  ASSERT_TRUE(tickUntil([this] { return messageHas("Edit Success"); }));
  Json::Value stored = gatewaypeer::parse(automation->triggers()[1]["parameters"].asString());
  EXPECT_EQ(stored["trigger"][0]["compare"].asInt(), 4);
  EXPECT_EQ(stored["trigger"][0]["value"].asInt(), 5);
  ASSERT_TRUE(tapOk());

  // The trigger of the removed shed door goes after a question.
  ASSERT_TRUE(tickUntil([&] { return shownAnew<TriggerListLayout>() != nullptr; }));
  list = shown<TriggerListLayout>();
  ASSERT_TRUE(tickUntil([&] { return list->entries().size() == 3; }));
  ASSERT_TRUE(harness.tap(below(below(list, "row43"), "delete")));
  ASSERT_TRUE(tapOk());
  ASSERT_TRUE(tickUntil([&] { return automation->triggers().size() == 2; }));
}

TEST_F(AutomationRoadTest, TheStandInRefusesWhatTheServerWould) {
  secondSignedIn();
  struct Row {
    uint8_t cmd;
    std::string body;
    bool encrypted;
    int status;
  };
  const Row rows[] = {
      {98, "{}", true, 1},
      {98, "{}", false, 0},  // not encrypted
      {98, "not json", true, 0},
      {98, R"({"sceneId":999})", true, 0},  // no scene of the account
      {97, R"({"sceneId":-1})", true, 0},
      {104, R"({"sceneId":"31"})", true, 0},
      {101, R"({"name":"x","parameters":"[{\"type\":2,\"deviceId\":4242,\"operation\":[{\"value\":1}]}]"})", true, 0},
      {101, R"({"name":"","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":2}}]"})", true, 0},
      {101, R"({"name":"x","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":7}}]"})", true, 0},
      {101, R"({"name":"x","parameters":"[]"})", true, 0},
      {103, R"({"sceneId":999,"name":"x","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":2}}]"})", true, 0},
      {105, R"({"name":"t","sceneId":999,"isActivated":true,"type":2,"objectId":107,"parameters":"{\"deviceId\":107}"})", true, 0},
      {105, R"({"name":"t","sceneId":31,"isActivated":true,"type":2,"objectId":4242,"parameters":"{\"deviceId\":4242}"})", true, 0},
      {105, R"({"name":"t","sceneId":31,"isActivated":true,"type":2,"objectId":101,"parameters":"{\"deviceId\":107}"})", true, 0},
      {105, R"({"name":"t","sceneId":31,"isActivated":true,"type":2,"objectId":107,"parameters":"{\"deviceId\":107}"})", true, 1},
      {106, R"({"triggerId":999})", true, 0},
      {108, R"({"triggerId":-4})", true, 0},
      {96, R"({"cameraId":99,"from":"0800","to":"1800","schedule_mask":31,"name":"x"})", true, 0},
      {96, R"({"cameraId":11,"from":"2500","to":"1800","schedule_mask":31,"name":"x"})", true, 0},
      {96, R"({"cameraId":11,"from":"0800","to":"1800","schedule_mask":31,"name":"x"})", true, 1},
      {100, R"({"cameraId":12,"scheduleId":21})", true, 0},  // the schedule is camera 11's
  };
  for (const Row& r : rows) EXPECT_EQ(answer(r.cmd, r.body, r.encrypted), r.status) << int(r.cmd) << " " << r.body;
  EXPECT_EQ(automation->scenes().size(), 3u);
  EXPECT_EQ(automation->triggers().size(), 4u);
  EXPECT_EQ(automation->schedules().size(), 3u);
}

// A schedule added, changed and removed by another client reaches every
// client of the account as the change itself (64) and as the new list.
TEST_F(AutomationRoadTest, EveryScheduleChangeIsBroadcastToTheAccount) {
  secondSignedIn();
  auto broadcasts = [this] {
    std::vector<Json::Value> out;
    for (const gatewaypeer::PeerFrame& f : second.frames())
      if (f.cmd == 64 && f.type == 0) out.push_back(gatewaypeer::parse(f.payload));
    return out;
  };
  ASSERT_EQ(answer(96, R"({"cameraId":11,"from":"0800","to":"1800","schedule_mask":31,"name":"x"})"), 1);
  int id = automation->schedules()[automation->schedules().size() - 1]["id"].asInt();
  ASSERT_EQ(answer(99, R"({"cameraId":11,"scheduleId":)" + std::to_string(id) +
                           R"(,"from":"0900","to":"1800","schedule_mask":31,"name":"y"})"),
            1);
  ASSERT_EQ(answer(100, R"({"cameraId":11,"scheduleId":)" + std::to_string(id) + "}"), 1);
  ASSERT_TRUE(tickUntil([&] { return broadcasts().size() == 3; }));
  const struct {
    const char* type;
    const char* from;
  } expected[] = {{"schedule add", "0800"}, {"schedule edit", "0900"}, {"schedule remove", "0900"}};
  std::vector<Json::Value> seen = broadcasts();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i]["type"].asString(), expected[i].type);
    EXPECT_EQ(seen[i]["info"]["id"].asInt(), id) << expected[i].type;
    EXPECT_EQ(seen[i]["info"]["camera_id"].asInt(), 11) << expected[i].type;
    EXPECT_EQ(seen[i]["info"]["from"].asString(), expected[i].from) << expected[i].type;
  }
  // A refused change is not broadcast.
  EXPECT_EQ(answer(100, R"({"cameraId":11,"scheduleId":)" + std::to_string(id) + "}"), 0);
  EXPECT_EQ(answer(96, "{}"), 0);  // the reply proves the refusal above was handled
  EXPECT_EQ(broadcasts().size(), 3u);
}
