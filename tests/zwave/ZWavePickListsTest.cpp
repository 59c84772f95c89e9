// The Z-Wave pick lists (a configuration parameter's choices, the
// thermostat's modes and fan modes) live on the scene above their screen:
// the back key closes them before the screen, and a screen that leaves takes
// its list along, so no later tap sets a value on a device the user left.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base/FrameCmd.h"
#include "ui/frame/BaseLayout.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/models/ZWaveModelThermostat.h"
#include "zwave/screens/ZWaveDeviceSetConfiguration.h"

using namespace zwavetest;

namespace {

constexpr int kThermostat = 123;

// A screen holding a panel, as the device view does; back does nothing, so
// a key the lists do not take would show as the screen still there.
class PanelScreen : public BaseLayout {
 public:
  static PanelScreen* create() {
    auto* s = new PanelScreen();
    if (!s->init()) {
      delete s;
      return nullptr;
    }
    s->autorelease();
    s->setContentSize(designSize);
    return s;
  }
  void onBack(cocos2d::Ref*) override { ++backs; }
  int backs = 0;
};

enum class Leave { kEscape, kScreenGoes };

struct ListCase {
  const char* name;
  const char* listName;
  const char* pick;  // a row of the list that differs from the current value
  Leave leave;
};

class ZWavePickLists : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    addConfigurable(kMultisensor, {{1, 112, 2, "Disable", 4}});

    Json::Value t = deviceObject(kThermostat, kThermostat + 1, {6}, 6, {{1, 0x43, 1, 70}, {1, 0x31, 1, 72}});
    Json::Value p = stringToJson(t["parameters"].asString());
    Json::Value mode;
    mode["type"] = 4;
    mode["value"] = "Heat";
    for (const char* item : {"Off", "Heat", "Cool"}) mode["items"].append(item);
    p["classes"]["1"]["64"]["0"] = mode;
    Json::Value fan;
    fan["type"] = 4;
    fan["value"] = "Auto Low";
    for (const char* item : {"Auto Low", "On Low"}) fan["items"].append(item);
    p["classes"]["1"]["68"]["0"] = fan;
    t["parameters"] = jsonToString(p);
    store->parseDevice(kThermostat, t);

    stage = cocos2d::Node::create();
    harness.runNode(stage);
  }
  // The screen the list belongs to, shown, with its list opened.
  cocos2d::Node* openWithList(const std::string& listName) {
    stage->removeAllChildren();
    if (listName == "select") {
      auto* view = ZWaveDeviceSetConfiguration::create(cocos2d::Size(640, 853), kMultisensor);
      stage->addChild(view);
      harness.step();
      cocos2d::Node* row = nullptr;
      for (cocos2d::Node* item : view->getList()->getItems())
        if (item->getName() == "value0") row = item;
      cocos2d::Node* button = row ? row->getChildByName("m_ButtonValue") : nullptr;
      if (!button || !harness.tap(button)) return nullptr;
      harness.step();
      return view;
    }
    PanelScreen* screen = PanelScreen::create();
    ZWaveModelThermostat* panel = ZWaveModelThermostat::create(kThermostat);
    panel->setPosition(cocos2d::Vec2(0, 300));
    screen->addChild(panel);
    stage->addChild(screen);
    harness.step();
    if (listName == ZWaveModelThermostat::kModeListName) {
      panel->showModeList();
    } else {
      panel->showFanModeList();
    }
    harness.step();
    return screen;
  }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

TEST_F(ZWavePickLists, TheBackKeyAndALeavingScreenCloseTheListWithoutAPick) {
  const ListCase cases[] = {
      {"parameter choices, back key", "select", "Enable", Leave::kEscape},
      {"parameter choices, screen leaves", "select", "Enable", Leave::kScreenGoes},
      {"thermostat modes, back key", ZWaveModelThermostat::kModeListName, "Cool", Leave::kEscape},
      {"thermostat modes, panel leaves", ZWaveModelThermostat::kModeListName, "Cool", Leave::kScreenGoes},
      {"fan modes, back key", ZWaveModelThermostat::kFanModeListName, "On Low", Leave::kEscape},
      {"fan modes, panel leaves", ZWaveModelThermostat::kFanModeListName, "On Low", Leave::kScreenGoes},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    cocos2d::Node* screen = openWithList(c.listName);
    ASSERT_NE(screen, nullptr);
    auto* list = harness.findAs<PopListView>(c.listName);
    ASSERT_NE(list, nullptr);
    cocos2d::Node* row = nullptr;
    for (cocos2d::ui::Widget* item : list->getItems())
      if (item->getName() == c.pick) row = item;
    ASSERT_NE(row, nullptr);
    cocos2d::Vec2 rowAt = row->convertToWorldSpace(row->getContentSize() / 2);
    scope.link.sent.clear();

    if (c.leave == Leave::kEscape) {
      harness.pressBack();
    } else {
      stage->removeAllChildren();
    }
    harness.step();
    EXPECT_EQ(harness.findAs<PopListView>(c.listName), nullptr);
    if (c.leave == Leave::kEscape) {
      // The key was spent on the list: the screen is still there.
      EXPECT_TRUE(stage->getChildren().contains(screen));
      if (auto* host = dynamic_cast<PanelScreen*>(screen)) EXPECT_EQ(host->backs, 0);
    }

    // A tap where the row was reaches no list.
    harness.tap(rowAt);
    harness.advance(1.0f);
    EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE).empty());
  }
}
