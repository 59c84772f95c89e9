// The device screen's control panels: the factory, what each button sends
// and where, how hub reports move the look, and values of the wrong type.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/models/ZWaveModelBasic.h"
#include "zwave/models/ZWaveModelGarageDoor.h"
#include "zwave/models/ZWaveModelLight.h"
#include "zwave/models/ZWaveModelLockAll.h"
#include "zwave/models/ZWaveModelMultipleLight.h"
#include "zwave/models/ZWaveModelMultipleSwitch.h"
#include "zwave/models/ZWaveModelSwitch.h"
#include "zwave/SensorCases.h"
#include "zwave/models/ZWaveModelBattery.h"
#include "zwave/models/ZWaveModelContactSensorAll.h"
#include "zwave/models/ZWaveModelMotionSensorAll.h"
#include "zwave/models/ZWaveModelOtherSensor.h"
#include "zwave/ZWaveScreenFixture.h"

using namespace zwavetest;

namespace {

// These name a button's picture, not the device's state. The marked button is the one that matches
// the present state, so a switch that is off has kOff on its upper button and kOn on its lower
// one.
constexpr const char* kOn = ZWaveTwoButtonPanel::kMarked;
constexpr const char* kOff = ZWaveTwoButtonPanel::kUnmarked;

class ZWavePanels : public ZWaveScreenTest {
 protected:
  // Puts a panel on the running scene so that it hears frames, then hands it back under its own
  // type. Tests of what is heard need this step, because a panel that is only created ignores
  // reports.
  template <class T>
  T* show(T* panel) {
    EXPECT_NE(panel, nullptr);
    harness.runNode(panel);
    // Creating a panel can itself send reads, as the lock's does. Dropping them here lets a test
    // count only the frames its own actions cause.
    scope.link.sent.clear();
    return panel;
  }
  // With nothing sent this gives a default frame instead of calling back() on an empty list, so
  // the caller's checks fail with a message rather than crash.
  RecordedSend lastSent() const { return scope.link.sent.empty() ? RecordedSend{} : scope.link.sent.back(); }
};

}  // namespace

// Builds the panels for one device under several model lists and compares their kinds in order.
// Model 10 makes no panel, so {10, 1} gives just the switch, and an empty list gives none.
TEST_F(ZWavePanels, FactoryMakesOnePanelPerKnownModel) {
  struct Case {
    std::vector<int> models;
    std::vector<std::string> kinds;
  } cases[] = {
      {{1, 100}, {"switch", "battery"}}, {{10, 1}, {"switch"}},  {{2, 4}, {"multi", "multi"}},
      {{7, 8, 98}, {"contact", "motion", "contact"}},
      {{3, 99}, {"light", "basic"}}, {{5, 9}, {"lock", "garage"}}, {{}, {}},
  };
  for (const Case& c : cases) {
    // The same id is used on each pass, so the new model list has to take the place of the
    // previous one.
    add(50, c.models, 1, {{1, 0x25, 0, true}});
    std::vector<std::string> kinds;
    for (ZWaveDeviceModel* p : ZWaveDeviceModel::createModels(50)) {
      if (dynamic_cast<ZWaveModelSwitch*>(p)) kinds.push_back("switch");
      // This casts to a shared base, so models 2 and 4 both count as "multi". In the same way the
      // panel for 98 passes the contact cast below, which is why {7, 8, 98} ends in "contact".
      if (dynamic_cast<ZWaveMultilevelPanel*>(p)) kinds.push_back("multi");
      if (dynamic_cast<ZWaveModelLight*>(p)) kinds.push_back("light");
      if (dynamic_cast<ZWaveModelBasic*>(p)) kinds.push_back("basic");
      if (dynamic_cast<ZWaveModelLockAll*>(p)) kinds.push_back("lock");
      if (dynamic_cast<ZWaveModelGarageDoor*>(p)) kinds.push_back("garage");
      if (dynamic_cast<ZWaveModelBattery*>(p)) kinds.push_back("battery");
      if (dynamic_cast<ZWaveModelContactSensorAll*>(p)) kinds.push_back("contact");
      if (dynamic_cast<ZWaveModelMotionSensorAll*>(p)) kinds.push_back("motion");
    }
    EXPECT_EQ(kinds, c.kinds) << c.models.size();
  }
  // Model 1 is a known model, so the null from createModel comes from the device id. An unknown
  // device gives an empty list or null, not a panel with no device behind it.
  EXPECT_TRUE(ZWaveDeviceModel::createModels(404).empty());
  EXPECT_EQ(ZWaveDeviceModel::createModel(1, 404), nullptr);
}

// Taps one button per case and checks the single frame that results. The lock runs the other way
// round from the rest: its upper button is Unlock and sends false.
TEST_F(ZWavePanels, ButtonsSendTheValueToTheRightPlace) {
  struct Case {
    const char* name;
    // A function, not a panel, so that each panel is made only when its turn in the loop comes.
    std::function<ZWaveTwoButtonPanel*()> make;
    bool upper;
    // Json::Value equality compares the type as well as the content. A switch must send a real
    // true and the basic class the number 255; a 1 in place of true would fail.
    Json::Value value;
    // The switch and the garage door send to -1, the server, while the light, basic and lock
    // panels send straight to the hub.
    int target;
    int classId;
  } cases[] = {
      {"switch ON", [] { return ZWaveModelSwitch::create(kSwitch); }, true, true, -1, 0x25},
      {"switch OFF", [] { return ZWaveModelSwitch::create(kSwitch); }, false, false, -1, 0x25},
      {"light ON", [] { return ZWaveModelLight::create(kLight); }, true, true, kHub, 0x25},
      {"basic ON", [] { return ZWaveModelBasic::create(kBasic); }, true, 255, kHub, 0x20},
      {"basic OFF", [] { return ZWaveModelBasic::create(kBasic); }, false, 0, kHub, 0x20},
      {"garage Open", [] { return ZWaveModelGarageDoor::create(kGarage); }, true, true, -1, 0x25},
      {"lock Unlock", [] { return ZWaveModelLockAll::create(kLock); }, true, false, kHub, 0x62},
      {"lock Lock", [] { return ZWaveModelLockAll::create(kLock); }, false, true, kHub, 0x62},
  };
  for (const Case& c : cases) {
    ZWaveTwoButtonPanel* panel = show(c.make());
    ASSERT_TRUE(harness.tap(c.upper ? panel->upperButton() : panel->lowerButton())) << c.name;
    // Exactly one frame: a tap that also sent a re-read or a second write would fail here.
    ASSERT_EQ(scope.link.sent.size(), 1u) << c.name;
    RecordedSend f = lastSent();
    EXPECT_EQ(f.cmd, FRAME_CMD_ZWAVE_SET_VALUE) << c.name;
    EXPECT_EQ(f.target, c.target) << c.name;
    EXPECT_EQ(f.mode, 0xFE) << c.name;
    Json::Value body = f.json();
    EXPECT_EQ(body["value"], c.value) << c.name;
    EXPECT_EQ(body["deviceId"].asInt(), panel->getDeviceId()) << c.name;
    // These devices have a node id one above their device id, so a body that mixed up the two ids
    // would not pass.
    EXPECT_EQ(body["nodeId"].asInt(), panel->getDeviceId() + 1) << c.name;
    EXPECT_EQ(body["classId"].asInt(), c.classId) << c.name;
    EXPECT_EQ(body["instance"].asInt(), 1) << c.name;
    EXPECT_EQ(body["index"].asInt(), 0) << c.name;
  }
}

// A tap only asks for a change. The picture, the marked button and isOn() wait for the hub's
// report, so the screen does not claim a state the device has not confirmed.
TEST_F(ZWavePanels, LookFollowsReportsNotTaps) {
  ZWaveModelSwitch* panel = show(ZWaveModelSwitch::create(kSwitch));
  EXPECT_EQ(panel->stateImage(), "zwave_device/zwave_device_switch_close.png");
  EXPECT_EQ(panel->upperImage(), kOff);
  EXPECT_EQ(panel->lowerImage(), kOn);
  harness.tap(panel->upperButton());
  EXPECT_FALSE(panel->isOn());
  report(kSwitch, 0x25, 0, true);
  EXPECT_EQ(panel->stateImage(), "zwave_device/zwave_device_switch_open.png");
  EXPECT_EQ(panel->upperImage(), kOn);
  // Another hub, another class, a relay from a device that is not the hub.
  report(kSwitch, 0x25, 0, false, kHub + 1, kHub + 1);
  report(kSwitch, 0x26, 0, false);
  report(kSwitch, 0x25, 0, false, kHub, 777);
  // The three reports above carry false, so accepting even one of them would have turned the panel
  // off.
  EXPECT_TRUE(panel->isOn());
  // The same report counts when it arrives by way of the server.
  report(kSwitch, 0x25, 0, false, kHub, -1);
  EXPECT_FALSE(panel->isOn());
}

// The first look comes from the stored value at creation, before the panel is on a scene and
// without a report.
TEST_F(ZWavePanels, StartUpLooks) {
  ZWaveModelSwitch* bare = ZWaveModelSwitch::create(kBare);
  EXPECT_FALSE(bare->isOn());
  EXPECT_EQ(bare->stateImage(), "zwave_device/zwave_device_switch_close.png");
  ZWaveModelLight* light = ZWaveModelLight::create(kLight);
  // Full yellow is the lit look; a light that is off is drawn with a white tint.
  EXPECT_EQ(light->imageTint(), cocos2d::Color3B(255, 255, 0));
  ZWaveModelBasic* basic = ZWaveModelBasic::create(kBasic);  // 99: any non-zero is on
  EXPECT_TRUE(basic->isOn());
  ZWaveModelGarageDoor* garage = ZWaveModelGarageDoor::create(kGarage);
  EXPECT_EQ(garage->stateImage(), "zwave_device/zwave_device_garage_door_open.png");
  EXPECT_EQ(garage->upperImage(), kOn);
  // From here on the panel can hear the report below, which shows that zero is the one basic value
  // tested as off.
  show(basic);
  report(kBasic, 0x20, 0, 0);
  EXPECT_FALSE(basic->isOn());
}

TEST_F(ZWavePanels, ValuesOfTheWrongTypeShowOff) {
  ZWaveModelLight* light = show(ZWaveModelLight::create(kLight));
  for (const Json::Value& bad : {Json::Value("true"), Json::Value(Json::objectValue), Json::Value(Json::arrayValue)}) {
    // Turned on again on each pass, so the off look below can only come from the bad value.
    report(kLight, 0x25, 0, true);
    EXPECT_TRUE(light->isOn());
    // Asking a JsonCpp value of one of these types for a bool throws, so the panel has to check
    // the type before it converts.
    EXPECT_NO_THROW(report(kLight, 0x25, 0, bad));
    EXPECT_FALSE(light->isOn());
    EXPECT_EQ(light->imageTint(), cocos2d::Color3B::WHITE);
  }
  ZWaveModelMultipleSwitch* dimmer = ZWaveModelMultipleSwitch::create(kDimmer);
  harness.runNode(dimmer);
  for (const Json::Value& bad : {Json::Value(-1), Json::Value(300), Json::Value("50"), Json::Value(Json::objectValue)}) {
    // Back to 40 on each pass, so a bad value that was merely ignored would leave 40 and fail the
    // check.
    report(kDimmer, 0x26, 0, 40);
    EXPECT_NO_THROW(report(kDimmer, 0x26, 0, bad));
    // Text that holds a number is read as that number, so "50" gives 50. Out of range is not
    // clamped to the nearest end: 300 gives 0, not 99, although 255 does stand for the last level.
    EXPECT_EQ(dimmer->level(), bad.isString() ? 50 : 0) << jsonToString(bad);
  }
}

TEST_F(ZWavePanels, OnlyPanelsOnTheSceneHearFrames) {
  ZWaveModelSwitch* offstage = ZWaveModelSwitch::create(kSwitch);
  // create() returns an autoreleased node. Without this reference it could be freed while it has
  // no parent, both before it is shown and after removeFromParent(). The release() at the end
  // pairs with it.
  offstage->retain();
  report(kSwitch, 0x25, 0, true);
  EXPECT_FALSE(offstage->isOn());
  harness.runNode(offstage);
  report(kSwitch, 0x25, 0, true);
  EXPECT_TRUE(offstage->isOn());
  offstage->removeFromParent();
  report(kSwitch, 0x25, 0, false);
  // Off the scene again, the panel keeps the last value it heard and misses the false.
  EXPECT_TRUE(offstage->isOn());
  offstage->release();
}

// Three panels on one scene hear the same failed reply, yet the user must see one box, not three
// stacked ones.
TEST_F(ZWavePanels, FailedWritesShowOneBox) {
  auto* holder = cocos2d::Node::create();
  holder->addChild(ZWaveModelSwitch::create(kSwitch));
  holder->addChild(ZWaveModelLight::create(kLight));
  holder->addChild(ZWaveModelMultipleLight::create(kMultiLight));
  harness.runNode(holder);
  deliver(-1, FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":0})");
  EXPECT_EQ(boxes(), 1);
  EXPECT_TRUE(shows("may be offline"));
  // Clears the first box so that the count below starts from zero.
  PopListView::removeFromScene();
  deliver(-1, FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":1})");
  deliver(777, FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":0})");  // not the hub, not the server
  EXPECT_EQ(boxes(), 0);
}

// When the link refuses the frame no reply will come, so the panel has to tell the user at the
// moment of the tap.
TEST_F(ZWavePanels, RefusedSendsSayTheServerCannotBeReached) {
  ZWaveModelSwitch* panel = show(ZWaveModelSwitch::create(kSwitch));
  scope.link.accepting = false;
  harness.tap(panel->upperButton());
  EXPECT_TRUE(shows("Cannot connect to server"));
  EXPECT_FALSE(panel->isOn());
}

// isOn() means locked here. A lock panel asks the hub for the current value when it is created,
// and again after an access control event.
TEST_F(ZWavePanels, LockReReadsAndFollowsAccessControlEvents) {
  ZWaveModelLockAll* bare = ZWaveModelLockAll::create(kBareLock);
  EXPECT_FALSE(bare->isOn());
  EXPECT_EQ(bare->stateImage(), "zwave_device/zwave_device_unlock.png");
  EXPECT_EQ(bare->upperImage(), kOn);  // Unlock marked
  ASSERT_FALSE(scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE).empty());
  RecordedSend read = scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE).back();
  EXPECT_EQ(read.target, kHub);
  EXPECT_EQ(read.json()["classId"].asInt(), 0x62);
  // A read must carry no value, which is what sets its body apart from a write.
  EXPECT_FALSE(read.json().isMember("value"));

  ZWaveModelLockAll* lock = show(ZWaveModelLockAll::create(kLock));
  EXPECT_TRUE(lock->isOn());
  // The steps run in order on one panel and the state carries over. Locked at the start, it goes
  // unlocked, then locked; the next three rows leave it locked, and the last unlocks it.
  struct Case {
    int instance, classId, index, value;
    bool locked;
    // Set for rows on instance 1, class 0x71, index 9, whatever the event. The lock value itself
    // brings the state with it, so it needs no re-read.
    bool reread;
  } cases[] = {
      {1, 0x71, 9, 2, false, true},  // manual unlock
      {1, 0x71, 9, 1, true, true},   // manual lock
      {1, 0x71, 9, 6, true, true},   // another event: only the re-read tells
      {1, 0x71, 10, 2, true, false},
      {2, 0x71, 9, 2, true, false},
      {1, 0x62, 0, 0, false, false},  // the lock value itself
  };
  for (const Case& c : cases) {
    scope.link.sent.clear();
    // Built by hand because the rows vary the instance, which must be 1 for the event to count.
    deliver(kHub, 0x90, 0, valueReport(kHub, kHome, kLock + 1, c.instance, c.classId, c.index, c.value));
    EXPECT_EQ(lock->isOn(), c.locked) << c.index << "/" << c.value;
    EXPECT_EQ(lock->stateImage(), c.locked ? "zwave_device/zwave_device_lock.png" : "zwave_device/zwave_device_unlock.png");
    EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE).size(), c.reread ? 1u : 0u) << c.index << "/" << c.value;
  }
}

TEST_F(ZWavePanels, MultilevelStartsFromTheStoredLevel) {
  ZWaveModelMultipleLight* full = ZWaveModelMultipleLight::create(kMultiLight);  // 255: the last level
  EXPECT_EQ(full->level(), 99);
  // The sliders run from the top down: position = 99 - level. Full level 99 is therefore position
  // 0, and level 19 is position 80.
  EXPECT_EQ(full->userSlider()->getPercent(), 0);
  EXPECT_EQ(full->displaySlider()->getPercent(), 0);
  EXPECT_EQ(full->imageTint(), cocos2d::Color3B(255, 255, 0));
  EXPECT_TRUE(full->isOnMarked());
  struct Tint {
    int level;
    // Blue falls in proportion as the level rises, taking the tint from white to yellow. At level
    // 50 it is 255 * 49 / 99, cut to 126; 255 is treated as 99 and gives 0.
    uint8_t blue;
  } tints[] = {{0, 255}, {50, 126}, {99, 0}, {255, 0}};
  for (const Tint& t : tints) EXPECT_EQ(ZWaveMultilevelPanel::tintBlue(t.level), t.blue) << t.level;
}

TEST_F(ZWavePanels, MultilevelRemembersTheLevelBeforeOff) {
  ZWaveModelMultipleSwitch* panel = show(ZWaveModelMultipleSwitch::create(kDimmer));
  // Collects the levels written since the list was last cleared, in order, leaving out reads and
  // other commands.
  auto sentLevels = [this] {
    std::vector<int> out;
    for (const RecordedSend& f : scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE)) out.push_back(f.json()["value"].asInt());
    return out;
  };
  // Never turned off: ON asks for full.
  panel->turnOn();
  EXPECT_EQ(sentLevels(), std::vector<int>{99});
  report(kDimmer, 0x26, 0, 60);
  scope.link.sent.clear();
  panel->turnOff();
  // The memory holds a slider position, not a level: 99 - 60 = 39.
  EXPECT_EQ(panel->rememberedPosition(), 39);
  EXPECT_EQ(sentLevels(), std::vector<int>{0});
  EXPECT_EQ(scope.link.sent.back().target, kHub);
  report(kDimmer, 0x26, 0, 0);
  scope.link.sent.clear();
  // This must neither send nor store. If it stored the position for level 0, the next ON would ask
  // for 0 instead of 60.
  panel->turnOff();  // already at level 0
  EXPECT_TRUE(sentLevels().empty());
  panel->turnOn();
  EXPECT_EQ(sentLevels(), std::vector<int>{60});
}

TEST_F(ZWavePanels, DisplayWalksToTheUsersChoiceUntilTheHubReports) {
  ZWaveModelMultipleSwitch* panel = show(ZWaveModelMultipleSwitch::create(kDimmer));
  report(kDimmer, 0x26, 0, 19);  // display at position 80
  ASSERT_EQ(panel->displaySlider()->getPercent(), 80);
  scope.link.sent.clear();
  panel->userSlider()->setPercent(20);
  panel->onSliderEvent(panel->userSlider(), cocos2d::ui::Slider::EventType::ON_PERCENTAGE_CHANGED);
  EXPECT_TRUE(scope.link.sent.empty());  // dragging sends nothing
  panel->onSliderEvent(panel->userSlider(), cocos2d::ui::Slider::EventType::ON_SLIDEBALL_UP);
  ASSERT_EQ(scope.link.sent.size(), 1u);
  // Released at position 20, so the level sent is 99 - 20 = 79.
  EXPECT_EQ(scope.link.sent[0].json()["value"].asInt(), 79);
  EXPECT_TRUE(panel->isScheduled(ZWaveMultilevelPanel::kFalseMoveKey));
  harness.advance(0.3f);
  // Checked strictly between the two ends, which shows a gradual move without tying the test to
  // the speed of the walk.
  int moved = panel->displaySlider()->getPercent();
  EXPECT_LT(moved, 80);
  EXPECT_GT(moved, 20);
  harness.advance(3.0f);
  EXPECT_EQ(panel->displaySlider()->getPercent(), 20);
  EXPECT_FALSE(panel->isScheduled(ZWaveMultilevelPanel::kFalseMoveKey));

  // A report stops the walk where the device is.
  panel->userSlider()->setPercent(90);
  panel->onSliderEvent(panel->userSlider(), cocos2d::ui::Slider::EventType::ON_SLIDEBALL_UP);
  harness.advance(0.2f);
  report(kDimmer, 0x26, 0, 50);
  EXPECT_FALSE(panel->isScheduled(ZWaveMultilevelPanel::kFalseMoveKey));
  // Level 50 is position 99 - 50 = 49, although the walk was heading for 90.
  EXPECT_EQ(panel->displaySlider()->getPercent(), 49);
  harness.advance(1.0f);
  EXPECT_EQ(panel->displaySlider()->getPercent(), 49);

  // Released where the display already is: sent, no walk.
  scope.link.sent.clear();
  // The user slider was last set to 90, so this relies on the report having moved it to 49 along
  // with the display.
  panel->onSliderEvent(panel->userSlider(), cocos2d::ui::Slider::EventType::ON_SLIDEBALL_UP);
  EXPECT_EQ(scope.link.sent.size(), 1u);
  EXPECT_FALSE(panel->isScheduled(ZWaveMultilevelPanel::kFalseMoveKey));
}

// Checks the panels for models 7 and 98 against the shared start and report cases. Both must agree
// on open or closed, but the one for 98 keeps the same picture in either state.
TEST_F(ZWavePanels, ContactSensorPanelReadsAsTheHomeButtonDoes) {
  int id = 150;
  for (const ContactStart& c : contactStarts()) {
    scope.link.sent.clear();
    add(++id, {7}, 7, c.entries);
    auto* contact = dynamic_cast<ZWaveModelContactSensorAll*>(ZWaveDeviceModel::createModel(7, id));
    // The device lists only model 7, so createModel goes by the model it is given, not by the
    // device's own list.
    auto* other = dynamic_cast<ZWaveModelOtherSensor*>(ZWaveDeviceModel::createModel(98, id));
    ASSERT_TRUE(contact && other) << c.name;
    EXPECT_EQ(contact->isOpen(), c.open) << c.name;
    EXPECT_EQ(other->isOpen(), c.open) << c.name;
    EXPECT_EQ(contact->stateText(), c.open ? "Open" : "Close") << c.name;
    EXPECT_EQ(contact->stateImage(), c.open ? "zwave_device/zwave_device_sensor_open.png"
                                            : "zwave_device/zwave_device_sensor_close.png");
    EXPECT_EQ(other->stateImage(), "zwave_device/zwave_device_unknow.png");
    // Each read is packed into one number, class * 100 + index: class 0x71 (113) at index 9
    // becomes 11309.
    std::vector<int> reads;
    for (const RecordedSend& f : scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE))
      reads.push_back(f.json()["classId"].asInt() * 100 + f.json()["index"].asInt());
    std::vector<int> twice = c.reads;
    twice.insert(twice.end(), c.reads.begin(), c.reads.end());  // both panels ask
    EXPECT_EQ(reads, twice) << c.name;
  }
  add(170, {7}, 7, {{1, 0x71, 9, 23}});
  auto* sensor = show(dynamic_cast<ZWaveModelContactSensorAll*>(ZWaveDeviceModel::createModel(7, 170)));
  // One panel takes the steps in turn, so each expected state also depends on the steps before it.
  for (const ReportStep& step : contactReports()) {
    report(170, step.classId, step.index, step.value);
    EXPECT_EQ(sensor->isOpen(), step.open) << step.classId << "/" << step.index << "=" << step.value;
  }
}

TEST_F(ZWavePanels, MotionSensorPanel) {
  // With only indexes 0 and 1 of class 0x71 stored, creating the panel must send no read.
  add(180, {8}, 8, {{1, 0x71, 0, 0}, {1, 0x71, 1, 0}});
  scope.link.sent.clear();
  auto* quiet = dynamic_cast<ZWaveModelMotionSensorAll*>(ZWaveDeviceModel::createModel(8, 180));
  ASSERT_NE(quiet, nullptr);
  EXPECT_TRUE(scope.link.sent.empty());
  EXPECT_EQ(quiet->stateText(), "Motion restore");

  add(181, {8}, 8, {{1, 0x71, 0, 0}, {1, 0x71, 1, 0}, {1, 0x71, 10, 0}});
  auto* motion = show(dynamic_cast<ZWaveModelMotionSensorAll*>(ZWaveDeviceModel::createModel(8, 181)));
  // The rows build on each other. Index 1 = 0 does not clear the motion seen at index 10 while
  // index 0 last said 0, but it does in the last row, after index 0 said 3.
  struct Step {
    int classId, index;
    Json::Value value;
    bool motion;
  } steps[] = {
      {0x71, 0, 0, false},  {0x71, 1, 0, false},  {0x71, 10, 8, true},                        // notification form
      {0x71, 0, 0, true},   {0x71, 1, 0, true},   {0x71, 10, 254, true}, {0x71, 9, 8, true},  // ignored events
      {0x71, 10, 0, false},                                                                    // event 0: restore
      {0x30, 0, true, true},                                                                   // binary sensor
      {0x71, 0, 3, true},   {0x71, 1, 0, false},                                              // alarm-type form draws over it
  };
  for (const Step& s : steps) {
    report(181, s.classId, s.index, s.value);
    EXPECT_EQ(motion->showsMotion(), s.motion) << s.classId << "/" << s.index << "=" << jsonToString(s.value);
    EXPECT_EQ(motion->stateText(), s.motion ? "Motion detected" : "Motion restore");
  }
}

// 0 to 100 is shown as a percentage and anything above reads "Low", so 101 gives the same text as
// 255.
TEST_F(ZWavePanels, BatteryShowsPercentOrLow) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {{100, "100%"}, {7, "7%"}, {0, "0%"}, {255, "Low"}, {101, "Low"}};
  for (const Case& c : cases) EXPECT_EQ(ZWaveModelBattery::textFor(static_cast<uint8_t>(c.value)), c.text);
  auto* battery = show(dynamic_cast<ZWaveModelBattery*>(ZWaveDeviceModel::createModel(100, kBare)));
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->valueText(), "50%");
  report(kBare, 0x80, 0, 7);
  EXPECT_EQ(battery->valueText(), "7%");
  // The panel's height in layout units; it has nothing to do with the 50% shown at the start.
  EXPECT_EQ(battery->getContentSize().height, 50);
}
