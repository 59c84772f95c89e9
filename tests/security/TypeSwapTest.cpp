// No reply can crash a security or automation screen or leave it deaf: each
// screen gets its recorded replies with every value swapped for each other
// kind of JSON value and for edge numbers, the user then uses what it
// shows (picks a level, a value, a compare code, Done), and its back
// button must still answer. A screen joins with one row of the table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/session/AccountData.h"
#include "security/AutomationFixture.h"
#include "security/SceneEditLayout.h"
#include "security/SceneListLayout.h"
#include "security/SchedulesList.h"
#include "security/SecurityData.h"
#include "security/SecurityItem.h"
#include "security/SecurityLayer.h"
#include "security/SecuritySettingLayer.h"
#include "security/TriggerEditLayout.h"
#include "security/TriggerListLayout.h"
#include "support/TypeSwap.h"

using automationtest::AutomationTest;
using testsupport::RecordedFrame;
using testsupport::TypeSwapRow;

namespace {

// The fixture's scenes and triggers as the stand-in gateway keeps them.
const char* const kSceneList =
    R"({"status":1,"sceneList":[{"id":31,"name":"Good night","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":2,\"arm_level_name\":\"Arm stay\"}},{\"type\":2,\"deviceId\":104,\"modelId\":4,\"operation\":[{\"instance\":1,\"classId\":38,\"index\":0,\"value\":0}]}]\n"},)"
    R"({"id":32,"name":"Welcome home","parameters":"[{\"type\":2,\"deviceId\":103,\"modelId\":3,\"operation\":[{\"instance\":1,\"classId\":37,\"index\":0,\"value\":true}]},{\"type\":2,\"deviceId\":102,\"modelId\":2,\"operation\":[{\"instance\":1,\"classId\":38,\"index\":0,\"value\":60}]}]\n"}]})";
// The triggers point at scenes 32 and 31 of the scene list, and their parameters differ in shape:
// one holds the plain number 22, the other an object with a value and a compare code, so both
// forms get swapped.
const char* const kTriggerList =
    R"({"status":1,"triggerList":[{"id":41,"name":"Back door opens","scene_id":32,"is_activated":1,"parameters":"{\"deviceId\":107,\"modelId\":7,\"trigger\":[22]}\n"},)"
    R"({"id":42,"name":"Basement too cold","scene_id":31,"is_activated":0,"parameters":"{\"deviceId\":113,\"modelId\":6,\"trigger\":[{\"instance\":1,\"classId\":49,\"index\":1,\"value\":5,\"compare\":3}]}\n"}]})";
// One scene with a security action, a list, a range and an unknown action.
const char* const kScene =
    R"({"status":1,"sceneInfo":{"name":"Evening","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":2,\"arm_level_name\":\"Arm stay\"}},{\"type\":2,\"deviceId\":103,\"modelId\":3,\"operation\":[{\"instance\":1,\"classId\":37,\"index\":0,\"value\":true}]},{\"type\":2,\"deviceId\":102,\"modelId\":2,\"operation\":[{\"instance\":1,\"classId\":38,\"index\":0,\"value\":60}]},{\"type\":3,\"operation\":{\"x\":1}}]\n"}})";
// A trigger on the basement thermostat's temperature: a range with two compare codes.
const char* const kTriggerInfo =
    R"({"status":1,"sceneList":[{"id":31,"name":"Good night"},{"id":32,"name":"Welcome home"}],)"
    R"("triggerInfo":{"name":"Basement too cold","scene_id":31,"is_activated":0,"parameters":"{\"deviceId\":113,\"modelId\":6,\"trigger\":[{\"instance\":1,\"classId\":49,\"index\":1,\"value\":5,\"compare\":3}]}\n"}})";
const char* const kSaved = R"({"status":1})";

// The parameter is an index into kRows, so one fixture serves all the screens of the table. The
// helpers are public because the table's lambdas are not members and work on the fixture through a
// reference.
class AutomationTypeSwap : public AutomationTest, public ::testing::WithParamInterface<size_t> {
 public:
  template <class Screen>
  Screen* open(Screen* screen, const char* name) {
    // The argument is evaluated first, so the screen is already created when this body runs:
    // requests its creation may have queued are cleared, and those made on being shown stay. A box
    // left from an earlier opening could cover the new screen, so it goes too.
    testsupport::useStandInHome();
    ServerChangeMgr::getInstance()->clearRequests();
    PopListView::removeFromScene();
    return show(screen, name);
  }
  testsupport::SceneHarness& scenes() { return harness; }

  // The arming panel over a security model that knows no state yet.
  cocos2d::Node* openPanel() {
    testsupport::useStandInHome();
    ServerChangeMgr::getInstance()->clearRequests();
    PopListView::removeFromScene();
    AccountData::getInstance()->setMode(kModeViewer);
    // The model is a singleton and keeps the state of an earlier opening, so it is reset to know
    // nothing. Enabling comes after the reset, which could otherwise take it back.
    SecurityData::getInstance()->reset();
    SecurityData::getInstance()->setEnabled(true);
    if (!SecurityLayer::open()) return nullptr;
    harness.step();
    return shown<SecurityLayer>();
  }
  // The panel answers when, told a state, its first button acts (it sends
  // the arming or asks first) and its settings button opens the delays.
  bool panelAnswers(cocos2d::Node* screen) {
    auto* panel = dynamic_cast<SecurityLayer*>(screen);
    if (!panel) return false;
    // Swapped replies may have left any state behind, so a well-formed broadcast sets a known one
    // first; the first button is then judged from the same start each time.
    testsupport::deliverFrame(harness, kServer, FRAME_CMD_SECURITY_STATUS_BROADCAST, 0,
                              R"({"arm_status":0,"arm_level":1})");
    // The count is taken before the tap, so that a frame sent earlier cannot pass for the button's
    // answer.
    size_t sent = link.sent.size();
    if (!harness.tap(panel->firstItem())) return false;
    harness.step();
    if (link.sent.size() == sent && boxes() == 0) return false;
    PopListView::removeFromScene();
    harness.step();
    cocos2d::Node* settings = testsupport::SceneHarness::findBelow(panel, "setting");
    if (!settings || !harness.tap(settings)) return false;
    harness.advance(0.5f);
    // The panel passes only when another screen took its place, which shows in the panel no longer
    // running after the half second given for the change.
    return !panel->isRunning();
  }

 protected:
  void TearDown() override {
    // The model, the mode and the home factory outlive this test, so they are put back before the
    // base class clears up its own part.
    SecurityData::getInstance()->reset();
    AccountData::getInstance()->setMode(kModeSignedOut);
    GlobalMethod::setHomeFactory(nullptr);
    AutomationTest::TearDown();
  }
};

RecordedFrame server(uint8_t cmd, const std::string& body) { return {kServer, cmd, 1, body}; }

// make builds the row when the test runs, because its lambdas need the live fixture. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores and must be
// unique in the table.
struct Row {
  const char* name;
  std::function<TypeSwapRow(AutomationTypeSwap&)> make;
};

const cocos2d::Size kSize(640, 853);

// A row says how to open the screen, which replies it gets and in what order, and how a user then
// uses it. The lambdas hold t by reference, which works because a row is made and run within one
// test body.
const Row kRows[] = {
    {"SceneListRun",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{"scene list (run)",
                          [&t] { return t.open(SceneListLayout::create(kSize, kSceneListRun), "Scene"); },
                          {server(FRAME_CMD_SCENE_GET, kSceneList), server(FRAME_CMD_TRIGGER_GET, kTriggerList),
                           server(FRAME_CMD_SCENE_RUN, kSaved)},
                          [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"scene32"}); }};
     }},
    {"SceneListManage",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{"scene list (manage)",
                          [&t] { return t.open(SceneListLayout::create(kSize, kSceneListManage), "SceneList"); },
                          {server(FRAME_CMD_SCENE_GET, kSceneList), server(FRAME_CMD_TRIGGER_GET, kTriggerList),
                           server(FRAME_CMD_SCENE_DELETE, kSaved)},
                          [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"delete"}); },
                          125,
                          nullptr,
                          2};
     }},
    {"SceneEdit",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{"scene editor",
                          [&t] { return t.open(SceneEditLayout::create(kSize, 31), "Scene Edit"); },
                          {server(FRAME_CMD_SCENE_GET, kScene), server(FRAME_CMD_SCENE_EDIT, kSaved)},
                          [&t](cocos2d::Node* s) {
                            // Every level and value the rows offer, then Done.
                            testsupport::tapEachAndPick(t.scenes(), s, "valueButton", SceneEditLayout::kPickListName);
                            // Done comes last, so it sends the scene as the picks have left it.
                            testsupport::tapEach(t.scenes(), s, {"done"});
                          }};
     }},
    {"TriggerList",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{"trigger list",
                          [&t] { return t.open(TriggerListLayout::create(kSize), "Trigger"); },
                          {server(FRAME_CMD_TRIGGER_GET, kTriggerList), server(FRAME_CMD_TRIGGER_DELETE, kSaved)},
                          {}};
     }},
    {"TriggerEdit",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{"trigger editor",
                          [&t] { return t.open(TriggerEditLayout::create(kSize, 42), "TriggerEdit"); },
                          {server(FRAME_CMD_TRIGGER_GET, kTriggerInfo), server(FRAME_CMD_TRIGGER_EDIT, kSaved)},
                          [&t](cocos2d::Node* s) {
                            // The recorded compare code is 3, so compare4 changes the condition
                            // and compare3 changes it back. Plus and minus belong to the
                            // thermostat panel, not to the range panel that the recorded reply
                            // gives.
                            testsupport::tapEach(t.scenes(), s, {"compare4", "compare3", "plus", "minus", "done"});
                          }};
     }},
    {"SchedulesList",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{"recording schedules",
                          [&t] {
                            // In the viewer, where back leads to the camera or home.
                            AccountData::getInstance()->setMode(kModeViewer);
                            return t.open(SchedulesList::create(kSize, 12), "SchedulesList");
                          },
                          {server(FRAME_CMD_SCHEDULE_LIST,
                                  R"({"status":1,"data":[{"id":30,"account_id":42,"camera_id":12,"name":"Nights",)"
                                  R"("from":"2200","to":"0600","schedule_mask":127}]})")},
                          {}};
     }},
    {"EntryAndExitDelays",
     [](AutomationTypeSwap& t) {
       return TypeSwapRow{
           "entry and exit delays",
           [&t] { return t.open(SecuritySettingLayer::create(kSize), "SecuritySetting"); },
           {server(FRAME_CMD_USER_GET_OPTIONS,
                   R"({"status":1,"parameters":"{\"exitDelay\":1,\"exitDelayTime\":45,\"entryDelay\":0,\"entryDelayTime\":150}"})"),
            server(FRAME_CMD_USER_SET_OPTIONS, kSaved)},
           [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"done"}); }};
     }},
    {"ArmingPanel",
     [](AutomationTypeSwap& t) {
       // The frames walk the panel through its states: the status reply, a broadcast of status 2
       // and level 3, then one back to status 0 and level 1, so that the tap before the last frame
       // finds the panel ready to arm.
       TypeSwapRow row{"arming panel",
                       [&t] { return t.openPanel(); },
                       {server(FRAME_CMD_SECURITY_GET_STATUS,
                               R"({"status":1,"security_status":"{\"arm_status\":0,\"arm_level\":1}"})"),
                        {kServer, FRAME_CMD_SECURITY_STATUS_BROADCAST, 0, R"({"arm_status":2,"arm_level":3})"},
                        {kServer, FRAME_CMD_SECURITY_STATUS_BROADCAST, 0, R"({"arm_status":0,"arm_level":1})"},
                        [&t] {
                          // Arm Stay, refused by the server.
                          RecordedFrame f = server(FRAME_CMD_SECURITY_STAY, R"({"status":0,"message":"The hub is offline."})");
                          // The hook taps the first button before the frame is delivered, so the
                          // refusal answers an arming that was really asked for. The frame is
                          // built in a lambda called on the spot, as the hook has to be set after
                          // server() has returned the frame.
                          f.before = [&t](cocos2d::Node* s) {
                            PopListView::removeFromScene();
                            if (auto* panel = dynamic_cast<SecurityLayer*>(s)) t.scenes().tap(panel->firstItem());
                          };
                          return f;
                        }()},
                       {}};
       // The panel has no back button: it leads elsewhere through the side menu.
       row.answers = [&t](cocos2d::Node* s) { return t.panelAnswers(s); };
       return row;
     }},
};

TEST_P(AutomationTypeSwap, NoReplyCrashesTheScreenOrLeavesItDeaf) {
  testsupport::runTypeSwaps(harness, kRows[GetParam()].make(*this));
}

// The range ends before std::size(kRows), so a new row gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(Screens, AutomationTypeSwap, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kRows[info.param].name); });

// The variants themselves: every value in turn, inside embedded JSON text
// too, and a list's elements costing as much as one.
TEST(TypeSwaps, EveryValueIsSwappedOnceForEachOtherKind) {
  // The sample holds a plain number, JSON inside a text, and a list whose two objects share k
  // while m is in the second alone; the checks below rest on that difference.
  std::vector<testsupport::TypeSwap> swaps =
      testsupport::typeSwaps(R"({"a":1,"t":"[{\"op\":\"x\"}]","l":[{"k":1},{"k":2,"m":3}]})");
  auto has = [&](const std::string& where) {
    for (const testsupport::TypeSwap& s : swaps)
      if (s.where == where) return true;
    return false;
  };
  auto count = [&](const std::string& prefix) {
    size_t n = 0;
    for (const testsupport::TypeSwap& s : swaps) n += s.where.rfind(prefix, 0) == 0;
    return n;
  };
  EXPECT_TRUE(has("reply.a = \"x\""));
  EXPECT_TRUE(has("reply.a = 2^64-1"));
  EXPECT_FALSE(has("reply.a = 7"));  // a number is swapped for the other kinds
  // The ~ in a path marks the step into JSON held as text.
  EXPECT_TRUE(has("reply.t~[0].op = {}"));
  EXPECT_TRUE(has("reply.t~[0].op = 1e300"));
  // Keys that the first element lacks are still swapped: m stands only in the second, so it gets
  // its turn there, while k is not done twice.
  EXPECT_TRUE(has("reply.l[1].m = null"));
  EXPECT_EQ(count("reply.l[1].k"), 0u);  // swapped in the first element only
  // With " = " at its end the prefix counts the swaps of k itself, ten for this number.
  EXPECT_EQ(count("reply.l[0].k = "), 10u);
  EXPECT_TRUE(has("reply = []"));
  for (const testsupport::TypeSwap& s : swaps) {
    // The changed inner JSON is written back as text, so its quotes must appear escaped in the
    // reply body.
    if (s.where == "reply.t~[0].op = {}") EXPECT_NE(s.body.find(R"(\"op\":{})"), std::string::npos) << s.body;
  }
  EXPECT_TRUE(testsupport::typeSwaps("not json").empty());
}

}  // namespace
