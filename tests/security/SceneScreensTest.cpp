// The scene list and the scene editor headless, against the stand-in
// gateway's Z-Wave fixture: which scenes show in which mode (none is ever
// deleted behind the user's back), running with a question when the home's
// security changes, confirmed deletes, the editor's load/save round trip,
// its checks before Done, the add list and the action rows.
#include <gtest/gtest.h>

#include "security/AutomationFixture.h"
#include "security/RangeSlider.h"
#include "security/SceneEditLayout.h"
#include "security/SceneListLayout.h"
#include "security/SceneParameters.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/widgets/TopBar.h"

using automationtest::AutomationTest;
using automationtest::kBackDoor;
using automationtest::kDeskDimmer;
using automationtest::kMultisensor;
using automationtest::kPorchLight;
using automationtest::kSceneAdd;
using automationtest::kSceneChange;
using automationtest::kSceneDelete;
using automationtest::kSceneGet;
using automationtest::kThermostat;
using automationtest::object;
using automationtest::queued;
using automationtest::status;

namespace {

constexpr uint8_t kRun = 97;
constexpr uint8_t kTriggers = 106;

// A type 1 action carries its operation as one object, while the type 2 actions below carry an
// array of entries. The tests here use level 1 for disarm, 2 for stay and 3 for away, and
// "arm_level" is the number the expectations rest on.
const char* const kSecurityStay = R"({"type":1,"operation":{"arm_level":2,"arm_level_name":"Arm stay"}})";
const char* const kSecurityDisarm = R"({"type":1,"operation":{"arm_level":1,"arm_level_name":"Disarm"}})";
const char* const kPorchOn =
    R"({"type":2,"deviceId":103,"modelId":3,"operation":[{"instance":1,"classId":37,"index":0,"value":true}]})";
// Same as the porch light action except for device 190, which the fixture home does not have, so
// only the missing device can explain a different result.
const char* const kGoneOn =
    R"({"type":2,"deviceId":190,"modelId":3,"operation":[{"instance":1,"classId":37,"index":0,"value":true}]})";

// The parameters go in as text, not as a JSON tree: the scene's actions are a JSON document inside
// a string and have to be parsed a second time.
Json::Value scene(int id, const std::string& name, const std::string& parameters) {
  Json::Value v;
  v["id"] = id;
  v["name"] = name;
  v["parameters"] = parameters;
  return v;
}

// The array is set before the loop so that a call with no scenes would still send "sceneList" as
// an empty array instead of leaving the field out.
Json::Value sceneList(const std::vector<Json::Value>& scenes) {
  Json::Value v;
  v["status"] = 1;
  v["sceneList"] = Json::Value(Json::arrayValue);
  for (const Json::Value& s : scenes) v["sceneList"].append(s);
  return v;
}

}  // namespace

// One action that still works is enough to make a scene usable. Malformed input, from broken text
// to entries that are not objects, has to come out as unusable without stopping the parse.
TEST(SceneParametersTest, UsableScenesAreTheOnesThatStillDoSomething) {
  struct Row {
    std::string parameters;
    bool usable;
  };
  // Device 103 is the one device the lookup below knows. The row with type "2" names that device
  // and is still unusable, so a type given as text does not count as a type. In the mixed row,
  // device 190 fails the lookup but the security action carries the scene.
  const Row rows[] = {
      {std::string("[") + kPorchOn + "]", true},
      {std::string("[") + kGoneOn + "]", false},
      {std::string("[") + kSecurityStay + "," + kGoneOn + "]", true},  // the security action still works
      {"[]", false},
      {"not json", false},
      {R"([{"deviceId":103}])", false},  // no type
      {R"([{"type":2,"deviceId":-5}])", false},
      {R"([{"type":"2","deviceId":103}])", false},
      {R"([7, "x", null])", false},
  };
  auto has = [](int id) { return id == kPorchLight; };
  for (const Row& r : rows) {
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    EXPECT_EQ(SceneParameters::isUsable(SceneParameters::parse(r.parameters), +has), r.usable) << r.parameters;
  }
}

// Parsing lifts the single entry of a device action's "operation" array to the same level as
// deviceId and modelId, and building nests it again. Whoever changes one direction must change the
// other, or a scene that is loaded and saved untouched would come back different.
TEST(SceneParametersTest, DeviceActionsAreFlatInTheEditorAndNestedOnTheWire) {
  std::string text = std::string("[") + kSecurityStay + "," +
                     R"({"type":2,"deviceId":7,"modelId":4,"operation":[{"instance":1,"classId":38,"index":0,"value":99}]},)" +
                     R"({"type":3,"operation":{"anything":[1,2]}}])";
  std::vector<SceneAction> actions = SceneParameters::parse(text);
  ASSERT_EQ(actions.size(), 3u);
  // The middle action shows the flat form: 7 and 4 come from the outer object, the other four
  // fields from the entry inside the array.
  EXPECT_EQ(actions[1].operation, object(R"({"deviceId":7,"modelId":4,"instance":1,"classId":38,"index":0,"value":99})"));
  // Both sides are parsed before they are compared, so key order and spacing do not matter, but
  // the order of the actions does.
  EXPECT_EQ(object(SceneParameters::build(actions)), object(text));  // type 3 kept unchanged, in place
  EXPECT_EQ(SceneParameters::build({}), "");
  // A device action whose "operation" is no array reads as nulls, never throws.
  std::vector<SceneAction> odd = SceneParameters::parse(R"([{"type":2,"deviceId":7,"operation":{"value":1}}])");
  // The odd action stays in the list with null fields. Its value 1 must not be picked up from the
  // object, because only an array entry is read.
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_TRUE(odd[0].operation["value"].isNull());
}

TEST(SceneParametersTest, ListEntriesSkipIdsThatAreNoIds) {
  Json::Value list = object(R"([{"id":-3,"name":"a","parameters":"[]"},{"id":"4","name":"b"},
      {"id":5,"name":7,"parameters":"[]"},{"id":6.0,"name":"c","parameters":"[]"}])");
  // The lookup denies that any device exists, yet two entries come back: parsing keeps unusable
  // scenes, and hiding them is left to the list's mode.
  std::vector<SceneListEntry> entries = SceneListLayout::parseSceneList(list, [](int) { return false; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, 5);
  EXPECT_EQ(entries[0].name, "7");
  EXPECT_EQ(entries[1].id, 6);
}

class SceneListTest : public AutomationTest {
 protected:
  // Shows the screen first, since entering is what asks for the list, and then answers with four
  // scenes the tests know by id: 31 arms, 32 switches the porch light, 33 addresses a missing
  // device, 34 disarms. The trigger request stays unanswered, so a test that needs triggers has to
  // reply itself.
  SceneListLayout* open(int mode) {
    SceneListLayout* screen = show(SceneListLayout::create(cocos2d::Size(640, 853), mode), "Scene");
    reply(kSceneGet, sceneList({scene(31, "Good night", std::string("[") + kSecurityStay + "]"),
                           scene(32, "Welcome home", std::string("[") + kPorchOn + "]"),
                           scene(33, "Old shed light", std::string("[") + kGoneOn + "]"),
                           scene(34, "Leave unlocked", std::string("[") + kSecurityDisarm + "]")}));
    return screen;
  }
  // Reads the rows in display order. The tags are the scene ids, so comparing the result checks
  // the order as well as which scenes show.
  std::vector<int> rowTags(SceneListLayout* screen) {
    std::vector<int> out;
    auto* list = dynamic_cast<cocos2d::ui::ListView*>(screen->getChildByName("List"));
    for (cocos2d::ui::Widget* item : list->getItems()) out.push_back(item->getTag());
    return out;
  }
};

TEST_F(SceneListTest, EnteringAsksForScenesAndTriggers) {
  show(SceneListLayout::create(cocos2d::Size(640, 853), kSceneListRun), "Scene");
  EXPECT_EQ(queued(kSceneGet).size(), 1u);
  EXPECT_EQ(queued(kTriggers).size(), 1u);
}

// Scene 33 is the unusable one. Both mode changes happen on the same screen object without another
// reply, so the rows must be rebuilt from the entries already held, including those that run mode
// hides.
TEST_F(SceneListTest, AnUnusableSceneIsHiddenInRunModeGreyedInManageModeAndNeverDeleted) {
  SceneListLayout* screen = open(kSceneListRun);
  EXPECT_EQ(rowTags(screen), (std::vector<int>{31, 32, 34}));
  ASSERT_TRUE(harness.tap(below(screen, "manage")));
  EXPECT_EQ(screen->mode(), kSceneListManage);
  EXPECT_EQ(rowTags(screen), (std::vector<int>{31, 32, 33, 34}));
  EXPECT_TRUE(shows("Old shed light " + ExtraTexts::get(ExtraTexts::kDeviceGone)));
  ASSERT_TRUE(harness.tap(below(screen, "back")));
  EXPECT_EQ(screen->mode(), kSceneListRun);
  // The queue and the link are both searched, so a delete would be noticed whether it was still
  // waiting or had already gone out.
  EXPECT_TRUE(queued(kSceneDelete).empty());
  EXPECT_TRUE(link.of(kSceneDelete).empty());
}

TEST_F(SceneListTest, RunningAskFirstOnlyWhenTheSceneChangesTheHomesSecurity) {
  struct Row {
    int id;
    std::string question;  // "" : runs at once
  };
  // Scene 32 only switches a light and runs at once. Scene 31 arms and scene 34 disarms, and the
  // two are asked about with different texts.
  const Row rows[] = {
      {32, ""},
      {31, ExtraTexts::get(ExtraTexts::kConfirmArmScene)},
      {34, getLangString(166)},
  };
  for (const Row& r : rows) {
    // The request manager is shared by the whole loop. Without clearing it, a run queued for an
    // earlier row could be counted in the check for exactly one request below.
    ServerChangeMgr::getInstance()->clearRequests();
    SceneListLayout* screen = open(kSceneListRun);
    screen->runScene(r.id);
    harness.step();
    if (!r.question.empty()) {
      EXPECT_TRUE(shows(r.question)) << r.id;
      // While the question is open nothing may be queued; the request appears only after OK.
      EXPECT_TRUE(queued(kRun).empty()) << r.id;
      ASSERT_TRUE(tapOk());
    }
    ASSERT_EQ(queued(kRun).size(), 1u) << r.id;
    EXPECT_EQ(queued(kRun)[0]["sceneId"].asInt(), r.id);
    reply(kRun, status(1));
    EXPECT_TRUE(shows("Scene has been executed")) << r.id;
    // Closes the result message, so that the next row's tap on OK answers its own question and not
    // this box.
    tapOk();
  }
}

TEST_F(SceneListTest, TappingARunModeRowRunsThatScene) {
  SceneListLayout* screen = open(kSceneListRun);
  // Rows are named "scene" plus the id in run mode and "row" plus the id in manage mode, so this
  // lookup works only in run mode.
  ASSERT_TRUE(harness.tap(below(screen, "scene32")));
  harness.step();
  ASSERT_EQ(queued(kRun).size(), 1u);
  // The whole object is compared, so an extra field in the request would fail here too.
  EXPECT_EQ(queued(kRun)[0], object(R"({"sceneId":32})"));
  reply(kRun, object(R"({"status":0,"message":"Hub offline"})"));
  // On status 0 the user sees the server's own message instead of the success text.
  EXPECT_TRUE(shows("Hub offline"));
}

TEST_F(SceneListTest, EveryDeleteIsConfirmedAndWarnsWhenATriggerRunsTheScene) {
  struct Row {
    int id;
    std::string question;
  };
  // Trigger 41 in the reply below runs scene 32, so that scene gets the warning text. No trigger
  // names scene 31, which gets the plain question.
  const Row rows[] = {{32, getLangString(642)}, {31, ExtraTexts::get(ExtraTexts::kConfirmDelete)}};
  for (const Row& r : rows) {
    SceneListLayout* screen = open(kSceneListManage);
    reply(kTriggers, object(R"({"status":1,"triggerList":[{"id":41,"scene_id":32},{"id":42,"scene_id":-1}]})"));
    // Trigger 42 has scene_id -1, which stands for no scene and must not end up among the ids.
    EXPECT_EQ(screen->triggerSceneIds(), std::vector<int>{32});
    ServerChangeMgr::getInstance()->clearRequests();
    ASSERT_TRUE(harness.tap(below(below(screen, "row" + std::to_string(r.id)), "delete")));
    EXPECT_TRUE(shows(r.question)) << r.id;
      ASSERT_TRUE(tapCancel());
    EXPECT_TRUE(queued(kSceneDelete).empty()) << r.id;
    // The same button is tapped again after Cancel: cancelling must leave the row in place and
    // able to ask once more.
    ASSERT_TRUE(harness.tap(below(below(screen, "row" + std::to_string(r.id)), "delete")));
    ASSERT_TRUE(tapOk());
    ASSERT_EQ(queued(kSceneDelete).size(), 1u) << r.id;
    EXPECT_EQ(queued(kSceneDelete)[0]["sceneId"].asInt(), r.id);
  }
}

TEST_F(SceneListTest, ADeletedSceneReopensTheListInTheSameMode) {
  SceneListLayout* screen = open(kSceneListManage);
  screen->deleteScene(31);
  harness.step();
  ASSERT_TRUE(tapOk());
  // Drops the requests queued so far, among them the first screen's own list request, so the
  // single one counted at the end can only come from the new screen.
  ServerChangeMgr::getInstance()->clearRequests();
  reply(kSceneDelete, status(1));
  harness.advance(1);
  SceneListLayout* fresh = shown<SceneListLayout>();
  ASSERT_NE(fresh, nullptr);
  // Only the addresses are compared. The old screen may be gone by now, so its pointer must not be
  // followed after the reply.
  EXPECT_NE(fresh, screen);
  EXPECT_EQ(fresh->mode(), kSceneListManage);
  EXPECT_EQ(queued(kSceneGet).size(), 1u);
}

// The same list is delivered three times. The first frame differs from a real reply in its kind,
// the second in its sender, and neither may fill the entries; the third, from the server, does.
TEST_F(SceneListTest, OnlyTheServersRepliesCount) {
  SceneListLayout* screen = show(SceneListLayout::create(cocos2d::Size(640, 853), kSceneListRun), "Scene");
  Json::Value list = sceneList({scene(32, "Welcome home", std::string("[") + kPorchOn + "]")});
  testsupport::deliverFrame(harness, kServer, kSceneGet, 0, jsonToString(list));  // a request, not the reply
  reply(kSceneGet, list, kDevice);
  EXPECT_TRUE(screen->entries().empty());
  reply(kSceneGet, list);
  EXPECT_EQ(screen->entries().size(), 1u);
}

class SceneEditTest : public AutomationTest {
 protected:
  // Opens the editor on an existing scene and answers its request. The reply holds one "sceneInfo"
  // object where the list screen gets a "sceneList" array, though both use the same command. The
  // load request stays in the queue for tests that look at it.
  SceneEditLayout* edit(int id, const std::string& parameters, const std::string& name = "Evening") {
    SceneEditLayout* screen = show(SceneEditLayout::create(cocos2d::Size(640, 853), id), "Scene Edit");
    Json::Value body;
    body["status"] = 1;
    body["sceneInfo"]["name"] = name;
    body["sceneInfo"]["parameters"] = parameters;
    reply(kSceneGet, body);
    return screen;
  }
  // Id 0 means a new scene: there is nothing to load, and saving queues an add without a sceneId
  // instead of a change.
  SceneEditLayout* add() { return show(SceneEditLayout::create(cocos2d::Size(640, 853), 0), "Scene Edit"); }
};

TEST_F(SceneEditTest, ALoadedSceneIsSentBackAsItCame) {
  // The type 3 action is one the editor has no row for. It is put last to check that saving
  // neither drops nor alters what the editor does not understand.
  std::string parameters = std::string("[") + kSecurityStay + "," + kPorchOn + R"(,{"type":3,"operation":[5]}])";
  SceneEditLayout* screen = edit(31, parameters);
  EXPECT_EQ(queued(kSceneGet)[0], object(R"({"sceneId":31})"));
  EXPECT_TRUE(screen->loaded());
  screen->onSave();
  harness.step();
  ASSERT_EQ(queued(kSceneChange).size(), 1u);
  Json::Value sent = queued(kSceneChange)[0];
  EXPECT_EQ(sent["sceneId"].asInt(), 31);
  EXPECT_EQ(sent["name"].asString(), "Evening");
  EXPECT_EQ(object(sent["parameters"].asString()), object(parameters));
  reply(kSceneChange, status(1));
  EXPECT_TRUE(shows("Edit Success"));
  // The editor leaves only after the success box is confirmed, and it leads to the list in manage
  // mode, not run mode.
  ASSERT_TRUE(tapOk());
  harness.advance(1);
  ASSERT_NE(shown<SceneListLayout>(), nullptr);
  EXPECT_EQ(shown<SceneListLayout>()->mode(), kSceneListManage);
}

TEST_F(SceneEditTest, ASecurityActionWithoutAKnownLevelWaitsForAChoice) {
  // Operations of every JSON kind: a level picked for any of them replaces
  // it with the level's object.
  for (const char* operation : {R"({"arm_level":0,"arm_level_name":"Disarm"})", R"({"arm_level":"2"})", R"(null)",
                                R"("x")", R"(7)", R"([1,2])", R"(true)", R"(18446744073709551615)"}) {
    ServerChangeMgr::getInstance()->clearRequests();
    SceneEditLayout* screen = edit(31, std::string(R"([{"type":1,"operation":)") + operation + "}]");
    EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kChooseArmLevel))) << operation;
    screen->onSave();
    harness.step();
    EXPECT_TRUE(queued(kSceneChange).empty()) << operation;
    EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kChooseArmLevel))) << operation;
    tapOk();
    // The first argument is the action's position in the list, not a level; 3 is the level.
    screen->setSecurityLevel(0, 3, "Arm away");
    screen->onSave();
    harness.step();
    ASSERT_EQ(queued(kSceneChange).size(), 1u) << operation;
    // Comparing the complete operation shows that nothing of the old value is left beside the two
    // new fields.
    EXPECT_EQ(object(queued(kSceneChange)[0]["parameters"].asString())[0]["operation"],
              object(R"({"arm_level":3,"arm_level_name":"Arm away"})"));
  }
}

// The checks run in a fixed order, name before actions, and the first that fails stops the save.
// With both missing, the user is told about the name alone and hears of the actions on the next
// try.
TEST_F(SceneEditTest, DoneChecksTheNameAndTheActionsFirst) {
  SceneEditLayout* screen = add();
  screen->onSave();
  harness.step();
  EXPECT_TRUE(shows("Name can't be empty"));
  tapOk();
  screen->setSceneName("Morning");
  screen->onSave();
  harness.step();
  EXPECT_TRUE(shows("Contains at least one operation"));

  tapOk();
  // Checked after both refusals, so neither of them let a request through.
  EXPECT_TRUE(queued(kSceneAdd).empty());
  screen->addSecurityAction(2, "Arm stay");
  screen->onSave();
  harness.step();
  ASSERT_EQ(queued(kSceneAdd).size(), 1u);
  EXPECT_EQ(queued(kSceneAdd)[0]["name"].asString(), "Morning");
  EXPECT_FALSE(queued(kSceneAdd)[0].isMember("sceneId"));
}

TEST_F(SceneEditTest, SavingADisarmingSceneSaysSoFirst) {
  SceneEditLayout* screen = add();
  screen->setSceneName("Open up");
  screen->addSecurityAction(1, "Disarm");
  screen->onSave();
  harness.step();
  EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kSceneDisarms)));
  // The notice comes before the request, as it does when a disarming scene is run: OK is what
  // sends the scene.
  EXPECT_TRUE(queued(kSceneAdd).empty());
  ASSERT_TRUE(tapOk());
  EXPECT_EQ(queued(kSceneAdd).size(), 1u);
}

TEST_F(SceneEditTest, TheAddListOffersWhatTheSceneDoesNotSetYet) {
  SceneEditLayout* screen = add();
  ASSERT_TRUE(harness.tap(below(screen, "addAction")));
  std::vector<std::string> names = pickNames(SceneEditLayout::kPickListName);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "Security");
  // Devices are named by their id in the list. Counting exactly one also catches a device that is
  // offered twice.
  auto offered = [&](int id) { return std::count(names.begin(), names.end(), std::to_string(id)) == 1; };
  EXPECT_TRUE(offered(kPorchLight));
  EXPECT_TRUE(offered(kDeskDimmer));
  EXPECT_FALSE(offered(kMultisensor));  // its models set nothing
  EXPECT_FALSE(offered(kBackDoor));
  // A picked device value starts at the device's present value.
  ASSERT_TRUE(pick(SceneEditLayout::kPickListName, std::to_string(kDeskDimmer)));
  // Picking takes two steps through lists of the same name: the device first, then which of its
  // values to set. Only the second pick adds an action.
  ASSERT_TRUE(pick(SceneEditLayout::kPickListName, "Level"));
  ASSERT_EQ(screen->actions().size(), 1u);
  EXPECT_EQ(gatewaypeer::compact(screen->actions()[0].operation),
            gatewaypeer::compact(object(R"({"deviceId":102,"modelId":2,"instance":1,"classId":38,"index":0,"value":30})")));
  // The dimmer's only value is used now; security is still free.
  screen->addSecurityAction(2, "Arm stay");
  ASSERT_TRUE(harness.tap(below(screen, "addAction")));
  names = pickNames(SceneEditLayout::kPickListName);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Security"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::to_string(kDeskDimmer)), 0);
  // Removing the security action offers it again.
  cocos2d::Director::getInstance()->getRunningScene()->removeChildByName(SceneEditLayout::kPickListName);
  // The dimmer's action was added first and has position 0, so position 1 is the security action.
  screen->removeAction(1);
  ASSERT_TRUE(harness.tap(below(screen, "addAction")));
  names = pickNames(SceneEditLayout::kPickListName);
  EXPECT_EQ(names.at(0), "Security");
}

TEST_F(SceneEditTest, ActionRowsShowWhatTheDeviceAndModelAllow) {
  struct Row {
    std::string action;
    bool row;
    std::string value;  // the row's value text
  };
  // The percentages refer to the dimmer's range of 0 to 99, not to 100: 75.5 is 76.3% of it and
  // shows as 76%, while 50 is 50.5% and shows as 50%. Text that is no number counts as 0 and still
  // gets a row. The rows marked false fail on the device, the model or the pairing of the two.
  const Row rows[] = {
      {kPorchOn, true, "On"},
      {R"({"type":2,"deviceId":103,"modelId":3,"operation":[{"instance":1,"classId":37,"index":0,"value":false}]})",
       true, "Off"},
      {R"({"type":2,"deviceId":102,"modelId":2,"operation":[{"instance":1,"classId":38,"index":0,"value":50}]})",
       true, "50%"},
      {R"({"type":2,"deviceId":102,"modelId":2,"operation":[{"instance":1,"classId":38,"index":0,"value":"50"}]})",
       true, "50%"},  // numeric text
      {R"({"type":2,"deviceId":102,"modelId":2,"operation":[{"instance":1,"classId":38,"index":0,"value":"75.5"}]})",
       true, "76%"},
      {R"({"type":2,"deviceId":102,"modelId":2,"operation":[{"instance":1,"classId":38,"index":0,"value":"dim"}]})",
       true, "0%"},
      {kGoneOn, false, ""},  // the device is gone
      {R"({"type":2,"deviceId":103,"modelId":77,"operation":[{"instance":1,"classId":37,"index":0,"value":true}]})",
       false, ""},  // no such model
      {R"({"type":2,"deviceId":103,"modelId":3,"operation":[{"instance":1,"classId":38,"index":0,"value":true}]})",
       false, ""},  // the model sets no such value
      {R"({"type":2,"deviceId":103,"modelId":2,"operation":[{"instance":1,"classId":38,"index":0,"value":1}]})",
       false, ""},  // the device has no entry there
      {R"({"type":2,"deviceId":"103","modelId":-3,"operation":[{"instance":-1,"classId":37,"index":0}]})", false, ""},
  };
  for (const Row& r : rows) {
    SceneEditLayout* screen = edit(32, "[" + r.action + "]");
    cocos2d::Node* row = below(screen, "action0");
    EXPECT_EQ(row != nullptr, r.row) << r.action;
    if (row) {
      auto* value = dynamic_cast<cocos2d::ui::Text*>(below(row, "value"));
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->getString(), r.value) << r.action;
    }
    // An action without a row stays in the scene, so opening and saving it while a device is
    // missing does not silently shorten it.
    EXPECT_EQ(screen->actions().size(), 1u) << r.action;  // kept, shown or not
  }
}

// In a new scene the thermostat's mode row starts at the device's present
// "Cool"; a pick is what the scene will set, and the row says so. Its fan
// row (value type 4, no match rule) shows the first entry until a pick.
TEST_F(SceneEditTest, APickShowsTheValueTheSceneWillSet) {
  struct Row {
    const char* valueName;
    std::string before, picked, shown;
    Json::Value stored;
  };
  // The fan row shows that the text of an entry and its stored value can differ: the user picks
  // "Low" and the scene keeps "On Low". The mode row has the same word for both.
  const Row rows[] = {
      {"Mode", "Cool", "Heat", "Heat", Json::Value("Heat")},
      {"Fan", "Auto", "Low", "Low", Json::Value("On Low")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.valueName);
    SceneEditLayout* screen = add();
    ASSERT_TRUE(harness.tap(below(screen, "addAction")));
    ASSERT_TRUE(pick(SceneEditLayout::kPickListName, std::to_string(kThermostat)));
    ASSERT_TRUE(pick(SceneEditLayout::kPickListName, r.valueName));
    ASSERT_EQ(screen->actions().size(), 1u);
    cocos2d::Node* row = below(screen, "action0");
    ASSERT_NE(row, nullptr);
    auto* value = dynamic_cast<cocos2d::ui::Text*>(below(row, "value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getString(), r.before);

    ASSERT_TRUE(harness.tap(below(row, "valueButton")));
    ASSERT_TRUE(pick(SceneEditLayout::kPickListName, r.picked));
    EXPECT_EQ(screen->actions()[0].operation["value"], r.stored);
    // Row and text are looked up afresh, because a pick may rebuild the rows and the earlier
    // pointers might then refer to removed nodes.
    value = dynamic_cast<cocos2d::ui::Text*>(below(below(screen, "action0"), "value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getString(), r.shown);
  }
}

// While the finger moves, only the text follows; the action is written on release. A cancel
// therefore has to put back the text and the slider position, while the stored 50 was never
// touched.
TEST_F(SceneEditTest, TheDimmerSliderStoresOnReleaseAndACancelledDragLeavesNoTrace) {
  SceneEditLayout* screen =
      edit(32, R"([{"type":2,"deviceId":102,"modelId":2,"operation":[{"instance":1,"classId":38,"index":0,"value":50}]}])");
  cocos2d::Node* row = below(screen, "action0");
  auto* slider = dynamic_cast<cocos2d::ui::Slider*>(below(row, "slider"));
  auto* value = dynamic_cast<cocos2d::ui::Text*>(below(row, "value"));
  ASSERT_TRUE(slider && value);
  EXPECT_EQ(slider->getPercent(), 50);
  // With the value at 50 the thumb stands in the middle, so a touch at the slider's centre starts
  // the drag on it.
  cocos2d::Vec2 centre = testsupport::SceneHarness::centreOf(slider);
  float left = slider->convertToWorldSpace(cocos2d::Vec2(0, 0)).x;
  // Dragged to the left end (the maximum), then cancelled.
  harness.touchDown(centre);
  harness.touchMove(cocos2d::Vec2(left, centre.y));
  EXPECT_EQ(value->getString(), "100%");
  harness.touchCancel(cocos2d::Vec2(left, centre.y));
  EXPECT_EQ(value->getString(), "50%");
  EXPECT_EQ(slider->getPercent(), 50);
  EXPECT_EQ(screen->actions()[0].operation["value"].asInt(), 50);
  // The same drag released: 99, the dimmer's top, as a whole number.
  harness.touchDown(centre);
  harness.touchMove(cocos2d::Vec2(left, centre.y));
  harness.touchUp(cocos2d::Vec2(left, centre.y));
  EXPECT_EQ(value->getString(), "100%");
  // The slider works in fractions, but this value's range is whole numbers, so the stored JSON
  // must be an integer and not 99.0.
  EXPECT_TRUE(screen->actions()[0].operation["value"].isInt());
  EXPECT_EQ(screen->actions()[0].operation["value"].asInt(), 99);
}

TEST_F(SceneEditTest, APickAfterItsActionWasDeletedChangesNothing) {
  SceneEditLayout* screen = edit(32, std::string("[") + kPorchOn + "," + kSecurityStay + "]");
  ASSERT_TRUE(harness.tap(below(below(screen, "action0"), "valueButton")));
  // Removing action 0 moves the security action into its place. If the open list remembered only
  // the position, picking "Off" would now write a switch value into the security action.
  screen->removeAction(0);  // the list is still open
  ASSERT_TRUE(pick(SceneEditLayout::kPickListName, "Off"));
  ASSERT_EQ(screen->actions().size(), 1u);
  EXPECT_EQ(screen->actions()[0].type, kSceneActionSecurity);
  EXPECT_EQ(screen->actions()[0].operation["arm_level"].asInt(), 2);
}

TEST(SceneValueListTest, TheLastMatchingEntryShowsAndNoMatchShowsTheFirst) {
  struct Row {
    int valueType;
    std::string value;
    std::string list;
    int index;
  };
  // The value type chooses how entries are compared, and index 0 means either a match there or no
  // match. For 5 in 5, 7, 5 the last match gives 2. Type 1 finds no match for -5 although the list
  // has it, and type 2 matches neither 0.50001 nor the text "0.5" with 0.5. Type 3 has no match
  // even for an equal entry, and a list that is no array also gives 0.
  const Row rows[] = {
      {0, "false", R"([{"value":true},{"value":false}])", 1},
      {0, "1", R"([{"value":true},{"value":false}])", 0},
      {1, "5", R"([{"value":5},{"value":7},{"value":5}])", 2},
      {1, "-5", R"([{"value":1},{"value":-5}])", 0},
      {2, "0.5", R"([{"value":0.25},{"value":0.5}])", 1},
      {2, "0.50001", R"([{"value":0.25},{"value":0.5}])", 0},
      {2, "\"0.5\"", R"([{"value":0.25},{"value":0.5}])", 0},
      {3, "1", R"([{"value":0},{"value":1}])", 0},
      {1, "1", R"({"value":1})", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SceneEditLayout::findValueListIndex(r.valueType, object(r.value), object(r.list)), r.index)
        << r.valueType << " " << r.value;
  }
}

TEST(RangeSliderTest, PercentAndValueOfTheReversedSlider) {
  struct Row {
    float min, max;
    bool isInt;
    float value;
    int percent;      // shown for the value
    int slider;       // a slider position
    std::string text;  // shown at that position
    float stored;      // stored when released there
  };
  // Positions run backwards: 0 is the maximum and 100 the minimum. At 75 in -20..120, 25% of 140
  // is 35, which gives 15. At 49 in 0..99, 51% is 50.49, which is stored as 50, and the text
  // follows that stored number, so it reads 50% and not 51%. A value beyond the range, such as 300
  // of 100, is held at 100%.
  const Row rows[] = {
      {0, 99, true, 50, 50, 50, "50%", 50},
      {0, 100, true, 25, 25, 0, "100%", 100},
      {0, 99, true, 0, 0, 49, "50%", 50},
      {0, 100, false, 300, 100, 40, "60.000000(60%)", 60},
      {-20, 120, false, 21.5f, 30, 75, "15.000000(25%)", 15},
  };
  for (const Row& r : rows) {
    RangeSlider::Range range{r.min, r.max, r.isInt};
    EXPECT_EQ(RangeSlider::percentOf(range, r.value), r.percent) << r.min << ".." << r.max << " @" << r.value;
    EXPECT_EQ(RangeSlider::textAt(range, r.slider), r.text) << r.min << ".." << r.max;
    EXPECT_FLOAT_EQ(RangeSlider::storedValueAt(range, r.slider), r.stored) << r.min << ".." << r.max;
  }
}

// With equal ends the width is 0 and a percentage would mean dividing by it. The range reports
// itself unusable, the percentage is fixed at 0, and the disabled slider shows the plain value 5
// without a percent sign.
TEST(RangeSliderTest, ARangeWithoutPlacesShowsTheValueAndCannotMove) {
  RangeSlider::Range range{5, 5, true};
  EXPECT_FALSE(range.usable());
  EXPECT_EQ(RangeSlider::percentOf(range, 5), 0);
  auto* text = cocos2d::ui::Text::create("", "fonts/arial.ttf", 20);
  cocos2d::ui::Slider* slider = RangeSlider::create(range, 5, text, nullptr);
  EXPECT_FALSE(slider->isEnabled());
  EXPECT_EQ(text->getString(), "5");
}
