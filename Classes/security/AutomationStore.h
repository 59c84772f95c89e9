// What the scene and trigger screens read of the account's Z-Wave devices:
// the devices with their value trees and the model definitions that say
// which values a scene may set and a trigger may watch. The store itself
// lives in a room beside this one; the application shell hands over a
// source at start. Without one there are no devices. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

struct AutomationDevice {
  int id = 0;  // 0: no such device
  std::string name;
  std::vector<int> models;
  Json::Value parameters;  // the value tree ("classes")
};

// A value of a model that a scene may set.
struct AutomationSceneValue {
  int modelId = 0;  // 0: none
  std::string valueName;
  Json::Value scene;  // how the value is offered ("generateValueType", ...)
  uint8_t instance = 0;
  uint8_t classId = 0;
  uint8_t index = 0;
  int valueType = 0;
};

// A value of a model that a trigger may watch.
struct AutomationTriggerValue {
  int modelId = 0;  // 0: none
  std::string valueName;
  Json::Value trigger;  // the value definition ("generateValueType", ...)
};

struct AutomationModel {
  int id = 0;  // 0: no such model
  std::vector<AutomationSceneValue> sceneValues;
  std::vector<AutomationTriggerValue> triggerValues;
};

class AutomationStore {
 public:
  struct Source {
    std::function<std::vector<AutomationDevice>()> devices;  // in store order
    std::function<AutomationModel(int id)> model;
  };
  static void setSource(Source source);

  static std::vector<AutomationDevice> devices();
  static AutomationDevice device(int id);
  static bool hasDevice(int id);
  static AutomationModel model(int id);

  // The entry of a value tree at that address when it carries a "type"
  // (null otherwise), and its "value".
  static Json::Value classEntry(const Json::Value& parameters, uint8_t instance, uint8_t classId, uint8_t index);
  static Json::Value classValue(const Json::Value& parameters, uint8_t instance, uint8_t classId, uint8_t index);
  // A stored device's present value at that address (null when none).
  static Json::Value deviceValue(int deviceId, uint8_t instance, uint8_t classId, uint8_t index);
};
