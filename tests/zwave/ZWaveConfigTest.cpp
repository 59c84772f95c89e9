// Configuration parameters from the free Z-Wave configuration data: the
// product found by attribute name, the parameters as the files give them
// (translations, stray children and unusable indices left out), and the
// editor's rows sending only what the device takes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/base/FrameCmd.h"
#include "ui/dialogs/LoadingLayer.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveDeviceSetConfiguration.h"
#include "ui/lists/ItemPopEditBox.h"
#include "zwave/store/ZWaveConfigReader.h"

using namespace zwavetest;

namespace {

std::string resource(const std::string& path) { return cocos2d::FileUtils::getInstance()->getStringFromFile(path); }
std::string table() { return resource(ZWaveConfigReader::kManufacturerTable); }
std::vector<ZWaveConfigValue> valuesOf(const std::string& file) {
  return ZWaveConfigReader::readValues(resource(std::string(ZWaveConfigReader::kConfigRoot) + file));
}
const ZWaveConfigValue* byIndex(const std::vector<ZWaveConfigValue>& values, const std::string& index) {
  for (const ZWaveConfigValue& v : values)
    if (v.index == index) return &v;
  return nullptr;
}

}  // namespace

TEST(ZWaveConfigReader, FindsProductsOfTheRealTable) {
  std::string text = table();
  ASSERT_FALSE(text.empty()) << "the configuration data is not installed";
  struct Case {
    uint32_t manufacturer, type, id;
    const char* file;
  } cases[] = {
      {0x0086, 0x0002, 0x0064, "aeotec/zw100.xml"},       // attributes in the config, id, name, type order
      {0x014a, 0x0001, 0x0001, "ecolink/sensor.xml"},
      {0x0271, 0x0001, 0x1a75, "steinel/l810-led-ihf.xml"},
      {0x0113, 0x4556, 0x5434, "evolve/t-100.xml"},
      {0x0090, 0x0001, 0x0001, "kwikset/910.xml"},        // listed twice: one product
      {0x0086, 0x0002, 0xFFFF, ""},
  };
  for (const Case& c : cases) {
    bool readable = false;
    EXPECT_EQ(ZWaveConfigReader::productFile(text, c.manufacturer, c.type, c.id, &readable), c.file)
        << std::hex << c.manufacturer << "/" << c.type << "/" << c.id;
    EXPECT_TRUE(readable);
  }
  bool readable = true;
  EXPECT_EQ(ZWaveConfigReader::productFile("<not xml", 0x86, 2, 0x64, &readable), "");
  EXPECT_FALSE(readable);
  // The older attribute order, without names.
  const char* positional = R"(<T><Manufacturer id="0086"><Product a="0002" b="0064" c="n" d="aeotec/zw100.xml"/></Manufacturer></T>)";
  EXPECT_EQ(ZWaveConfigReader::productFile(positional, 0x86, 2, 0x64), "aeotec/zw100.xml");
}

TEST(ZWaveConfigReader, ReadsParametersAsTheFilesGiveThem) {
  std::vector<ZWaveConfigValue> zw100 = valuesOf("aeotec/zw100.xml");
  const ZWaveConfigValue* wake = byIndex(zw100, "2");
  ASSERT_NE(wake, nullptr);
  EXPECT_EQ(wake->type, "list");
  ASSERT_EQ(wake->items.size(), 2u);  // the French labels are not the hub's
  EXPECT_EQ(wake->items[0].label, "Disable");
  EXPECT_EQ(wake->items[1].label, "Enable");
  EXPECT_FALSE(wake->help.empty());
  const ZWaveConfigValue* onTime = byIndex(zw100, "3");
  ASSERT_NE(onTime, nullptr);
  EXPECT_EQ(onTime->units, "seconds");
  EXPECT_EQ(onTime->min, "10");
  EXPECT_EQ(onTime->max, "3600");

  // An item before the help: every item kept, no help.
  std::vector<ZWaveConfigValue> dsc10 = valuesOf("aeotec/dsc10.xml");
  const ZWaveConfigValue* itemFirst = byIndex(dsc10, "200");
  ASSERT_NE(itemFirst, nullptr);
  EXPECT_EQ(itemFirst->items.size(), 2u);
  EXPECT_EQ(itemFirst->help, "");

  // Each file below must read and hold what the case is about, or an empty
  // read would pass as "nothing was taken".
  auto fileHolds = [](const char* file, const char* part) {
    return resource(std::string(ZWaveConfigReader::kConfigRoot) + file).find(part) != std::string::npos;
  };
  // Children that are not values are no parameters.
  ASSERT_TRUE(fileHolds("evolve/t-100.xml", "<CommandClass id=\"112\">"));
  ASSERT_TRUE(fileHolds("evolve/t-100.xml", "<Value "));
  EXPECT_TRUE(valuesOf("evolve/t-100.xml").empty());
  // Indices that are no byte are skipped, not cut.
  ASSERT_TRUE(fileHolds("steinel/l810-led-ihf.xml", "index=\"BASIC\""));
  ASSERT_TRUE(fileHolds("ecolink/sensor.xml", "index=\"991\""));
  std::vector<ZWaveConfigValue> steinel = valuesOf("steinel/l810-led-ihf.xml");
  ASSERT_NE(byIndex(steinel, "1"), nullptr);  // the byte indices around it stay
  for (const char* file : {"ecolink/sensor.xml", "steinel/l810-led-ihf.xml"}) {
    for (const ZWaveConfigValue& v : valuesOf(file)) {
      EXPECT_EQ(std::to_string(v.indexNumber), v.index) << file;
    }
  }
  EXPECT_EQ(byIndex(steinel, "BASIC"), nullptr);
  EXPECT_EQ(byIndex(valuesOf("ecolink/sensor.xml"), "991"), nullptr);
  std::vector<ZWaveConfigValue> panic = valuesOf("BeNext/PanicButton.xml");
  const ZWaveConfigValue* button = byIndex(panic, "1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->type, "button");
}

TEST(ZWaveConfigReader, UnsafePathsAndNumbers) {
  struct PathCase {
    const char* path;
    bool safe;
  } paths[] = {{"aeotec/zw100.xml", true}, {"/etc/passwd", false}, {"../secret.xml", false},
               {"a/../../b.xml", false},   {"a\\b.xml", false},    {"", false},
               {"a//b.xml", false},        {"./a.xml", false}};
  for (const PathCase& c : paths) EXPECT_EQ(ZWaveConfigReader::isSafePath(c.path), c.safe) << c.path;

  ZWaveConfigValue byte;
  byte.type = "byte";
  byte.size = "1";
  byte.min = "8";
  byte.max = "255";
  ZWaveConfigValue wide;
  wide.type = "int";
  ZWaveConfigValue decimal;
  decimal.type = "decimal";
  decimal.max = "10.5";
  struct NumberCase {
    const ZWaveConfigValue* value;
    const char* text;
    bool fits;
  } numbers[] = {{&byte, "8", true},        {&byte, "255", true},  {&byte, "7", false},      {&byte, "256", false},
                 {&byte, "12abc", false},   {&byte, "", false},    {&byte, " 9", false},     {&byte, "0x10", false},
                 {&wide, "-2147483648", true}, {&wide, "99999999999999999999", false},
                 {&decimal, "10.5", true},  {&decimal, "10.6", false}, {&decimal, "1e", false}};
  for (const NumberCase& c : numbers)
    EXPECT_EQ(ZWaveConfigReader::numberFits(*c.value, c.text), c.fits) << c.value->type << " " << c.text;
}

namespace {

class ZWaveConfigEditor : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    addConfigurable(kMultisensor, {{1, 112, 2, "Disable", 4}, {1, 112, 8, 20, 1}, {1, 112, 5, "Sensor Report", 4}});
    stage = cocos2d::Node::create();
    harness.runNode(stage);
  }
  ZWaveDeviceSetConfiguration* enter(int id = kMultisensor) {
    stage->removeAllChildren();
    auto* view = ZWaveDeviceSetConfiguration::create(cocos2d::Size(640, 853), id);
    stage->addChild(view);
    harness.step();
    return view;
  }
  static size_t position(ZWaveDeviceSetConfiguration* view, const std::string& index) {
    const auto& values = view->getValues();
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i].index == index) return i;
    return values.size();
  }
  Json::Value lastWrite() const {
    auto sent = scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE);
    return sent.empty() ? Json::Value() : sent.back().json();
  }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

TEST_F(ZWaveConfigEditor, RowsShowTheStoredValuesAndSendWhatTheDeviceTakes) {
  ZWaveDeviceSetConfiguration* view = enter();
  EXPECT_EQ(boxes(), 0);
  size_t wake = position(view, "2"), report = position(view, "5"), threshold = position(view, "8");
  ASSERT_LT(wake, view->getValues().size());
  EXPECT_EQ(view->shownValue(wake), "Disable");
  EXPECT_EQ(view->shownValue(report), "select");  // no item has the stored text
  // Read-only parameters get no row.
  for (cocos2d::Node* row : view->getList()->getItems())
    EXPECT_NE(row->getName(), "value" + std::to_string(position(view, "9")));

  view->pick(wake, "Enable");
  Json::Value w = lastWrite();
  EXPECT_EQ(w["value"].asString(), "Enable");  // the label, as the hub takes it
  EXPECT_EQ(w["classId"].asInt(), 112);
  EXPECT_EQ(w["index"].asInt(), 2);
  EXPECT_EQ(w["instance"].asInt(), 1);
  EXPECT_EQ(w["nodeId"].asInt(), 41);
  EXPECT_EQ(scope.link.sent.back().target, kHub);
  EXPECT_EQ(view->shownValue(wake), "Enable");
  deliver(kHub, FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":1})");
  view->pick(wake, "Enable-fr");  // not an item of the parameter
  EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE).size(), 1u);

  // Numbers outside the parameter's range never reach the device.
  for (const char* bad : {"7", "300", "twenty", "", "9x"}) view->editNumber(threshold, bad);
  EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE).size(), 1u);
  PopListView::removeFromScene();
  view->editNumber(threshold, "30");
  EXPECT_EQ(lastWrite()["value"].asString(), "30");
  deliver(kHub, FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
}

// A bool parameter stored as "false" is off: showing it "On" would offer
// the user the opposite of what the device does.
TEST_F(ZWaveConfigEditor, BoolRowsShowTheStoredStateAndSendZeroOrOne) {
  constexpr int kDimmer = 44;  // a product whose parameters 2, 5 and 6 are bools
  struct Case {
    Json::Value stored;
    const char* shown;
  };
  const Case cases[] = {{"false", "Off"}, {"0", "Off"}, {false, "Off"}, {"true", "On"}, {"1", "On"}, {true, "On"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStyledString());
    Json::Value d = deviceObject(kDimmer, 45, {2}, 2, {{1, 112, 2, c.stored, 1}});
    Json::Value params = stringToJson(d["parameters"].asString());
    params["manufacturerId"] = "0x0431";
    params["productType"] = "0x0202";
    params["productId"] = "0x0002";
    d["parameters"] = jsonToString(params);
    store->parseDevice(kDimmer, d);
    ZWaveDeviceSetConfiguration* view = enter(kDimmer);
    size_t notify = position(view, "2");
    ASSERT_LT(notify, view->getValues().size());
    ASSERT_EQ(view->getValues()[notify].type, "bool");
    EXPECT_EQ(view->shownValue(notify), c.shown);
  }
  ZWaveDeviceSetConfiguration* view = enter(kDimmer);
  size_t notify = position(view, "2");
  view->pick(notify, "Off");
  EXPECT_EQ(lastWrite()["value"], Json::Value("0"));
  deliver(kHub, FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":1})");
  view->pick(notify, "On");
  EXPECT_EQ(lastWrite()["value"], Json::Value("1"));
  EXPECT_EQ(view->shownValue(notify), "On");
}

// A parameter of a type the editor has no rule for (a bitset): its text is
// edited in the lower part like every edit row, "Submit" stands above it
// and sends the text as it is, also when empty.
TEST_F(ZWaveConfigEditor, AnOtherTypeRowHasItsEditRowBelowItsSubmitButton) {
  ZWaveDeviceSetConfiguration* view = enter();
  size_t bitset = position(view, "48");
  ASSERT_LT(bitset, view->getValues().size());
  ASSERT_EQ(view->getValues()[bitset].type, "bitset");
  cocos2d::Node* row = nullptr;
  for (cocos2d::Node* item : view->getList()->getItems())
    if (item->getName() == "value" + std::to_string(bitset)) row = item;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->getContentSize().height, 300);
  auto* edit = dynamic_cast<ItemPopEditBox*>(row->getChildByName("edit"));
  auto* submit = dynamic_cast<cocos2d::ui::Button*>(row->getChildByName("submit"));
  ASSERT_TRUE(edit && submit);
  // Centred in the lower 100 of the row; "Submit" 150 above its bottom,
  // its right edge 60 in from the screen's.
  EXPECT_FLOAT_EQ(edit->getBoundingBox().getMidY(), 50);
  EXPECT_FLOAT_EQ(submit->getPositionY(), 150);
  EXPECT_FLOAT_EQ(submit->getBoundingBox().getMaxX(), 640 - 60);
  EXPECT_GE(submit->getBoundingBox().getMinY(), edit->getBoundingBox().getMaxY());

  edit->setValue("");
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE).empty());  // only Submit sends
  view->getList()->setInnerContainerPosition(cocos2d::Vec2(0, 200 - row->getPositionY()));
  harness.step();
  ASSERT_TRUE(harness.tap(submit));
  Json::Value sent = lastWrite();
  EXPECT_EQ(sent["index"].asInt(), 48);
  EXPECT_EQ(sent["value"], Json::Value(""));
}

TEST_F(ZWaveConfigEditor, AButtonIsReleasedEvenWhenTheTouchIsCancelled) {
  ZWaveDeviceSetConfiguration* view = enter();
  size_t button = position(view, "100");
  ASSERT_LT(button, view->getValues().size());
  cocos2d::Node* row = nullptr;
  for (cocos2d::Node* item : view->getList()->getItems())
    if (item->getName() == "value" + std::to_string(button)) row = item;
  ASSERT_NE(row, nullptr);
  // Scrolled so that the row is on screen, as the user would.
  view->getList()->setInnerContainerPosition(cocos2d::Vec2(0, 100 - row->getPositionY()));
  harness.step();
  cocos2d::Node* press = row->getChildByName("press");
  ASSERT_NE(press, nullptr);
  cocos2d::Vec2 at = testsupport::SceneHarness::centreOf(press);
  harness.touchDown(at);
  harness.touchCancel(at);
  harness.step();
  auto sent = scope.link.of(FRAME_CMD_ZWAVE_SET_VALUE);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].json()["value"].asBool());
  EXPECT_FALSE(sent[1].json()["value"].asBool());
  EXPECT_EQ(harness.findAnywhere("loading"), nullptr);
}

TEST_F(ZWaveConfigEditor, OnlyThisNodesFirstInstanceRebuildsTheForm) {
  ZWaveDeviceSetConfiguration* view = enter();
  size_t wake = position(view, "2");
  auto reportOf = [](int instance, int node) {
    return valueReport(kHub, kHome, node, instance, 112, 2, "Enable");
  };
  deliver(kHub, 0x90, 0, reportOf(2, 41));
  EXPECT_EQ(view->shownValue(wake), "Disable");
  deliver(kHub, 0x90, 0, reportOf(1, 42));
  EXPECT_EQ(view->shownValue(wake), "Disable");
  deliver(kHub, 0x90, 0, reportOf(1, 41));
  EXPECT_EQ(view->shownValue(wake), "Enable");
}

TEST_F(ZWaveConfigEditor, AProductWithoutParametersIsTold) {
  enter(kSwitch);  // no product ids: no product
  EXPECT_TRUE(shows("This configuration cannot be set."));
}
