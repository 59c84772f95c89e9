// How panels and home-screen buttons recognise a hub's value report about
// their node, and the 151 re-read they send. Reports count only from the
// server or from the node's own hub: the gateway relays frames between any
// two address ids of the account. Stateless but for the re-read limit; UI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include <json/value.h>

#include "zwave/store/ZWaveRecords.h"

class EventCustonServerFrame;

class ZWaveReport {
 public:
  struct Node {
    int deviceId = 0;
    int addrId = 0;
    uint32_t homeId = 0;
    uint8_t nodeId = 0;
  };

  // The stored device and the node its reports come from. False when the
  // device is not stored, or its node id does not fit the protocol's byte
  // (it would match another node's reports).
  static bool storedNode(int deviceId, ZWaveDevice* device, Node* node);
  // The "data" of a value report (0x90 type 2) about the node, else null.
  static Json::Value nodeData(EventCustonServerFrame* frame, const Node& node);
  // The data's class alone matches (alarm reports of any index).
  static bool matchesKey(const Json::Value& data, const ZWaveValueKey& key);
  static bool matchesClass(const Json::Value& data, uint8_t classId);
  // Data "index" and "value" read unsigned (0 when unreadable).
  static uint8_t byteOf(const Json::Value& data, const char* member);
  // The member as a byte (0..255); false when it is none.
  static bool readByte(const Json::Value& data, const char* member, uint8_t* out);

  // 151 for the node's value, to its hub; text 611 when the link refuses.
  static bool requestValue(const Node& node, const ZWaveValueKey& key);

  // Re-reads of one value are sent at most once per kReadInterval: the
  // home screen rebuilds its grid on every list change, and each rebuild
  // would otherwise ask the hub again for every lock and sensor.
  static constexpr double kReadInterval = 30.0;
  using Clock = std::function<double()>;
  // Seconds from any origin; tests drive their own. Empty: the steady clock.
  static void setClock(Clock clock);
  static bool requestValueLimited(const Node& node, const ZWaveValueKey& key);
  static void resetReadLimit();
};
