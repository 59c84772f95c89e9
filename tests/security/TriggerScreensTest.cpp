// The trigger list and editor headless, against the stand-in gateway's
// Z-Wave fixture: triggers of removed devices shown marked and never
// deleted behind the user's back, confirmed deletes, the editor's checks
// before Done and its request bodies, the condition built from the value
// value definition the user picked, and the condition panels' defaults and edits.
#include <gtest/gtest.h>

#include "security/AutomationFixture.h"
#include "security/PickList.h"
#include "security/SceneListLayout.h"
#include "security/TriggerCondition.h"
#include "security/TriggerConditionPanel.h"
#include "security/TriggerEditLayout.h"
#include "security/TriggerListLayout.h"
#include "ui/texts/ExtraTexts.h"

using automationtest::AutomationTest;
using automationtest::kBackDoor;
using automationtest::kDeskDimmer;
using automationtest::kSceneGet;
using automationtest::kThermostat;
using automationtest::kTriggerAdd;
using automationtest::kTriggerChange;
using automationtest::kTriggerDelete;
using automationtest::kTriggerGet;
using automationtest::object;
using automationtest::queued;

namespace {


// Builds one trigger the way the replies here carry it: the parameters stay text, not an object,
// so a test can also pass text that is no JSON. The trigger comes out activated; edit() turns that
// off afterwards.
Json::Value trigger(int id, const std::string& name, int sceneId, const std::string& parameters) {
  Json::Value v;
  v["id"] = id;
  v["name"] = name;
  v["scene_id"] = sceneId;
  v["is_activated"] = 1;
  v["parameters"] = parameters;
  return v;
}

// Scene 34 holds the arm_level 1 action that makes the editor ask before saving, while 32 has no
// actions and saves at once. An id that is not in this list, such as 99, counts as a deleted
// scene.
const char* const kScenes = R"([{"id":31,"name":"Good night","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":2}}]"},
    {"id":32,"name":"Welcome home","parameters":"[]"},
    {"id":34,"name":"Leave unlocked","parameters":"[{\"type\":1,\"operation\":{\"arm_level\":1}}]"}])";

std::string text(const Json::Value& v) { return gatewaypeer::compact(v); }

AutomationTriggerValue collectFirst(int deviceId, TriggerEditLayout* screen) {
  std::vector<AutomationTriggerValue> valueDefs = screen->collectTriggerValues(deviceId);
  return valueDefs.empty() ? AutomationTriggerValue() : valueDefs.front();
}

}  // namespace

// The definition is found by comparing instance, classId and index of the first trigger item: 1,
// 67, 1 gives the set point. With index 9 no definition matches, and a plain 22, a text or a null
// has nothing to compare, so the first definition is used. With no definitions at all the result
// is an empty one with modelId 0.
TEST(TriggerConditionTest, ThePanelSpecIsTheOneTheFirstItemNames) {
  std::vector<AutomationTriggerValue> valueDefs = {
      {6, "Temperature", object(R"({"instance":1,"classId":49,"index":1})")},
      {6, "Set point", object(R"({"instance":1,"classId":67,"index":1})")},
  };
  struct Row {
    std::string condition;
    std::string valueName;
  };
  const Row rows[] = {
      {R"({"trigger":[{"instance":1,"classId":67,"index":1}]})", "Set point"},
      {R"({"trigger":[{"instance":1,"classId":49,"index":1}]})", "Temperature"},
      {R"({"trigger":[{"instance":1,"classId":67,"index":9}]})", "Temperature"},
      {R"({"trigger":[22]})", "Temperature"},
      {R"({"trigger":"x"})", "Temperature"},
      {R"(null)", "Temperature"},
  };
  for (const Row& r : rows) EXPECT_EQ(TriggerCondition::valueDefFor(object(r.condition), valueDefs).valueName, r.valueName) << r.condition;
  EXPECT_EQ(TriggerCondition::valueDefFor(object("{}"), {}).modelId, 0);
}

TEST(TriggerConditionTest, DefaultsAndSetPointsStayInsideTheRange) {
  struct Present {
    std::string value;
    int shown;
  };
  // The present value is cut to a whole number and held within 10 to 30, so the text "21.5" shows
  // 21 and 99.9 shows 30. A null, a word or a true has no number in it and gives the lower end.
  for (const Present& p : {Present{"25", 25}, Present{"-4", 10}, Present{"\"21.5\"", 21}, Present{"99.9", 30},
                           Present{"null", 10}, Present{"\"warm\"", 10}, Present{"true", 10}}) {
    EXPECT_EQ(TriggerConditionPanel::presentValue(object(p.value), 10, 30), p.shown) << p.value;
  }
  struct Step {
    float value;
    int step;
    int result;
  };
  // The start value is brought into the range before the step is added: 9.5 becomes 10 and then
  // 11, where adding first would end at 10. The fraction is dropped, not rounded, so 20.7 plus one
  // is 21. The result is held in the range too, so 30 plus one stays 30.
  for (const Step& s : {Step{30, 1, 30}, Step{30, -1, 29}, Step{35, 0, 30}, Step{10, -1, 10}, Step{9.5f, 1, 11},
                        Step{20.7f, 1, 21}}) {
    EXPECT_EQ(TriggerConditionPanel::thermostatStep(s.value, 10, 30, s.step), s.result) << s.value << " " << s.step;
  }
}

TEST(TriggerConditionTest, ALoadedListConditionShowsTheEntryItCameFrom) {
  Json::Value valueDef = object(R"({"valueList":[{"valueName":"Open","append":[22]},{"valueName":"Closed","append":[23]},
      {"valueName":"Any"}]})");
  struct Row {
    std::string condition;
    bool loaded;
    std::string shown;
  };
  // A loaded condition is matched by its trigger value against the append of the entries: 23 finds
  // Closed, while 99 finds nothing and shows an empty name. A condition without a trigger matches
  // the entry without an append, here Any.
  const Row rows[] = {
      {R"({"trigger":[23]})", true, "Closed"},
      {R"({"trigger":[22]})", true, "Open"},
      {R"({"trigger":[99]})", true, ""},
      {R"({})", true, "Any"},
      {R"({"trigger":[23]})", false, "Open"},  // a new condition starts at the first entry
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TriggerConditionPanel::listValueName(valueDef, object(r.condition), r.loaded), r.shown) << r.condition;
  }
}

class TriggerListTest : public AutomationTest {
 protected:
  // Puts a list on screen and then answers its request, so the rows exist when it returns. Calling
  // it again shows a new list, as the removed device test does.
  TriggerListLayout* open(const std::vector<Json::Value>& triggers) {
    TriggerListLayout* screen = show(TriggerListLayout::create(cocos2d::Size(640, 853)), "Trigger");
    Json::Value body;
    body["status"] = 1;
    body["triggerList"] = Json::Value(Json::arrayValue);
    for (const Json::Value& t : triggers) body["triggerList"].append(t);
    reply(kTriggerGet, body);
    return screen;
  }
};

TEST_F(TriggerListTest, ATriggerOfARemovedDeviceIsMarkedNotDeleted) {
  TriggerListLayout* screen = open({trigger(41, "Back door opens", 32, R"({"deviceId":107,"modelId":7,"trigger":[22]})"),
                                    trigger(43, "Old shed door", 32, R"({"deviceId":190,"modelId":7})"),
                                    trigger(44, "Broken", 32, "not json"), trigger(-2, "Bad id", 32, "{}")});
  EXPECT_EQ(queued(kTriggerGet)[0], object("{}"));
  // Four triggers came but three entries stand: the one with id -2 is left out. Device 190 is not
  // among the fixture's devices, and "Broken" has parameters that name no device, so both of these
  // are marked as orphaned.
  ASSERT_EQ(screen->entries().size(), 3u);
  EXPECT_FALSE(screen->entries()[0].orphaned);
  EXPECT_TRUE(screen->entries()[1].orphaned);
  EXPECT_TRUE(screen->entries()[2].orphaned);
  EXPECT_TRUE(shows("Old shed door " + ExtraTexts::get(ExtraTexts::kDeviceGone)));
  EXPECT_TRUE(queued(kTriggerDelete).empty());
  zwave->clear();  // no devices at all: still nothing is deleted
  open({trigger(41, "Back door opens", 32, R"({"deviceId":107})")});
  EXPECT_TRUE(queued(kTriggerDelete).empty());
}

TEST_F(TriggerListTest, AnEmptyListHasItsButtonsOnly) {
  TriggerListLayout* screen = open({});
  EXPECT_NE(below(screen, "add"), nullptr);
  EXPECT_NE(below(screen, "back"), nullptr);
  EXPECT_EQ(below(screen, "row41"), nullptr);
}

TEST_F(TriggerListTest, ADeleteIsConfirmedAndAFailureKeepsTheRow) {
  TriggerListLayout* screen = open({trigger(41, "Back door opens", 32, R"({"deviceId":107})")});
  ASSERT_TRUE(harness.tap(below(below(screen, "row41"), "delete")));
  EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kConfirmDelete)));
  // The question alone must send nothing; the request goes out with OK.
  EXPECT_TRUE(queued(kTriggerDelete).empty());
  ASSERT_TRUE(tapOk());
  ASSERT_EQ(queued(kTriggerDelete).size(), 1u);
  EXPECT_EQ(queued(kTriggerDelete)[0], object(R"({"triggerId":41})"));
  reply(kTriggerDelete, object(R"({"status":0})"));
  EXPECT_TRUE(shows("Oops! Something went wrong. Try again!"));
  EXPECT_EQ(shown<TriggerListLayout>(), screen);
  EXPECT_NE(below(screen, "row41"), nullptr);
  tapOk();
  screen->deleteTrigger(41);
  harness.step();
  ASSERT_TRUE(tapOk());
  // The first list's own request is removed here, so that the one kTriggerGet counted at the end
  // can only come from the list that replaces it.
  ServerChangeMgr::getInstance()->clearRequests();
  reply(kTriggerDelete, object(R"({"status":1})"));
  harness.advance(1);
  ASSERT_NE(shown<TriggerListLayout>(), nullptr);
  EXPECT_NE(shown<TriggerListLayout>(), screen);
  EXPECT_EQ(queued(kTriggerGet).size(), 1u);  // the new list asks again
}

class TriggerEditTest : public AutomationTest {
 protected:
  // The id 0 opens the editor for a new trigger, which asks for the scenes alone. With an id, as
  // in edit(), the editor asks for the trigger and gets the scenes in the same reply.
  TriggerEditLayout* add() {
    TriggerEditLayout* screen = show(TriggerEditLayout::create(cocos2d::Size(640, 853), 0), "TriggerAdd");
    Json::Value body;
    body["status"] = 1;
    body["sceneList"] = object(kScenes);
    reply(kSceneGet, body);
    return screen;
  }
  TriggerEditLayout* edit(const std::string& parameters, int sceneId = 32) {
    TriggerEditLayout* screen = show(TriggerEditLayout::create(cocos2d::Size(640, 853), 41), "TriggerEdit");
    Json::Value body;
    body["status"] = 1;
    body["sceneList"] = object(kScenes);
    body["triggerInfo"] = trigger(41, "Back door opens", sceneId, parameters);
    // The stored trigger is switched off, unlike a new one, which sends true; so a save that loses
    // the stored flag shows up.
    body["triggerInfo"]["is_activated"] = 0;
    reply(kTriggerGet, body);
    return screen;
  }
  // The reference points into the screen's condition, so read it at once and call again after a
  // tap or a pick instead of keeping it.
  const Json::Value& item(TriggerEditLayout* screen) { return screen->condition()["trigger"][0]; }
  cocos2d::ui::Text* valueText(TriggerEditLayout* screen) {
    return dynamic_cast<cocos2d::ui::Text*>(below(below(screen, "conditionPanel"), "value"));
  }
};

TEST_F(TriggerEditTest, DoneChecksInOrderBeforeAnythingIsSent) {
  TriggerEditLayout* screen = add();
  EXPECT_EQ(queued(kSceneGet)[0], object("{}"));
  EXPECT_NE(below(screen, "condition"), nullptr);
  struct Step {
    std::function<void()> change;
    std::string message;
  };
  // The steps build on each other: each change settles the complaint of the step before, so the
  // next check in the order is the one that answers. In another order an earlier message would
  // come up again.
  const Step steps[] = {
      {[] {}, "Name cannot be empty"},
      {[&] { screen->setTriggerName("Door"); }, "Condition cannot be empty"},
      {[&] { screen->useTriggerValue(kBackDoor, collectFirst(kBackDoor, screen)); }, "Please choose a scene"},
      {[&] { screen->setSceneId(99); }, "The scene has been deleted, please select again"},
  };
  for (const Step& s : steps) {
    s.change();
    screen->onDone();
    harness.step();
    EXPECT_TRUE(shows(s.message)) << s.message;
    tapOk();
    EXPECT_TRUE(queued(kTriggerAdd).empty()) << s.message;
  }
  // Scene 32 is in the list and disarms nothing, so Done sends at once without a question.
  screen->setSceneId(32);
  screen->onDone();
  harness.step();
  ASSERT_EQ(queued(kTriggerAdd).size(), 1u);
  Json::Value sent = queued(kTriggerAdd)[0];
  EXPECT_EQ(sent["sceneId"].asInt(), 32);
  // The flag goes out as a JSON true, while the replies carry it as 1 or 0.
  EXPECT_TRUE(sent["isActivated"].isBool());
  EXPECT_TRUE(sent["isActivated"].asBool());
  EXPECT_EQ(sent["name"].asString(), "Door");
  EXPECT_EQ(sent["type"].asInt(), 2);
  EXPECT_EQ(sent["objectId"].asInt(), kBackDoor);
  EXPECT_FALSE(sent.isMember("triggerId"));
  // Both sides are parsed and written out again, so spacing and a closing newline in the sent text
  // do not matter, only the content.
  EXPECT_EQ(text(object(sent["parameters"].asString())), text(object(R"({"deviceId":107,"modelId":7,"trigger":[22]})")));
  reply(kTriggerAdd, object(R"({"status":1})"));
  EXPECT_TRUE(shows("Add Success"));
}

TEST_F(TriggerEditTest, AStoredTriggerIsShownAsItCameAndSentBackWithItsId) {
  TriggerEditLayout* screen = edit(R"({"deviceId":107,"modelId":7,"trigger":[23]})");
  EXPECT_EQ(queued(kTriggerGet)[0], object(R"({"triggerId":41})"));
  EXPECT_FALSE(screen->activated());
  ASSERT_NE(valueText(screen), nullptr);
  EXPECT_EQ(valueText(screen)->getString(), "Closed");
  EXPECT_TRUE(shows("Welcome home"));
  screen->onDone();
  harness.step();
  ASSERT_EQ(queued(kTriggerChange).size(), 1u);
  EXPECT_EQ(queued(kTriggerChange)[0]["triggerId"].asInt(), 41);
  EXPECT_FALSE(queued(kTriggerChange)[0]["isActivated"].asBool());
  EXPECT_EQ(object(queued(kTriggerChange)[0]["parameters"].asString())["trigger"], object("[23]"));
}

TEST_F(TriggerEditTest, AConditionOfARemovedDeviceIsKeptAndSentUnchanged) {
  TriggerEditLayout* screen = edit(R"({"deviceId":190,"modelId":7,"trigger":[22]})");
  EXPECT_NE(below(screen, "condition"), nullptr);
  // Device 190 is unknown, so there is no definition to build a panel from. The condition row is
  // still there and the loaded condition stays as it was, which Done then sends with the same
  // content.
  EXPECT_EQ(below(screen, "conditionPanel"), nullptr);
  screen->onDone();
  harness.step();
  ASSERT_EQ(queued(kTriggerChange).size(), 1u);
  EXPECT_EQ(text(object(queued(kTriggerChange)[0]["parameters"].asString())),
            text(object(R"({"deviceId":190,"modelId":7,"trigger":[22]})")));
}

TEST_F(TriggerEditTest, EditWithoutTriggerInfoShowsOnlyTheTitle) {
  TriggerEditLayout* screen = show(TriggerEditLayout::create(cocos2d::Size(640, 853), 41), "TriggerEdit");
  reply(kTriggerGet, object(R"({"status":1,"sceneList":[]})"));
  EXPECT_EQ(below(screen, "name"), nullptr);
  // The reply had no trigger to fill in, so the name row is missing and the name is still empty.
  // Done must still answer, and the name check is the first it meets.
  screen->onDone();
  harness.step();
  EXPECT_TRUE(shows("Name cannot be empty"));
}

TEST_F(TriggerEditTest, SavingATriggerWhoseSceneDisarmsSaysSoFirst) {
  TriggerEditLayout* screen = edit(R"({"deviceId":107,"modelId":7,"trigger":[22]})", 34);
  screen->onDone();
  harness.step();
  EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kTriggerDisarms)));
  EXPECT_TRUE(queued(kTriggerChange).empty());
  ASSERT_TRUE(tapOk());
  EXPECT_EQ(queued(kTriggerChange).size(), 1u);
}

TEST_F(TriggerEditTest, ThePanelIsBuiltFromTheSpecThatWasPicked) {
  // A thermostat model with two value definitions: the temperature and the set point.
  Json::Value models = object(R"([{"id":200,"name":"Two valueDefs","parameters":"[{\"valueName\":\"Temperature\",\"trigger\":{\"instance\":1,\"classId\":49,\"index\":1,\"generateValueType\":2,\"compareValueType\":[3,4],\"min\":-20,\"max\":120,\"isInt\":true}},{\"valueName\":\"Set point\",\"trigger\":{\"instance\":1,\"classId\":67,\"index\":1,\"generateValueType\":5,\"compareValueType\":4,\"min\":10,\"max\":30}}]"}])");
  zwave->parseModelDefs(models);
  TriggerEditLayout* screen = add();
  std::vector<AutomationTriggerValue> valueDefs = AutomationStore::model(200).triggerValues;
  ASSERT_EQ(valueDefs.size(), 2u);
  // The set point of the Basement Thermostat (its present "20.0").
  screen->useTriggerValue(kThermostat, valueDefs[1]);
  EXPECT_EQ(screen->valueDef().valueName, "Set point");
  EXPECT_NE(below(below(screen, "conditionPanel"), "plus"), nullptr);
  // The value 20 is the device's present "20.0" made whole, and compare is 4 because the
  // definition holds that single code and leaves no choice.
  EXPECT_EQ(text(screen->condition()),
            text(object(R"({"deviceId":113,"modelId":200,"trigger":[{"instance":1,"classId":67,"index":1,"value":20,"compare":4}]})")));
  ASSERT_TRUE(harness.tap(below(below(screen, "conditionPanel"), "minus")));
  EXPECT_EQ(item(screen)["value"].asInt(), 19);
  EXPECT_EQ(valueText(screen)->getString(), "19");
  // The temperature: a range with compare choices, starting at "21.5".
  screen->useTriggerValue(kThermostat, valueDefs[0]);
  // Picking a different definition starts a new condition: the 19 is gone, the present "21.5"
  // gives 21, and compare is 3, the first of the two codes.
  EXPECT_EQ(item(screen)["value"].asInt(), 21);
  EXPECT_EQ(item(screen)["compare"].asInt(), 3);
  ASSERT_TRUE(harness.tap(below(below(screen, "conditionPanel"), "compare4")));
  EXPECT_EQ(item(screen)["compare"].asInt(), 4);
}

TEST_F(TriggerEditTest, ASingleCompareCodeIsWrittenAgainOnEveryBuild) {
  Json::Value models = object(R"([{"id":201,"name":"One code","parameters":"[{\"valueName\":\"Set point\",\"trigger\":{\"instance\":1,\"classId\":67,\"index\":1,\"generateValueType\":5,\"compareValueType\":4,\"min\":10,\"max\":30}}]"}])");
  zwave->parseModelDefs(models);
  // The stored compare 3 and value 35 both disagree with the model, which has the code 4 and the
  // range 10 to 30. They are treated differently: the code is replaced in the condition, the value
  // is only limited on display.
  TriggerEditLayout* screen = edit(R"({"deviceId":113,"modelId":201,"trigger":[{"instance":1,"classId":67,"index":1,"value":35,"compare":3}]})");
  EXPECT_EQ(item(screen)["compare"].asInt(), 4);
  EXPECT_EQ(valueText(screen)->getString(), "30");
  EXPECT_EQ(item(screen)["value"].asInt(), 35);  // shown within the range, kept as loaded
}

TEST_F(TriggerEditTest, PickingAnotherDeviceDropsTheLoadedItems) {
  TriggerEditLayout* screen = edit(R"({"deviceId":107,"modelId":7,"trigger":[23]})");
  screen->chooseDevice();
  harness.step();
  std::vector<std::string> devices = pickNames(TriggerEditLayout::kPickListName);
  EXPECT_EQ(std::count(devices.begin(), devices.end(), std::to_string(kBackDoor)), 1);
  EXPECT_EQ(std::count(devices.begin(), devices.end(), std::to_string(kDeskDimmer)), 0);  // nothing to watch
  ASSERT_TRUE(pick(TriggerEditLayout::kPickListName, std::to_string(kBackDoor)));
  // The second list opens under the same name as the first and offers the device's value
  // definitions. The loaded 23 is dropped even though the same device was picked again, and the
  // condition starts at Open, 22.
  ASSERT_TRUE(pick(TriggerEditLayout::kPickListName, "Door"));
  EXPECT_EQ(text(screen->condition()), text(object(R"({"deviceId":107,"modelId":7,"trigger":[22]})")));
  EXPECT_EQ(valueText(screen)->getString(), "Open");
  ASSERT_TRUE(harness.tap(below(below(screen, "conditionPanel"), "valueButton")));
  ASSERT_TRUE(pick(TriggerEditLayout::kPickListName, "Closed"));
  EXPECT_EQ(screen->condition()["trigger"], object("[23]"));
  EXPECT_EQ(valueText(screen)->getString(), "Closed");
}

TEST_F(TriggerEditTest, TwoCompareCodesLeaveTheDeviceImageFreeToTap) {
  // The fixture thermostat's temperature is a range with the codes [3, 4];
  // a set point with the same two codes gives the thermostat panel.
  zwave->parseModelDefs(object(R"([{"id":202,"name":"Set point","parameters":"[{\"valueName\":\"Set point\",\"trigger\":{\"instance\":1,\"classId\":67,\"index\":1,\"generateValueType\":5,\"compareValueType\":[3,4],\"min\":10,\"max\":30}}]"}])"));
  struct Panel {
    std::string condition;
    const char* marker;  // a node only this panel has
  } panels[] = {
      {R"({"deviceId":113,"modelId":6,"trigger":[{"instance":1,"classId":49,"index":1,"value":20,"compare":3}]})", "slider"},
      {R"({"deviceId":113,"modelId":202,"trigger":[{"instance":1,"classId":67,"index":1,"value":20,"compare":3}]})", "plus"},
  };
  for (const Panel& p : panels) {
    TriggerEditLayout* screen = edit(p.condition);
    cocos2d::Node* panel = below(screen, "conditionPanel");
    ASSERT_NE(panel, nullptr) << p.condition;
    if (std::string(p.marker) == "plus") EXPECT_NE(below(panel, p.marker), nullptr) << p.condition;
    // Both compare buttons answer and neither lies over the device row.
    ASSERT_TRUE(harness.tap(below(panel, "compare4"))) << p.condition;
    EXPECT_EQ(item(screen)["compare"].asInt(), 4) << p.condition;
    ASSERT_TRUE(harness.tap(below(panel, "compare3"))) << p.condition;
    EXPECT_EQ(item(screen)["compare"].asInt(), 3) << p.condition;
    // No pick list may be open before the tap on the device row, or the check after it would prove
    // nothing; that is also why the list is closed at the end of each round.
    EXPECT_TRUE(harness.findAll(TriggerEditLayout::kPickListName).empty());
    ASSERT_TRUE(harness.tap(below(panel, "device"))) << p.condition;
    EXPECT_FALSE(harness.findAll(TriggerEditLayout::kPickListName).empty()) << p.condition;
    PickList::close(TriggerEditLayout::kPickListName);
    harness.step();
  }
}

TEST_F(TriggerEditTest, NumericTextValuesShowAsTheirNumbers) {
  zwave->parseModelDefs(object(R"([{"id":203,"name":"Set point","parameters":"[{\"valueName\":\"Set point\",\"trigger\":{\"instance\":1,\"classId\":67,\"index\":1,\"generateValueType\":5,\"compareValueType\":4,\"min\":10,\"max\":30}}]"}])"));
  // The range panel shows the place of the value as a percentage: 40 lies 60 above -20 on a span
  // of 140, which is 43 %. The word "warm" counts as 0, so 20 of 140 gives 14 %. On the thermostat
  // panel 25.5 loses its fraction, and "1e300", too big for a whole number, falls back to the
  // lower end, not the upper.
  struct Case {
    std::string condition;
    std::string shown;
  } cases[] = {
      // The range panel of the temperature, -20..120: 40 stands at 43 %.
      {R"({"deviceId":113,"modelId":6,"trigger":[{"instance":1,"classId":49,"index":1,"value":"40","compare":3}]})", "43%"},
      {R"({"deviceId":113,"modelId":6,"trigger":[{"instance":1,"classId":49,"index":1,"value":40,"compare":3}]})", "43%"},
      {R"({"deviceId":113,"modelId":6,"trigger":[{"instance":1,"classId":49,"index":1,"value":"warm","compare":3}]})", "14%"},
      // The thermostat panel, 10..30.
      {R"({"deviceId":113,"modelId":203,"trigger":[{"instance":1,"classId":67,"index":1,"value":"25","compare":4}]})", "25"},
      {R"({"deviceId":113,"modelId":203,"trigger":[{"instance":1,"classId":67,"index":1,"value":"25.5","compare":4}]})", "25"},
      {R"({"deviceId":113,"modelId":203,"trigger":[{"instance":1,"classId":67,"index":1,"value":"1e300","compare":4}]})", "10"},
  };
  for (const Case& c : cases) {
    TriggerEditLayout* screen = edit(c.condition);
    ASSERT_NE(valueText(screen), nullptr) << c.condition;
    EXPECT_EQ(valueText(screen)->getString(), c.shown) << c.condition;
  }
  // The thermostat's plus starts from the number the text holds.
  TriggerEditLayout* screen = edit(cases[3].condition);
  // The text "25" is taken as a number, so plus gives 26; a start from the lower end would give
  // 11.
  ASSERT_TRUE(harness.tap(below(below(screen, "conditionPanel"), "plus")));
  EXPECT_EQ(item(screen)["value"].asInt(), 26);
}
