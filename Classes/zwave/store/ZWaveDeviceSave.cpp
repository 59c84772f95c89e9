/*
 * Carries a device's edited settings to the server and the answer back into the store. The object
 * configFor builds is what send ships, turned into text beside the name, and applyReply unpacks
 * the same members from the reply. Sending changes nothing in the store, so the records keep their
 * old values until a reply is applied.
 */
#include "zwave/store/ZWaveDeviceSave.h"

#include <algorithm>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"

const std::vector<std::string>& ZWaveDeviceSave::sensorTypeNames() {
  static const std::vector<std::string> names = {"Perimeter sensor", "Interior sensor", "Bypass", "Alarm sensor"};
  return names;
}

bool ZWaveDeviceSave::isAlarmSensorClass(int generic) {
  return generic == 0x07 || generic == 0x20 || generic == 0x21 || generic == 0xA1;
}

bool ZWaveDeviceSave::anyAlarmSensor(const std::vector<int>& classes) {
  return std::any_of(classes.begin(), classes.end(), isAlarmSensorClass);
}

Json::Value ZWaveDeviceSave::configFor(const Json::Value& stored, const std::vector<ZWaveCategory>& categories,
                                       int sensorType) {
  Json::Value config = stored.isObject() ? stored : Json::Value(Json::objectValue);
  // With no category or several, the stored icon and models stay. With exactly one, its list
  // replaces the stored one: stored [3] and category models {5} give [5], not [3, 5].
  if (categories.size() == 1) {
    const ZWaveCategory& c = categories.front();
    config["icon"] = c.icon;
    // An absent list with nothing to add stays null, as the server expects.
    Json::Value models = config["models"].isArray() ? Json::Value(Json::arrayValue) : Json::Value();
    for (int id : c.models) models.append(id);
    config["models"] = models;
  }
  config["sensor_type"] = sensorType;
  return config;
}

bool ZWaveDeviceSave::send(int deviceId, const std::string& name, const Json::Value& config) {
  Json::Value body(Json::objectValue);
  body["deviceId"] = deviceId;
  body["name"] = name;
  body["customConfig"] = jsonToString(config);
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_SAVE_DEVICE, FRAME_CMD_REQ, jsonToString(body),
                                           GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

bool ZWaveDeviceSave::applyReply(const Json::Value& body) {
  int32_t deviceId = 0;
  if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &deviceId)) return false;
  Json::Value config = zwjson::embedded(body, "customConfig");
  // An unreadable configuration counts as empty: the icon becomes 0 and the models list empty,
  // while the stored sensor type stays.
  if (!config.isObject()) config = Json::Value(Json::objectValue);
  std::vector<int> models;
  const Json::Value& list = jsonfields::member(config, "models");
  if (list.isArray()) {
    for (const Json::Value& m : list) {
      int32_t id = 0;
      if (zwjson::readI32(m, &id)) models.push_back(id);
    }
  }
  uint8_t sensorType = 0;
  bool hasSensorType = zwjson::readU8(jsonfields::member(config, "sensor_type"), &sensorType);
  // There is no break after a match, so several records with one id all get the new values; with
  // no match the reply still counts as applied.
  for (ZWaveDevice& d : ZWaveData::getInstance()->getDeviceList()) {
    if (d.id != deviceId) continue;
    d.name = zwjson::text(body, "name");
    d.customConfig = config;
    d.icon = zwjson::i32(config, "icon");
    d.models = models;
    if (hasSensorType) d.sensorType = sensorType;
  }
  return true;
}
