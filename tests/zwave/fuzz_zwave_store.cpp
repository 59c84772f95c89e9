// The Z-Wave store's readers on arbitrary bytes: login replies, hub reports,
// list replies and device objects into the store, and the bounded XML
// reader. Whatever the bytes: no crash or throw, no duplicate device id, no
// stored device without values. Input: byte 0 picks the frame, the rest is
// the body.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include <tinyxml2.h>

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveXml.h"

namespace {

// A seeded store so that reports have devices to patch.
const char* kSeed =
    R"({"status":1,"zwaveControllerList":[{"id":5,"addr_id":950,"home_id":3785536452}],)"
    R"("zwaveDeviceList":[{"id":1,"addr_id":950,"home_id":3785536452,"node_id":2,)"
    R"("custom_config":"{\"icon\":1,\"models\":[1]}","parameters":"{\"classes\":{\"1\":{\"37\":{\"0\":{\"type\":0,\"value\":true}}}}}"}]})";

void give(ZWaveData& store, int sender, uint8_t cmd, uint8_t type, const std::string& body) {
  EventCustonServerFrame frame(0xFE, 1, sender, 1000, cmd, type, body);
  store.onServerEvent(&frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 8 == 7) {
    tinyxml2::XMLDocument doc;
    int depth = ZWaveXml::nestingDepth(body);
    if (ZWaveXml::parse(body, &doc) && (depth < 0 || depth > ZWaveXml::kMaxDepth)) __builtin_trap();
    return 0;
  }
  // One store, emptied per input: making one reads the device-class table.
  static ZWaveData* shared = new ZWaveData();
  ZWaveData& store = *shared;
  store.clear();
  give(store, -1, FRAME_CMD_USER_LOGIN, 1, kSeed);
  static const uint8_t kCmds[] = {FRAME_CMD_USER_LOGIN,           FRAME_CMD_ZWAVE_REPORT,
                                  FRAME_CMD_ZWAVE_DEVICE_LIST,    FRAME_CMD_ZWAVE_CONTROLLER_LIST,
                                  FRAME_CMD_ZWAVE_ICON_LIST,      FRAME_CMD_ZWAVE_MODEL_LIST,
                                  FRAME_CMD_ZWAVE_REPORT};
  uint8_t cmd = kCmds[data[0] % 7];
  int sender = data[0] & 0x80 ? 950 : -1;
  give(store, sender, cmd, cmd == FRAME_CMD_ZWAVE_REPORT ? 0 : 1, body);
  std::set<int> seen;
  for (const ZWaveDevice& d : store.getDeviceList()) {
    if (!seen.insert(d.id).second) __builtin_trap();
    if (d.node_id == 1 || d.isAddingNode) __builtin_trap();
    ZWaveData::readClassValue(d.parameters, 1, 37, 0);
  }
  for (const ZWaveModelDef& m : store.getModelDefList()) store.getTriggerValue(m.id);
  return 0;
}
