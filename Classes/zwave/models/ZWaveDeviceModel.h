// The base of the device screen's control panels: the device's identity,
// the value requests to its hub (152 set, 151 re-read), the rule that
// matches hub reports to a panel's values, and the factory from model id to
// panel. A panel listens to the event bus only while it is on the running
// scene. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveReport.h"

class ZWaveDeviceModel : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  static constexpr float kWidthShare = 0.9f;
  // Panels address the server (it passes the write to the device's hub).
  static constexpr int kServerTarget = -1;

  // The panel of that model for a stored device; null for a device not
  // stored or a model without a panel.
  static ZWaveDeviceModel* createModel(int modelId, int deviceId);
  // One panel per model of the stored device, in its order.
  static std::vector<ZWaveDeviceModel*> createModels(int deviceId);
  // W x 0.9 (W: the window's design width).
  static float panelWidth();

  void onEnter() override;
  void onExit() override;

  int getDeviceId() const { return node.deviceId; }
  int getAddrId() const { return node.addrId; }
  uint32_t getHomeId() const { return node.homeId; }
  uint8_t getNodeId() const { return node.nodeId; }

  // A value as a panel takes it. A value the hub sends in a form the panel
  // cannot read (text where a number is wanted, out-of-range numbers,
  // objects) reads as off/0, and is logged once per process.
  static bool valueAsBool(const Json::Value& value);
  static uint8_t valueAsByte(const Json::Value& value);
  // 152 for a value of that device's node; text 611 when the link refuses.
  // Static, for senders that may outlive the panel (a pick list).
  static bool sendSetValueFor(int deviceId, uint8_t nodeId, const ZWaveValueKey& key, const Json::Value& value,
                              int target);

 protected:
  ~ZWaveDeviceModel() override;

  // Copies the identity of the stored device; false when it is not stored.
  bool initIdentity(int deviceId, ZWaveDevice* device);
  // The "data" of a value report from this panel's hub about its node, or
  // null for every other frame.
  Json::Value nodeReport(EventCustonServerFrame* frame) const;
  static bool matchesKey(const Json::Value& data, const ZWaveValueKey& key);
  // 152 and 151 for a value of this node; text 611 when the link refuses.
  bool sendSetValue(const ZWaveValueKey& key, const Json::Value& value, int target);
  bool requestValue(const ZWaveValueKey& key);
  // The reply to 152 from the server or this panel's hub: overlay hidden,
  // text 431 when it failed. True when the frame was that reply.
  bool handleSetReply(EventCustonServerFrame* frame);

  ZWaveReport::Node node;
};
