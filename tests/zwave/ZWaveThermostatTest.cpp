// The thermostat panel: set-point bounds by the device's units, one send
// per run of taps, sends that survive leaving and reports, and the mode lists.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "ui/dialogs/PopListItem.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/models/ZWaveModelThermostat.h"

using namespace zwavetest;

namespace {

Json::Value entry(const Json::Value& value, const char* units) {
  Json::Value e;
  e["type"] = 2;
  e["value"] = value;
  if (units) e["units"] = units;
  return e;
}

class ZWaveThermostat : public ZWaveScreenTest {
 protected:
  // A thermostat whose heating set point is heat, in the given units.
  ZWaveModelThermostat* make(int id, const Json::Value& heat, const char* units, const std::string& mode = "Heat",
                             const Json::Value& temperature = 72.0, const Json::Value& min = Json::Value(),
                             const Json::Value& max = Json::Value()) {
    Json::Value d = deviceObject(id, id + 1, {6}, 6, {});
    Json::Value p = stringToJson(d["parameters"].asString());
    Json::Value& c = p["classes"]["1"];
    c["49"]["1"] = entry(temperature, units);
    if (!heat.isNull()) c["67"]["1"] = entry(heat, units);
    if (!min.isNull()) c["67"]["1"]["min"] = min;
    if (!max.isNull()) c["67"]["1"]["max"] = max;
    c["67"]["2"] = entry(76, units);
    Json::Value m = entry(mode, nullptr);
    m["type"] = 4;
    for (const char* item : {"Off", "Heat", "Cool"}) m["items"].append(item);
    c["64"]["0"] = m;
    Json::Value f = entry("Auto Low", nullptr);
    f["type"] = 4;
    for (const char* item : {"Auto Low", "On Low"}) f["items"].append(item);
    c["68"]["0"] = f;
    d["parameters"] = jsonToString(p);
    store->parseDevice(id, d);
    return ZWaveModelThermostat::create(id);
  }
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    // Running before any panel is made: a frame drains what is not added.
    stage = cocos2d::Node::create();
    harness.runNode(stage);
  }
  ZWaveModelThermostat* shown(ZWaveModelThermostat* panel) {
    stage->removeAllChildren();
    stage->addChild(panel);
    harness.step();
    scope.link.sent.clear();
    return panel;
  }
  std::vector<Json::Value> writes() const {
    std::vector<Json::Value> out;
    for (const RecordedSend& f : scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE)) out.push_back(f.json());
    return out;
  }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

TEST_F(ZWaveThermostat, SetPointBoundsFollowTheUnits) {
  struct Case {
    const char* units;
    Json::Value value;
    int direction;
    int sent;  // -1: nothing
  } cases[] = {
      {"F", 20, +1, 21},  {"F", 20, -1, 20},  // below 35: minus never raises
      {"F", 35, -1, 35},  {"F", 90, +1, 90},  {"F", 70, +1, 71},
      {nullptr, 90, +1, 90}, {nullptr, 36, -1, 35},
      {"C", 20, +1, 21},  {"C", 20, -1, 19},  {"C", 32, +1, 32},  {"C", 2, -1, 2},
      {"C", 35, +1, 35},  // above 32 °C: plus never lowers
      {"F", Json::Value(), +1, -1}, {"C", Json::Value(), -1, -1},  // unknown set point
      {"C", "21.5", +1, 22},  // decimals as text
  };
  int id = 100;
  for (const Case& c : cases) {
    ZWaveModelThermostat* panel = shown(make(++id, c.value, c.units));
    if (c.direction > 0) {
      panel->increaseSetpoint();
    } else {
      panel->decreaseSetpoint();
    }
    EXPECT_EQ(panel->canChangeSetpoint(), !c.value.isNull());
    harness.advance(ZWaveModelThermostat::kSendDelay + 0.1f);
    std::vector<Json::Value> sent = writes();
    if (c.sent < 0) {
      EXPECT_TRUE(sent.empty()) << c.units;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << (c.units ? c.units : "-") << " " << jsonToString(c.value);
    EXPECT_EQ(sent[0]["value"].asInt(), c.sent) << (c.units ? c.units : "-") << " " << jsonToString(c.value);
    EXPECT_EQ(sent[0]["classId"].asInt(), 0x43);
    EXPECT_EQ(sent[0]["index"].asInt(), 1);
  }
  // The entry's own range counts only when it is one and holds the value:
  // Debian's device descriptions give set points min 0 and max 0.
  struct Own {
    Json::Value min, max;
    double value;
    double low, high;
  } owns[] = {
      {10, 12, 11, 10, 12},
      {10, 12, 10, 10, 12},
      {0, 0, 20, 2, 32},      // no range: by the units
      {0, 0, 0, 2, 32},
      {12, 10, 11, 2, 32},    // upside down
      {10, 30, 35, 2, 32},    // the value lies outside
      {"10", "30", 20, 10, 30},
      {Json::Value(), 30, 20, 2, 32},
  };
  for (const Own& o : owns) {
    Json::Value own;
    own["min"] = o.min;
    own["max"] = o.max;
    own["units"] = "C";
    ZWaveModelThermostat::Bounds b = ZWaveModelThermostat::boundsFor(own, false, o.value);
    EXPECT_EQ(b.low, o.low) << jsonToString(own) << o.value;
    EXPECT_EQ(b.high, o.high) << jsonToString(own) << o.value;
  }
  ZWaveModelThermostat::Bounds b = ZWaveModelThermostat::boundsFor(Json::Value(), true, 50);
  EXPECT_EQ(b.high, 112);
}

TEST_F(ZWaveThermostat, ASetPointEntryWithoutARangeStillMovesBothWays) {
  // min 0 and max 0 as the device descriptions give them: plus raises and
  // minus stops at the units' bound instead of running down to 0.
  for (int direction : {+1, -1}) {
    ZWaveModelThermostat* panel = shown(make(direction > 0 ? 160 : 162, 70, "F", "Heat", 72.0, 0, 0));
    for (int i = 0; i < 40; ++i) {
      if (direction > 0) {
        panel->increaseSetpoint();
      } else {
        panel->decreaseSetpoint();
      }
    }
    harness.advance(ZWaveModelThermostat::kSendDelay + 0.1f);
    std::vector<Json::Value> sent = writes();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["value"].asInt(), direction > 0 ? 90 : 35);
  }
}

TEST_F(ZWaveThermostat, ARunOfTapsSendsOnceWithTheFinalValue) {
  ZWaveModelThermostat* panel = shown(make(120, 70, "F"));
  panel->increaseSetpoint();
  harness.advance(1.0f);
  panel->increaseSetpoint();
  harness.advance(1.0f);
  panel->increaseSetpoint();
  EXPECT_EQ(panel->setpointText(), "73\u00B0");
  // A report of the old set point inside the window keeps the user's value.
  report(120, 0x43, 1, 70.0);
  EXPECT_EQ(panel->setpointText(), "73\u00B0");
  harness.advance(2.5f);
  EXPECT_TRUE(writes().empty());
  harness.advance(1.0f);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0]["value"].asInt(), 73);
  EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE)[0].target, kHub);
}

TEST_F(ZWaveThermostat, LeavingSendsWhatIsWaiting) {
  ZWaveModelThermostat* panel = shown(make(121, 70, "F"));
  panel->decreaseSetpoint();
  panel->removeFromParent();
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0]["value"].asInt(), 69);
  harness.advance(ZWaveModelThermostat::kSendDelay + 1);
  EXPECT_EQ(writes().size(), 1u);
}

TEST_F(ZWaveThermostat, TemperatureAndModeReports) {
  ZWaveModelThermostat* panel = make(122, 70, "F", "Heat", 21.7);
  EXPECT_EQ(panel->temperatureText(), "21\u00B0");
  shown(panel);
  // Entering asked the hub for the temperature.
  report(122, 0x31, 1, 21.5);
  EXPECT_EQ(panel->temperatureText(), "22\u00B0");
  report(122, 0x31, 1, "19.2");
  EXPECT_EQ(panel->temperatureText(), "19\u00B0");
  EXPECT_EQ(panel->setpointText(), "70\u00B0");
  report(122, 0x40, 0, "Cool");
  EXPECT_EQ(panel->mode(), "Cool");
  EXPECT_EQ(panel->setpointText(), "76\u00B0");
  panel->increaseSetpoint();
  harness.advance(ZWaveModelThermostat::kSendDelay + 0.1f);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0]["index"].asInt(), 2);
  EXPECT_EQ(writes()[0]["value"].asInt(), 77);
  report(122, 0x40, 0, Json::Value(Json::objectValue));
  EXPECT_EQ(panel->mode(), "Auto");
}

TEST_F(ZWaveThermostat, ModeListOffersTheDevicesModes) {
  ZWaveModelThermostat* panel = shown(make(123, 70, "F", "Heat"));
  EXPECT_EQ(panel->modeChoices(), (std::vector<std::string>{"Off", "Heat", "Cool"}));
  panel->showModeList();
  auto* list = harness.findAs<PopListView>(ZWaveModelThermostat::kModeListName);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getSelectedIndex(), 1);
  // Closed without a pick: nothing.
  list->removeFromParent();
  EXPECT_TRUE(writes().empty());
  panel->showModeList();
  list = harness.findAs<PopListView>(ZWaveModelThermostat::kModeListName);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Cool")));
  harness.advance(0.5f);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0]["value"], "Cool");
  EXPECT_EQ(writes()[0]["classId"].asInt(), 0x40);
  EXPECT_EQ(panel->mode(), "Heat");  // until the hub reports it

  // A mode entry without "type" offers nothing.
  Json::Value d = deviceObject(124, 125, {6}, 6, {{1, 0x43, 1, 70}});
  Json::Value p = stringToJson(d["parameters"].asString());
  p["classes"]["1"]["64"]["0"]["items"].append("Heat");
  d["parameters"] = jsonToString(p);
  store->parseDevice(124, d);
  ZWaveModelThermostat* bare = ZWaveModelThermostat::create(124);
  EXPECT_TRUE(bare->modeChoices().empty());
  EXPECT_EQ(bare->mode(), "Auto");
  EXPECT_EQ(bare->fanMode(), "Auto Low");
}
