/*
 * Feeds the Z-Wave store JSON and XML as text or parsed values and checks the records that come
 * out, with no screen or link involved. The tests cover the device class table read from a
 * configuration file, device objects turned into records, the order of the device list, lookups in
 * nested class values, model definitions, and the category table by generic class. Malformed input
 * is mixed with good input throughout: a bad part is dropped or read as zero while the rest is
 * kept. Tests that look up devices must parse them first, and each uses stores of its own, so no
 * records pass between them.
 */
#include "zwave/store/ZWaveData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "support/TempDir.h"
#include "zwave/ZWaveFixture.h"
#include "zwave/store/ZWaveCategory.h"

using namespace zwavetest;

namespace {

Json::Value list(std::initializer_list<Json::Value> items) {
  Json::Value a(Json::arrayValue);
  for (const Json::Value& v : items) a.append(v);
  return a;
}

// Returns the ids in list order, so one comparison checks order, duplicates and removals together.
std::vector<int> ids(const ZWaveData& store) {
  std::vector<int> out;
  for (const ZWaveDevice& d : store.getDeviceList()) out.push_back(d.id);
  return out;
}

// The node id is one above the device id, so device 1 gets node 2. That matters because a device
// on node 1 is taken for the controller and not stored.
Json::Value switchDevice(int id) { return deviceObject(id, id + 1, {1}, 1, {{1, 0x25, 0, true}}); }

}  // namespace

TEST(ZWaveDeviceClasses, MissingOrBrokenTableDoesNotStopStartUp) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() + "/zwave_device/config");
  // The true flag puts the temporary directory in front of the other search paths, so the file
  // written below is found before an installed table.
  cocos2d::FileUtils::getInstance()->addSearchPath(dir.path(), true);
  const std::string file = dir.path() + "/zwave_device/config/device_classes.xml";
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"<a><b", 0},
      {"<DeviceClasses><Basic key=\"0x01\"/><Basic key=\"0x02\"/></DeviceClasses>", 2},
      // Nesting deeper than any configuration file is refused before parsing.
      {"<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
       "</a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a></a>"
       "</a></a></a></a></a></a></a>",
       0},
      // A '>' inside an attribute value is text, not the end of the tag.
      {"<DeviceClasses><Generic label=\"a > b\" key=\"0x10\"/></DeviceClasses>", 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testsupport::writeFile(file, c.text));
    // A new store for each case, so the count belongs to the text just written and not to a table
    // read earlier.
    ZWaveData store;
    EXPECT_EQ(store.getDeviceClassCount(), c.count) << c.text;
  }
  std::filesystem::remove(file);
}

// The definitions come from the system's Z-Wave configuration package.
TEST(ZWaveDeviceClasses, InstalledConfigurationIsFound) {
  // Checked on its own first, so a machine without the configuration files fails here with a clear
  // cause and not on the count below.
  ASSERT_FALSE(cocos2d::FileUtils::getInstance()->fullPathForFilename("zwave_device/config/device_classes.xml").empty());
  ZWaveData store;
  // Only a lower bound, because the exact number depends on the installed package.
  EXPECT_GT(store.getDeviceClassCount(), 8);
  EXPECT_FALSE(
      cocos2d::FileUtils::getInstance()->fullPathForFilename("zwave_device/config/aeotec/zw100.xml").empty());
}

TEST(ZWaveStore, DeviceObjectsStoredOrLeftOut) {
  // Takes the device by value and replaces its whole parameters text, so the object passed in
  // stays as it was.
  auto withParams = [](Json::Value d, const std::string& params) {
    d["parameters"] = params;
    return d;
  };
  Json::Value objectParams = switchDevice(1);
  // The helper delivers parameters as JSON text. Parsing it in place gives the same content as an
  // inline object, and both forms must be stored alike.
  objectParams["parameters"] = stringToJson(objectParams["parameters"].asString());
  Json::Value objectConfig = switchDevice(1);
  objectConfig["custom_config"] = stringToJson(R"({"icon":3,"models":[3],"sensor_type":1})");
  Json::Value bigHome = switchDevice(1);
  // Cast to unsigned because 0xF0000000 is 4026531840, which does not fit a signed 32-bit integer.
  bigHome["home_id"] = static_cast<Json::UInt>(0xF0000000u);
  Json::Value negativeHome = switchDevice(1);
  // As an unsigned 32-bit value -1 is 0xFFFFFFFF, which the table below expects; it must not cause
  // the device to be refused.
  negativeHome["home_id"] = -1;
  Json::Value textHome = switchDevice(1);
  textHome["home_id"] = "0xE1A2B3C4";
  Json::Value badTypes = switchDevice(1);
  // Unusable optional members do not cost the device its place: it is stored, and the icon "x"
  // reads as 0.
  badTypes["custom_config"] = R"({"icon":"x","models":"1,2","sensor_type":-1})";
  badTypes["account_id"] = "forty-two";
  struct Case {
    const char* name;
    Json::Value object;
    bool stored;
    uint32_t home;
    // The home and icon columns are compared only for stored devices, so refused rows just hold
    // zeros.
    int icon;
  } cases[] = {
      {"plain", switchDevice(1), true, kHome, 1},
      {"controller node", [] { auto d = switchDevice(1); d["node_id"] = 1; return d; }(), false, 0, 0},
      {"still adding", withParams(switchDevice(1), R"({"classes":{"1":{}},"isAddingNode":true})"), false, 0, 0},
      {"no values", withParams(switchDevice(1), R"({"classes":{}})"), false, 0, 0},
      {"values as array", withParams(switchDevice(1), R"({"classes":[1,2]})"), false, 0, 0},
      {"parameters not JSON", withParams(switchDevice(1), "{classes"), false, 0, 0},
      {"parameters inline", objectParams, true, kHome, 1},
      {"custom config inline", objectConfig, true, kHome, 3},
      {"home id above 2^31", bigHome, true, 0xF0000000u, 1},
      {"home id -1", negativeHome, true, 0xFFFFFFFFu, 1},
      {"home id as hex text", textHome, true, kHome, 1},
      {"wrong member types", badTypes, true, kHome, 0},
      {"not an object", Json::Value("device"), false, 0, 0},
  };
  for (const Case& c : cases) {
    ZWaveData store;
    store.parseDevice(1, c.object);
    ASSERT_EQ(store.hasDevice(1), c.stored) << c.name;
    if (!c.stored) continue;
    ZWaveDevice d = store.getDevice(1);
    EXPECT_EQ(d.home_id, c.home) << c.name;
    EXPECT_EQ(d.icon, c.icon) << c.name;
  }
}

TEST(ZWaveStore, RecordFieldsFromTheServerObject) {
  Json::Value object = switchDevice(7);
  Json::Value params = stringToJson(object["parameters"].asString());
  params["manufacturerId"] = "0x0086";
  params["productType"] = "0002";
  // Nine hex digits starting with 1 need 33 bits. The result must be 0 and not the cut value
  // 0x23456789, which could name another product.
  params["productId"] = "0x123456789";  // more than 32 bits: unknown
  params["isController"] = true;
  params["deviceTypeName"] = "Binary Switch";
  object["parameters"] = jsonToString(params);
  ZWaveData store;
  store.parseDevice(7, object);
  ZWaveDevice d = store.getDevice(7);
  EXPECT_EQ(d.manufacturerId, 0x86u);
  EXPECT_EQ(d.productType, 2u);
  EXPECT_EQ(d.productId, 0u);
  EXPECT_TRUE(d.isController);
  EXPECT_EQ(d.deviceTypeName, "Binary Switch");
  EXPECT_EQ(d.models, std::vector<int>{1});
  EXPECT_EQ(d.sensorType, 2);
  EXPECT_EQ(d.node_id, 8);
  // An unknown id gives a default record with id 0, so callers can test the id to see whether a
  // device was found.
  EXPECT_EQ(store.getDevice(99).id, 0);
}

TEST(ZWaveStore, ListsKeepPlacesAndNeverHoldDuplicates) {
  ZWaveData store;
  // A whole list goes in front one by one: the store holds it reversed.
  store.parseDevices(list({switchDevice(1), switchDevice(2), switchDevice(3)}));
  EXPECT_EQ(ids(store), (std::vector<int>{3, 2, 1}));
  // A re-parsed device keeps its place; a gone one leaves.
  store.parseDevice(2, switchDevice(2));
  EXPECT_EQ(ids(store), (std::vector<int>{3, 2, 1}));
  // A null object for a known id means the device is gone, so its record is removed.
  store.parseDevice(3, Json::Value());
  EXPECT_EQ(ids(store), (std::vector<int>{2, 1}));
  // A list naming one id twice leaves one record, and a later update of the
  // last device (a position past the shortened list) does not overrun.
  store.parseDevices(list({switchDevice(4), switchDevice(4), switchDevice(5)}));
  // The list adds to what is held and does not replace it, so 2 and 1 stay. 4 goes in front, the
  // second 4 finds its record and keeps the place, then 5 goes in front of it.
  EXPECT_EQ(ids(store), (std::vector<int>{5, 4, 2, 1}));
  store.parseDevice(1, switchDevice(1));
  EXPECT_EQ(ids(store), (std::vector<int>{5, 4, 2, 1}));
  // An object about another id than the one asked is not filed under it.
  store.parseDevice(2, switchDevice(9));
  // Device 2 is dropped because the object does not describe it, and 9 is not added either.
  EXPECT_EQ(ids(store), (std::vector<int>{5, 4, 1}));
}

TEST(ZWaveStore, PlacesBeyondAByteAreKept) {
  ZWaveData store;
  Json::Value devices(Json::arrayValue);
  // Appended from 300 down to 1 because each insertion goes to the front: the stored list then
  // runs from 1 to 300, and device 290 sits at index 289. A position kept in one byte would become
  // 289 - 256 = 33, and the update would land there.
  for (int id = 300; id >= 1; --id) devices.append(switchDevice(id));
  store.parseDevices(devices);
  store.parseDevice(290, switchDevice(290));
  EXPECT_EQ(store.getDeviceList()[289].id, 290);
}

TEST(ZWaveStore, ReadClassValueFollowsThePathOnly) {
  Json::Value p = stringToJson(R"({"classes":{
      "1":{"37":{"0":{"type":0,"value":true},"1":{"value":5}}},
      "2":"text","3":{"37":[1]}}})");
  struct Case {
    int instance, classId, index;
    Json::Value expected;
  } cases[] = {
      {1, 37, 0, true},         // present
      {1, 37, 1, Json::Value()},  // entry without "type"
      {1, 38, 0, Json::Value()},  // no such class
      {2, 37, 0, Json::Value()},  // instance is a text
      {3, 37, 0, Json::Value()},  // class is an array
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZWaveData::readClassValue(p, c.instance, c.classId, c.index), c.expected)
        << c.instance << "/" << c.classId << "/" << c.index;
  }
  // A root that is no object also gives null, with no exception.
  EXPECT_TRUE(ZWaveData::readClassValue(Json::Value("x"), 1, 37, 0).isNull());
  // In jsoncpp the non-const operator[] creates a missing member. The lookup of class 38 above
  // would leave one behind if it used that form.
  EXPECT_FALSE(p["classes"]["1"].isMember("38"));  // nothing created by the lookup
}

TEST(ZWaveStore, ModelDefinitionsAndTheirValues) {
  // The first model carries its parameters as JSON text, the second has a text id and inline
  // parameters, and the last entry is a bare number. The bare number is dropped, which leaves two
  // models.
  Json::Value models = stringToJson(R"([
    {"id":5,"name":"Lock","mutex":"[1,2]","parameters":"[
      {\"valueName\":\"Lock\",\"scene\":{\"instance\":1,\"classId\":98,\"index\":0,\"valueType\":1},
       \"trigger\":{\"instance\":1,\"classId\":98,\"index\":0}},
      {\"valueName\":\"Wrapped\",\"scene\":{\"instance\":1,\"classId\":300,\"index\":0}},
      {\"valueName\":\"Text scene\",\"scene\":\"x\",\"trigger\":{\"classId\":113}},
      {\"valueName\":\"Third\",\"trigger\":{\"classId\":128}}]"},
    {"id":"6","name":"Thermostat","mutex":"not json","parameters":[{"valueName":"Inline","scene":{"instance":1,"classId":67,"index":1}}]},
    7])");
  ZWaveData store;
  store.parseModelDefs(models);
  ASSERT_EQ(store.getModelDefList().size(), 2u);
  ZWaveModelDef lock = store.getModelDef(5);
  EXPECT_EQ(lock.mutex, (std::vector<int>{1, 2}));
  // The entry whose scene is the text "x" gives no scene value either. Cut to a byte, 300 would
  // turn into 44 and point at another class.
  ASSERT_EQ(lock.sceneValues.size(), 1u);  // class 300 does not fit a byte: left out
  EXPECT_EQ(lock.sceneValues[0].classId, 98);
  EXPECT_EQ(lock.sceneValues[0].valueType, 1);
  // A trigger needs less than a full path: the entries with only a class id, 113 and 128, count
  // beside the complete one.
  EXPECT_EQ(lock.triggerValues.size(), 3u);
  // With several triggers in a model, the first one is returned.
  EXPECT_EQ(store.getTriggerValue(5).valueName, "Lock");
  // An unknown model gives a default value with model id 0.
  EXPECT_EQ(store.getTriggerValue(42).modelId, 0);
  ZWaveModelDef thermostat = store.getModelDef(6);
  // A mutex text that cannot be parsed gives an empty list, and the model with its values is still
  // kept.
  EXPECT_TRUE(thermostat.mutex.empty());
  ASSERT_EQ(thermostat.sceneValues.size(), 1u);
  EXPECT_EQ(thermostat.sceneValues[0].index, 1);
}

TEST(ZWaveCategories, TableByGenericClass) {
  // The table as the screens read it: name, icon and models of each entry,
  // in order, from the text the store gives.
  using Entries = std::vector<std::tuple<std::string, int, std::vector<int>>>;
  const Entries sensors = {{"Motion Sensor", 8, {8, 100}}, {"Contact Sensor", 7, {7, 100}}, {"Other Sensor", 98, {98, 100}}};
  const Entries other = {{"Other Device", 99, {99}}};
  // The last case guards against masking: the low byte of 0x121 is 0x21, a sensor class, yet the
  // whole number must fall through to the default entry, as 0 and -1 do.
  struct Case {
    int generic;
    Entries entries;
  } cases[] = {
      {0x07, sensors},
      {0x20, sensors},
      {0x21, sensors},
      {0xA1, sensors},
      {0x08, {{"Thermostat", 6, {6, 100}}}},
      {0x10, {{"On Off Switch", 1, {1}}, {"On Off Light", 3, {3}}}},
      {0x11, {{"Multiple Level Switch", 2, {2}}, {"Multiple Level Light", 4, {4}}}},
      {0x40, {{"Lock", 5, {5, 100}}}},
      {0, other},
      {-1, other},
      {0x12, other},
      {0x121, other},  // only the class byte's own numbers have entries
  };
  for (const Case& c : cases) {
    std::string text = ZWaveData::categoriesForGenericClass(c.generic);
    // Compact text with the members in the order name, icon, models.
    EXPECT_EQ(text.find(", "), std::string::npos) << text;
    EXPECT_EQ(text.find("\": "), std::string::npos) << text;
    // Index 1 is right after the opening bracket, so the name comes first in the first entry.
    // Parsing would lose this order, so it is checked on the text.
    EXPECT_EQ(text.find("{\"name\":"), 1u) << text;
    EXPECT_LT(text.find("\"icon\":"), text.find("\"models\":")) << text;
    Json::Value table = stringToJson(text);
    ASSERT_TRUE(table.isArray()) << c.generic;
    Entries read;
    for (const Json::Value& e : table) {
      // Exactly three members, so a field added to the table shows up here even if the readers
      // ignore it.
      ASSERT_EQ(e.getMemberNames().size(), 3u) << text;
      std::vector<int> models;
      for (const Json::Value& m : e["models"]) models.push_back(m.asInt());
      read.emplace_back(e["name"].asString(), e["icon"].asInt(), models);
    }
    EXPECT_EQ(read, c.entries) << c.generic;
    // And the same entries through the reader the inclusion screen uses.
    std::vector<ZWaveCategory> categories = ZWaveCategory::forGenericClass(c.generic);
    // Sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(categories.size(), c.entries.size()) << c.generic;
    for (size_t i = 0; i < categories.size(); ++i) {
      EXPECT_EQ(categories[i].name, std::get<0>(c.entries[i]));
      EXPECT_EQ(categories[i].icon, std::get<1>(c.entries[i]));
      EXPECT_EQ(categories[i].models, std::get<2>(c.entries[i]));
    }
  }
}
