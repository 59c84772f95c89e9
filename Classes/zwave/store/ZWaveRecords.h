// The Z-Wave store's records: plain values copied out of the store, so a
// screen never holds a pointer into a list that a report may rebuild.
// Any thread may hold a copy; the store itself is UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

// One value of a node: parameters["classes"][instance][classId][index].
struct ZWaveValueKey {
  uint8_t instance = 0;
  uint8_t classId = 0;
  uint8_t index = 0;
};

// One watched value of a panel or home-screen button: its key and the last
// value seen.
struct ZWaveValueSlot {
  ZWaveValueKey key;
  uint8_t value = 0;
};

// Command classes the panels and buttons watch.
enum ZWaveClass : uint8_t {
  kZWaveClassBasic = 0x20,
  kZWaveClassSwitchBinary = 0x25,
  kZWaveClassSwitchMultilevel = 0x26,
  kZWaveClassSensorBinary = 0x30,
  kZWaveClassSensorMultilevel = 0x31,
  kZWaveClassThermostatMode = 0x40,
  kZWaveClassThermostatSetpoint = 0x43,
  kZWaveClassThermostatFanMode = 0x44,
  kZWaveClassDoorLock = 0x62,
  kZWaveClassConfiguration = 0x70,
  kZWaveClassAlarm = 0x71,
  kZWaveClassBattery = 0x80,
};

// Model numbers of the device panels and categories.
enum ZWaveModelId : int {
  kZWaveModelSwitch = 1,
  kZWaveModelMultipleSwitch = 2,
  kZWaveModelLight = 3,
  kZWaveModelMultipleLight = 4,
  kZWaveModelLock = 5,
  kZWaveModelThermostat = 6,
  kZWaveModelContactSensor = 7,
  kZWaveModelMotionSensor = 8,
  kZWaveModelGarageDoor = 9,
  kZWaveModelOtherSensor = 98,
  kZWaveModelOtherDevice = 99,
  kZWaveModelBattery = 100,
};

// "type" of a hub report (frame 0x90).
enum ZWaveEventType : int {
  kZWaveEventDeviceListChanged = 1,
  kZWaveEventValueChanged = 2,
  kZWaveEventControllerProgress = 3,
  kZWaveEventNodeAdded = 4,
  kZWaveEventDeviceDeleted = 5,
  kZWaveEventDeviceChanged = 6,
  kZWaveEventNewDeviceReady = 7,
};

struct ZWaveDevice {
  int id = 0;
  int account_id = 0;
  int addr_id = 0;
  int hub_id = 0;
  int controller_id = 0;
  uint32_t home_id = 0;
  int node_id = 0;
  Json::Value customConfig;
  int icon = 0;
  std::vector<int> models;
  uint8_t sensorType = 0;
  std::string name;
  Json::Value parameters;
  uint32_t manufacturerId = 0;
  uint32_t productType = 0;
  uint32_t productId = 0;
  bool isController = false;
  bool isAddingNode = false;
  int deviceType = 0;
  int role = 0;
  int nodeType = 0;
  std::string deviceTypeName;
  std::string roleName;
  std::string nodeTypeName;
};

struct ZWaveController {
  int id = 0;
  int account_id = 0;
  int addr_id = 0;
  uint32_t home_id = 0;
  int hub_id = 0;
  std::string hub_name;
  std::string name;
  Json::Value parameters;
};

struct ZWaveIconEntry {
  int id = 0;
  std::string name;
};

struct ZWaveSceneValue {
  int modelId = 0;
  std::string modelName;
  std::string valueName;
  Json::Value scene;
  uint8_t instance = 0;
  uint8_t classId = 0;
  uint8_t index = 0;
  int valueType = 0;
};

struct ZWaveTriggerValue {
  int modelId = 0;
  std::string modelName;
  std::string valueName;
  Json::Value trigger;
};

struct ZWaveModelDef {
  int id = 0;
  std::string name;
  std::vector<int> mutex;
  std::vector<ZWaveSceneValue> sceneValues;
  std::vector<ZWaveTriggerValue> triggerValues;
};
