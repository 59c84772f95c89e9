// The process-wide Z-Wave store: the account's controllers, devices (with
// their live value trees), model definitions and icons as the server and
// the hubs report them, kept current by its own handler on the event bus.
// It registers before any screen, so screens that read it after a frame see
// that frame applied. It never shows anything: screens that asked for a
// reply report its failure. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/bus/EventCustomDelegate.h"
#include "zwave/store/ZWaveRecords.h"

class ZWaveData : public abm::EventCustomDelegate {
 public:
  // Made, loaded and put on the event bus on first use.
  static ZWaveData* getInstance();
  // The store when start-up made it, else null (nothing is made).
  static ZWaveData* existing();

  // Loads "zwave_device/config/device_classes.xml"; a missing or broken file
  // leaves the table empty and start-up goes on.
  ZWaveData();
  ~ZWaveData() override;

  bool hasDeviceClasses() const { return classCount_ > 0; }
  int getDeviceClassCount() const { return classCount_; }

  // Lookups: copies; the empty record (id 0) when nothing matches.
  ZWaveDevice getDevice(int id) const;
  bool hasDevice(int id) const;
  ZWaveController getController(int id) const;
  ZWaveController getControllerByHome(uint32_t homeId, int addrId) const;
  bool hasControllerAddr(int addrId) const;
  ZWaveIconEntry getIcon(int id) const;
  ZWaveModelDef getModelDef(int id) const;
  ZWaveTriggerValue getTriggerValue(int modelId) const;

  // The "value" of the entry the key addresses, or null when the path is
  // missing, any level is not an object, or the entry has no "type".
  static Json::Value readClassValue(const Json::Value& parameters, uint8_t instance, uint8_t classId, uint8_t index);
  // The whole entry (label, units, min, max, items...), null as above.
  static Json::Value readClassEntry(const Json::Value& parameters, uint8_t instance, uint8_t classId, uint8_t index);
  static Json::Value getDeviceValue(int deviceId, uint8_t instance, uint8_t classId, uint8_t index);

  const std::vector<ZWaveDevice>& getDeviceList() const { return devices_; }
  std::vector<ZWaveDevice>& getDeviceList() { return devices_; }
  const std::vector<ZWaveIconEntry>& getIconList() const { return icons_; }
  const std::vector<ZWaveController>& getControllerList() const { return controllers_; }
  const std::vector<ZWaveModelDef>& getModelDefList() const { return modelDefs_; }

  // Replaces the record of that id by one built from the object, at the
  // same place (a new one goes to the front). A node still being added, the
  // controller's own node (1) or one without values is left out.
  void parseDevice(int id, const Json::Value& device);
  // Removes every record with that id; the position the last one had (0
  // when there was none).
  size_t removeDevice(int id);
  void parseDevices(const Json::Value& list);
  void parseControllers(const Json::Value& list);
  void parseIcons(const Json::Value& list);
  void parseModelDefs(const Json::Value& list);
  void clear();

  // The JSON text of the categories offered for a generic device class.
  static std::string categoriesForGenericClass(int generic);

  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  // One device record from a server object (no store change).
  static bool buildDevice(const Json::Value& device, ZWaveDevice* out);

 private:
  void onLoginReply(const Json::Value& body);
  void onHubReport(int sender, const Json::Value& body);
  void applyValueReport(int sender, const Json::Value& body);
  void onDeviceListReply(const Json::Value& body);
  static bool sendToServer(uint8_t cmd, const std::string& body);

  int classCount_ = 0;
  std::vector<ZWaveIconEntry> icons_;
  std::vector<ZWaveModelDef> modelDefs_;
  std::vector<ZWaveController> controllers_;
  std::vector<ZWaveDevice> devices_;
};
