/*
 * Matches incoming hub reports to one stored device and asks its hub for fresh values. The Node
 * filled by storedNode is the identity nodeData tests a frame against; the data it returns then
 * goes to the key or class match and the byte readers. The clock and the table of last read times
 * are the state shared between calls, and they serve just the limited re-read.
 */
#include "zwave/store/ZWaveReport.h"

#include <chrono>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveText.h"

namespace {

ZWaveReport::Clock& readClock() {
  static ZWaveReport::Clock c;
  return c;
}

double now() {
  if (readClock()) return readClock()();
  using namespace std::chrono;
  // A steady clock does not jump when the system time is changed, so the read interval keeps its
  // length.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// (device, instance, class, index) -> when it was last asked.
std::map<std::tuple<int, int, int, int>, double>& lastReads() {
  static std::map<std::tuple<int, int, int, int>, double> reads;
  return reads;
}

}  // namespace

bool ZWaveReport::storedNode(int deviceId, ZWaveDevice* device, Node* node) {
  *device = ZWaveData::getInstance()->getDevice(deviceId);
  if (device->id == 0) return false;
  // Cut to a byte, node id 260 would become 4 and match that node's reports. On this path *device
  // is already filled, but *node is untouched.
  if (device->node_id < 0 || device->node_id > 255) {
    cocos2d::log("ZWave: device %d has node id %d; its reports are not followed", device->id, device->node_id);
    return false;
  }
  *node = {device->id, device->addr_id, device->home_id, static_cast<uint8_t>(device->node_id)};
  return true;
}

Json::Value ZWaveReport::nodeData(EventCustonServerFrame* frame, const Node& node) {
  if (!frame || frame->getCmd() != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return Json::Value();
  if (frame->getSender() != GatewayFrame::kServerAddrId && frame->getSender() != node.addrId) return Json::Value();
  Json::Value body = stringToJson(frame->getBody());
  // A frame relayed by the server passes the sender test for any hub, so the body must also name
  // the node's own hub.
  if (zwjson::i32(body, "type") != kZWaveEventValueChanged || zwjson::i32(body, "addrId") != node.addrId)
    return Json::Value();
  const Json::Value& data = jsonfields::member(body, "data");
  uint32_t home = 0;
  int32_t nodeId = 0;
  // The bool-returning reader is used here instead of a default of 0, because a missing home id
  // would otherwise equal a stored home id of 0.
  if (!zwjson::readU32(jsonfields::member(data, "homeId"), &home) || home != node.homeId) return Json::Value();
  if (!zwjson::readI32(jsonfields::member(data, "nodeId"), &nodeId) || nodeId != node.nodeId) return Json::Value();
  return data;
}

bool ZWaveReport::matchesKey(const Json::Value& data, const ZWaveValueKey& key) {
  // No byte equals -1, so a missing or unreadable field cannot match; starting at 0 would match
  // index 0. Reading 32 bits also keeps 256 from passing as 0.
  int32_t instance = -1, classId = -1, index = -1;
  zwjson::readI32(jsonfields::member(data, "instance"), &instance);
  zwjson::readI32(jsonfields::member(data, "classId"), &classId);
  zwjson::readI32(jsonfields::member(data, "index"), &index);
  return instance == key.instance && classId == key.classId && index == key.index;
}

bool ZWaveReport::matchesClass(const Json::Value& data, uint8_t classId) {
  uint8_t c = 0;
  return zwjson::readU8(jsonfields::member(data, "classId"), &c) && c == classId;
}

// A 0 may be a real value or an unreadable one; readByte tells the two apart.
uint8_t ZWaveReport::byteOf(const Json::Value& data, const char* member) {
  uint8_t n = 0;
  zwjson::readU8(jsonfields::member(data, member), &n);
  return n;
}

bool ZWaveReport::readByte(const Json::Value& data, const char* member, uint8_t* out) {
  return zwjson::readU8(jsonfields::member(data, member), out);
}

bool ZWaveReport::requestValue(const Node& node, const ZWaveValueKey& key) {
  Json::Value body;
  body["deviceId"] = node.deviceId;
  body["nodeId"] = node.nodeId;
  body["instance"] = key.instance;
  body["classId"] = key.classId;
  body["index"] = key.index;
  bool sent = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_GET_VALUE, FRAME_CMD_REQ, jsonToString(body),
                                                GatewayFrame::kModeAes, node.addrId);
  if (!sent) PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  return sent;
}

void ZWaveReport::setClock(Clock c) { readClock() = std::move(c); }

bool ZWaveReport::requestValueLimited(const Node& node, const ZWaveValueKey& key) {
  auto id = std::make_tuple(node.deviceId, key.instance, key.classId, key.index);
  double t = now();
  auto it = lastReads().find(id);
  // A skipped read still returns true, as nothing failed. After a send at 100.0 s, a call at 129.9
  // is skipped and one at 130.0 goes out.
  if (it != lastReads().end() && t - it->second < kReadInterval) return true;
  if (!requestValue(node, key)) return false;
  // Noted only after a successful send, so a refused request can be tried again at once.
  lastReads()[id] = t;
  return true;
}

void ZWaveReport::resetReadLimit() { lastReads().clear(); }
