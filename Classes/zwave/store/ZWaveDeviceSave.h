// Saving a device's name and custom configuration on the server (153) and
// taking the server's answer into the store, shared by the new-device setup
// and the device settings. Stateless; UI thread only (it touches the store).
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "zwave/store/ZWaveCategory.h"

class ZWaveDeviceSave {
 public:
  // ZWaveSensorType: the "sensor_type" of a custom configuration.
  static constexpr int kSensorPerimeter = 0;
  static constexpr int kSensorBypass = 2;
  static const std::vector<std::string>& sensorTypeNames();

  // Generic classes whose devices are alarm sensors (notification, binary,
  // multilevel and alarm sensors).
  static bool isAlarmSensorClass(int generic);
  static bool anyAlarmSensor(const std::vector<int>& classes);

  // The configuration to save: the stored one (every member kept), with
  // the icon and models of the category when exactly one is given, and the
  // sensor type.
  static Json::Value configFor(const Json::Value& stored, const std::vector<ZWaveCategory>& categories,
                               int sensorType);
  // 153 to the server; false when the link refuses it.
  static bool send(int deviceId, const std::string& name, const Json::Value& config);
  // A successful 153 reply into every stored record of its device: name,
  // configuration, icon, models and sensor type, so that the settings
  // screen preselects what was saved. False when the reply names no device.
  static bool applyReply(const Json::Value& body);
};
