// The home screen's device buttons: the class by icon, what each draws
// from the store and from reports, the sensors' alarm record, and the
// re-reads they ask of the hub.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "zwave/store/ZWaveAlarmRecord.h"
#include "zwave/icons/ZWaveIconContactSensorAll.h"
#include "zwave/icons/ZWaveIconDimmer.h"
#include "zwave/icons/ZWaveIconLight.h"
#include "zwave/icons/ZWaveIconLockAll.h"
#include "zwave/icons/ZWaveIconMotionSensorAll.h"
#include "zwave/icons/ZWaveIconSwitch.h"
#include "zwave/icons/ZWaveIconThermostat.h"
#include "zwave/icons/ZWaveIconUnknow.h"
#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/SensorCases.h"
#include "zwave/ZWaveScreenFixture.h"

using namespace zwavetest;

namespace {

constexpr const char* kOpen = "main_icon_close.png";  // the names run opposite
constexpr const char* kClosed = "main_icon_open.png";

// The buttons take their start from the stored device and afterwards follow reports, so a test
// adds a device, makes its button and then sends values. Buttons that must outlive a frame hang on
// the one running stage.
class ZWaveIcons : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    // Running before any button is made: a frame drains what is not added.
    stage = cocos2d::Node::create();
    harness.runNode(stage);
    scope.link.sent.clear();
  }
  template <class T>
  T* show(ZWaveMainIcon* icon) {
    auto* typed = dynamic_cast<T*>(icon);
    EXPECT_NE(typed, nullptr);
    // Added before the step: the frame releases a button without a parent, and typed would then
    // dangle.
    stage->addChild(icon);
    harness.step();
    return typed;
  }
  // The device must be in the store before the button is made, since the factory is given only the
  // id. The button has no parent yet; show() gives it one.
  ZWaveMainIcon* icon(int id, std::vector<Entry> entries, int iconNumber = 7) {
    add(id, {iconNumber}, iconNumber, entries);
    return ZWaveMainIcon::createDeviceIcon(id);
  }
  // Packs class and index into one number, as 0x71 and 10 into 113 * 100 + 10 = 11310. This stays
  // unambiguous while an index is below 100.
  std::vector<int> readClasses() const {
    std::vector<int> out;
    for (const RecordedSend& f : scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE))
      out.push_back(f.json()["classId"].asInt() * 100 + f.json()["index"].asInt());
    return out;
  }
  void alarm(int id, int index, int value) { report(id, 0x71, index, value); }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

// Numbers without a button of their own, here 0, 9 and 98 to 100, get ZWaveIconUnknow rather than
// null. An id the store does not have, such as 404, gives null.
TEST_F(ZWaveIcons, ClassByIconNumber) {
  struct Case {
    int icon;
    std::function<bool(ZWaveMainIcon*)> is;
  } cases[] = {
      {1, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconSwitch*>(i) != nullptr; }},
      {2, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconDimmer*>(i) != nullptr; }},
      {4, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconDimmer*>(i) != nullptr; }},
      {3, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconLight*>(i) != nullptr; }},
      {5, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconLockAll*>(i) != nullptr; }},
      {6, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconThermostat*>(i) != nullptr; }},
      {7, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconContactSensorAll*>(i) != nullptr; }},
      {8, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconMotionSensorAll*>(i) != nullptr; }},
      {9, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconUnknow*>(i) != nullptr; }},
      {98, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconUnknow*>(i) != nullptr; }},
      {99, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconUnknow*>(i) != nullptr; }},
      {100, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconUnknow*>(i) != nullptr; }},
      {0, [](ZWaveMainIcon* i) { return dynamic_cast<ZWaveIconUnknow*>(i) != nullptr; }},
  };
  for (const Case& c : cases) {
    add(70, {1}, c.icon, {{1, 0x25, 0, true}});
    ZWaveMainIcon* made = ZWaveMainIcon::createDeviceIcon(70);
    ASSERT_NE(made, nullptr) << c.icon;
    EXPECT_TRUE(c.is(made)) << c.icon;
    EXPECT_EQ(made->getContentSize(), cocos2d::Size(180, 180));
  }
  EXPECT_EQ(ZWaveMainIcon::createDeviceIcon(404), nullptr);
  EXPECT_EQ(ZWaveMainIcon::createAllDeviceIcons().size(), store->getDeviceList().size());
}

// A node id that does not fit the protocol's byte would match another
// node's reports (0x10002 as byte 2): such a device gets neither a button
// nor a panel, by the one rule both take their node from.
TEST_F(ZWaveIcons, ANodeIdOutsideAByteGetsNeitherButtonNorPanel) {
  // 0 and 255 are both inside the range; 256 is the first refused.
  struct Case {
    int node;
    bool made;
  } cases[] = {{0, true}, {255, true}, {256, false}, {-1, false}, {0x10002, false}};
  for (const Case& c : cases) {
    store->parseDevice(80, deviceObject(80, c.node, {1}, 1, {{1, 0x25, 0, true}}));
    EXPECT_EQ(ZWaveMainIcon::createDeviceIcon(80) != nullptr, c.made) << c.node;
    EXPECT_EQ(ZWaveDeviceModel::createModel(1, 80) != nullptr, c.made) << c.node;
  }
}

TEST_F(ZWaveIcons, SwitchLightAndDimmerFollowReports) {
  auto* sw = show<ZWaveIconSwitch>(ZWaveMainIcon::createDeviceIcon(kSwitch));
  auto* light = show<ZWaveIconLight>(ZWaveMainIcon::createDeviceIcon(kLight));
  auto* dimmer = show<ZWaveIconDimmer>(ZWaveMainIcon::createDeviceIcon(kMultiLight));
  EXPECT_EQ(sw->shownImage(), "main_icon_switch_off.png");
  EXPECT_EQ(light->bulbColour(), cocos2d::Color3B(255, 255, 0));
  EXPECT_EQ(dimmer->level(), 99);  // 255, the last level
  EXPECT_FLOAT_EQ(dimmer->pointerAngle(), 210);
  report(kSwitch, 0x25, 0, true);
  report(kLight, 0x25, 0, false);
  report(kMultiLight, 0x26, 0, 50);
  EXPECT_EQ(sw->shownImage(), "main_icon_switch_on.png");
  EXPECT_EQ(light->bulbColour(), cocos2d::Color3B::WHITE);
  // The angle is proportional to the level, with level 99 at 210 degrees: 50 * 210 / 99 = 106.06.
  EXPECT_NEAR(dimmer->pointerAngle(), 106.06f, 0.01f);
  report(kSwitch, 0x25, 0, false, kHub + 1, kHub + 1);  // another hub
  EXPECT_EQ(sw->shownImage(), "main_icon_switch_on.png");
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE).empty());  // none of these re-reads
}

// Degrees are cut toward zero, not rounded: 21.7 gives 21, and -3.5 gives -3 where rounding down
// would give -4.
TEST_F(ZWaveIcons, ThermostatShowsWholeDegrees) {
  struct Case {
    double t;
    const char* text;
  } cases[] = {{21.7, "21\u00B0"}, {-3.5, "-3\u00B0"}, {0, "0\u00B0"}, {72.0, "72\u00B0"}};
  for (const Case& c : cases) EXPECT_EQ(ZWaveIconThermostat::temperatureText(c.t), c.text) << c.t;
  // The stored temperature may be text, while a report whose value is an object counts as 0.
  auto* t = show<ZWaveIconThermostat>(icon(80, {{1, 0x31, 1, "21.5"}}, 6));
  EXPECT_EQ(t->shownImage(), "21\u00B0");
  report(80, 0x31, 1, 18.2);
  EXPECT_EQ(t->shownImage(), "18\u00B0");
  report(80, 0x31, 1, Json::Value(Json::objectValue));
  EXPECT_EQ(t->shownImage(), "0\u00B0");
}

TEST_F(ZWaveIcons, ContactSensorStartsFromWhatTheNodeHas) {
  int id = 100;
  for (const ContactStart& c : contactStarts()) {
    // Reads are asked for while the button is being made, so the log is emptied first. Each case
    // takes a new id from 101 up, and the button is checked without joining the stage.
    scope.link.sent.clear();
    auto* sensor = dynamic_cast<ZWaveIconContactSensorAll*>(icon(++id, c.entries));
    ASSERT_NE(sensor, nullptr) << c.name;
    EXPECT_EQ(sensor->isOpen(), c.open) << c.name;
    EXPECT_EQ(sensor->shownImage(), c.open ? kOpen : kClosed) << c.name;
    EXPECT_EQ(readClasses(), c.reads) << c.name;
  }
}

TEST_F(ZWaveIcons, ContactSensorReports) {
  auto* sensor = show<ZWaveIconContactSensorAll>(icon(90, {{1, 0x71, 9, 23}}));
  ASSERT_FALSE(sensor->isOpen());
  // The steps run on one sensor and build on each other, so their order matters.
  for (const ReportStep& step : contactReports()) {
    report(90, step.classId, step.index, step.value);
    EXPECT_EQ(sensor->isOpen(), step.open) << step.classId << "/" << step.index << "=" << step.value;
  }
}

TEST_F(ZWaveIcons, MotionSensorStartAndEvents) {
  auto* motion = show<ZWaveIconMotionSensorAll>(
      icon(91, {{1, 0x71, 0, 0}, {1, 0x71, 1, 0}, {1, 0x71, 10, 8}}, 8));
  EXPECT_TRUE(motion->showsMotion());
  // The stored event 8 at index 10 shows motion at once, and the button still asks the hub to read
  // that same index again.
  EXPECT_EQ(readClasses(), std::vector<int>{0x71 * 100 + 10});
  alarm(91, 0, 0);
  alarm(91, 1, 0);
  alarm(91, 10, 0);  // event 0: idle
  EXPECT_FALSE(motion->showsMotion());
  alarm(91, 0, 0);
  alarm(91, 1, 0);
  alarm(91, 10, 254);  // unknown event: ignored, the record stays
  EXPECT_FALSE(motion->showsMotion());
  // Type and level from before the unknown event are still held, so this event alone is enough. It
  // uses them up, which is why both are sent again below.
  alarm(91, 10, 8);
  EXPECT_TRUE(motion->showsMotion());
  alarm(91, 0, 0);
  alarm(91, 1, 0);
  alarm(91, 9, 22);  // notification type 6 belongs to doors
  EXPECT_TRUE(motion->showsMotion());

  auto* binary = show<ZWaveIconMotionSensorAll>(icon(92, {{1, 0x30, 0, false}}, 8));
  EXPECT_FALSE(binary->showsMotion());
  report(92, 0x30, 0, true);
  EXPECT_TRUE(binary->showsMotion());
  // With type and level but no event value, the sensor starts at rest.
  auto* quiet = show<ZWaveIconMotionSensorAll>(icon(93, {{1, 0x71, 0, 0}, {1, 0x71, 1, 0}}, 8));
  EXPECT_EQ(quiet->shownImage(), "main_icon_stop.png");
}

// A lock asks for class 0x62 index 0 when made and again after each event, while the event itself
// changes the picture at once: 2 unlocks, 1 locks. A later report on 0x62 overrides what the event
// showed.
TEST_F(ZWaveIcons, LockFollowsEventsAndReReads) {
  auto* lock = show<ZWaveIconLockAll>(ZWaveMainIcon::createDeviceIcon(kLock));
  EXPECT_TRUE(lock->isLocked());
  EXPECT_EQ(readClasses(), std::vector<int>{0x62 * 100});
  scope.link.sent.clear();
  alarm(kLock, 9, 2);
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(lock->shownImage(), "main_icon_unlock.png");
  alarm(kLock, 9, 1);
  EXPECT_TRUE(lock->isLocked());
  // Both events cause a read although the test has not moved the clock; the limit checked in the
  // next test concerns buttons being made.
  EXPECT_EQ(readClasses(), (std::vector<int>{0x62 * 100, 0x62 * 100}));
  report(kLock, 0x62, 0, false);
  EXPECT_FALSE(lock->isLocked());
}

TEST_F(ZWaveIcons, GridRebuildsDoNotFloodTheHub) {
  for (int i = 0; i < 3; ++i) ZWaveMainIcon::createAllDeviceIcons();
  // Once per lock (the fixture has two), however often the grid is built.
  EXPECT_EQ(readClasses(), (std::vector<int>{0x62 * 100, 0x62 * 100}));
  scope.link.sent.clear();
  // Exactly one interval later is enough for each lock to be read again.
  clockSeconds += ZWaveReport::kReadInterval;
  ZWaveMainIcon::createAllDeviceIcons();
  EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_GET_VALUE).size(), 2u);
}

TEST_F(ZWaveIcons, LinkDownLeavesOneBox) {
  // With the link refusing frames, the reads of both locks fail, yet one box is all the user sees.
  scope.link.accepting = false;
  for (cocos2d::ui::Widget* w : ZWaveMainIcon::createAllDeviceIcons()) stage->addChild(w);
  harness.step();
  EXPECT_EQ(boxes(), 1);
  EXPECT_TRUE(shows("Cannot connect to server"));
}

// An event counts only after type (index 0) and level (index 1), contact taking it at index 9 and
// motion at 10. Type 0x15 with level 1 for contact, and type 7 with level 255 for motion, decide
// without an event. Index 2 in between disturbs nothing.
TEST(ZWaveAlarmRecordTest, EventsNeedTypeAndLevelFirst) {
  using S = ZWaveAlarmRecord::Sensor;
  struct Step {
    int index, value;
    bool redraw, state;
  };
  struct Case {
    S sensor;
    std::vector<Step> steps;
  } cases[] = {
      {S::Contact, {{0, 0, false, false}, {1, 0, false, false}, {9, 22, true, true}}},
      {S::Contact, {{9, 22, false, false}}},
      {S::Contact, {{0, 0, false, false}, {1, 0, false, false}, {10, 22, false, false}}},
      {S::Contact, {{0, 0x15, false, false}, {1, 1, true, true}}},
      {S::Contact, {{0, 0, false, false}, {2, 9, false, false}, {1, 0, false, false}, {9, 23, true, false}}},
      {S::Motion, {{0, 0, false, false}, {1, 0, false, false}, {10, 8, true, true}}},
      {S::Motion, {{0, 0, false, false}, {1, 0, false, false}, {10, 254, false, false}}},
      {S::Motion, {{0, 0, false, false}, {1, 0, false, false}, {9, 8, false, false}}},
      {S::Motion, {{0, 7, false, false}, {1, 255, true, true}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    ZWaveAlarmRecord record;
    for (const Step& s : c.steps) {
      bool state = false;
      EXPECT_EQ(record.apply(c.sensor, static_cast<uint8_t>(s.index), static_cast<uint8_t>(s.value), &state),
                s.redraw)
          << "case " << n << " index " << s.index;
      // state is compared only when apply() returned true. Such a result also drops the held type,
      // so the next event needs its type sent anew.
      if (s.redraw) {
        EXPECT_EQ(state, s.state) << "case " << n;
        EXPECT_FALSE(record.hasType);
      }
    }
    ++n;
  }
}
