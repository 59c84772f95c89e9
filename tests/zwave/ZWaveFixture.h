// What the Z-Wave tests share: the recording gateway link installed, frames handed to a receiver as the bus would, and a
// device object in the server's shape with its value tree.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "support/FrameSenders.h"
#include "support/RecordingLink.h"

namespace zwavetest {

using testsupport::RecordingLink;
using testsupport::RecordedSend;

// Installs the recording link for the test's lifetime.
struct LinkScope {
  LinkScope() { GatewayLinkPort::install(&link); }
  ~LinkScope() { GatewayLinkPort::install(nullptr); }
  RecordingLink link;
};

constexpr int kHub = 950;
constexpr uint32_t kHome = 0xE1A2B3C4u;
// The configurable multisensor of the configuration screens.
constexpr int kMultisensor = 40;

inline EventCustonServerFrame frame(int sender, uint8_t cmd, uint8_t type, const std::string& body) {
  return EventCustonServerFrame(0xFE, 1, sender, 1000, cmd, type, body);
}

// A device object as the server lists it: texts for custom_config and
// parameters, one value entry per given (instance, class, index, value).
struct Entry {
  int instance, classId, index;
  Json::Value value;
  int type = 0;
};
inline Json::Value deviceObject(int id, int node, std::vector<int> models, int icon,
                                const std::vector<Entry>& entries, const std::string& name = "Device") {
  Json::Value params(Json::objectValue);
  params["classes"] = Json::Value(Json::objectValue);
  for (const Entry& e : entries) {
    Json::Value entry;
    entry["type"] = e.type;
    entry["value"] = e.value;
    entry["label"] = "Label";
    params["classes"][std::to_string(e.instance)][std::to_string(e.classId)][std::to_string(e.index)] = entry;
  }
  params["generic"] = 16;
  params["isAddingNode"] = false;
  Json::Value config(Json::objectValue);
  config["icon"] = icon;
  config["models"] = Json::Value(Json::arrayValue);
  for (int m : models) config["models"].append(m);
  config["sensor_type"] = 2;
  Json::Value d;
  d["id"] = id;
  d["account_id"] = 42;
  d["addr_id"] = kHub;
  d["hub_id"] = 3;
  d["controller_id"] = 5;
  d["home_id"] = static_cast<Json::UInt>(kHome);
  d["node_id"] = node;
  d["name"] = name;
  d["custom_config"] = jsonToString(config);
  d["parameters"] = jsonToString(params);
  return d;
}

inline Json::Value controllerObject(int id, int addrId, Json::Value homeId, const std::string& hubName) {
  Json::Value c;
  c["id"] = id;
  c["account_id"] = 42;
  c["addr_id"] = addrId;
  c["home_id"] = homeId;
  c["hub_id"] = 3;
  c["hub_name"] = hubName;
  c["name"] = "Z-Wave";
  c["parameters"] = "{}";
  return c;
}

// A type-2 hub report for (1, classId, index) of node.
inline std::string valueReport(int addrId, uint32_t home, int node, int instance, int classId, int index,
                               const Json::Value& value) {
  Json::Value r;
  r["type"] = 2;
  r["addrId"] = addrId;
  r["data"]["homeId"] = static_cast<Json::UInt>(home);
  r["data"]["nodeId"] = node;
  r["data"]["instance"] = instance;
  r["data"]["classId"] = classId;
  r["data"]["index"] = index;
  r["data"]["type"] = 0;
  r["data"]["value"] = value;
  return jsonToString(r);
}

}  // namespace zwavetest
