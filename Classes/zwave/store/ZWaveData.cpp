/*
 * Keeps the account's controllers, devices, icons and model definitions in memory and updates them
 * from gateway frames. A successful login replaces everything and requests the icon and model
 * lists; later replies replace single lists or single devices. Hub reports either write a value
 * straight into a device's JSON tree or make the store ask the server for fresh data. Lookups
 * return copies, with a default object for an unknown id, so callers never hold pointers into the
 * lists. The one instance registers with the event bus on first use and is confined to the UI
 * thread.
 */
#include "zwave/store/ZWaveData.h"

#include <algorithm>
#include <tinyxml2.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveXml.h"

namespace {

ZWaveData* instance = nullptr;  // UI thread only
const char* const kDeviceClassesFile = "zwave_device/config/device_classes.xml";

int countElements(const tinyxml2::XMLElement* parent) {
  int count = 0;
  for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) ++count;
  return count;
}

std::string decimal(uint8_t n) { return std::to_string(static_cast<int>(n)); }

// The entry the key addresses, or null; nothing is created on the way.
const Json::Value& entryAt(const Json::Value& parameters, uint8_t instance, uint8_t classId, uint8_t index) {
  // The tree is nested by instance, class and index, with decimal texts as keys: instance 1, class
  // 37, index 0 is found at classes, "1", "37", "0".
  const Json::Value& classes = jsonfields::member(parameters, "classes");
  const Json::Value& byInstance = jsonfields::member(classes, decimal(instance).c_str());
  const Json::Value& byClass = jsonfields::member(byInstance, decimal(classId).c_str());
  return jsonfields::member(byClass, decimal(index).c_str());
}

std::vector<int> intList(const Json::Value& list) {
  std::vector<int> out;
  if (!list.isArray()) return out;
  for (const Json::Value& element : list) {
    int32_t n = 0;
    // Unreadable elements are dropped, not stored as 0, which would pass for a real id.
    if (zwjson::readI32(element, &n)) out.push_back(n);
  }
  return out;
}

ZWaveController buildController(const Json::Value& v) {
  ZWaveController c;
  c.id = zwjson::i32(v, "id");
  c.account_id = zwjson::i32(v, "account_id");
  c.addr_id = zwjson::i32(v, "addr_id");
  c.home_id = zwjson::u32(v, "home_id");
  c.hub_id = zwjson::i32(v, "hub_id");
  c.hub_name = zwjson::text(v, "hub_name");
  c.name = zwjson::text(v, "name");
  c.parameters = zwjson::embedded(v, "parameters");
  return c;
}

// Elements whose scene address does not fit a byte are left out: a cut
// number would make the action set another value of the device.
bool buildSceneValue(const ZWaveModelDef& model, const Json::Value& element, ZWaveSceneValue* out) {
  const Json::Value& scene = jsonfields::member(element, "scene");
  // An element without a scene object is normal and is passed over silently; only a bad address is
  // logged.
  if (!scene.isObject()) return false;
  ZWaveSceneValue v;
  v.modelId = model.id;
  v.modelName = model.name;
  v.valueName = zwjson::text(element, "valueName");
  v.scene = scene;
  if (!zwjson::readU8(jsonfields::member(scene, "instance"), &v.instance) ||
      !zwjson::readU8(jsonfields::member(scene, "classId"), &v.classId) ||
      !zwjson::readU8(jsonfields::member(scene, "index"), &v.index)) {
    cocos2d::log("ZWaveData: model %d scene value \"%s\" has an address outside 0..255", model.id,
                 v.valueName.c_str());
    return false;
  }
  v.valueType = zwjson::i32(scene, "valueType");
  *out = v;
  return true;
}

ZWaveModelDef buildModelDef(const Json::Value& v) {
  ZWaveModelDef m;
  m.id = zwjson::i32(v, "id");
  m.name = zwjson::text(v, "name");
  m.mutex = intList(zwjson::embedded(v, "mutex"));
  Json::Value values = zwjson::embedded(v, "parameters");
  if (!values.isArray()) return m;
  for (const Json::Value& element : values) {
    ZWaveSceneValue scene;
    // Scene and trigger are independent: an element whose scene was refused can still supply a
    // trigger, and the other way round.
    if (buildSceneValue(m, element, &scene)) m.sceneValues.push_back(scene);
    const Json::Value& trigger = jsonfields::member(element, "trigger");
    if (!trigger.isObject()) continue;
    ZWaveTriggerValue t;
    t.modelId = m.id;
    t.modelName = m.name;
    t.valueName = zwjson::text(element, "valueName");
    t.trigger = trigger;
    m.triggerValues.push_back(t);
  }
  return m;
}

// The level of the value tree under key, made an object when missing; null
// when it exists as something else (the report is then dropped whole).
Json::Value* objectLevel(Json::Value& parent, const std::string& key) {
  // JsonCpp's member functions must not be used on an array or a plain value, so the type is
  // checked before isMember.
  if (!parent.isObject()) return nullptr;
  if (!parent.isMember(key)) return &(parent[key] = Json::Value(Json::objectValue));
  Json::Value& child = parent[key];
  return child.isObject() ? &child : nullptr;
}

}  // namespace

ZWaveData* ZWaveData::getInstance() {
  // Lives until the process ends: the bus keeps a plain pointer to it.
  if (!instance) {
    instance = new ZWaveData();
    abm::EventCustonListenerManager::getInstance()->addListener(instance);
  }
  return instance;
}

// Unlike getInstance, this neither creates the store nor registers it, and returns null until
// someone has done so.
ZWaveData* ZWaveData::existing() { return instance; }

// The file only supplies the class count. When it is missing or unreadable the constructor returns
// early, and the store still works for everything else.
ZWaveData::ZWaveData() {
  std::string text = cocos2d::FileUtils::getInstance()->getStringFromFile(kDeviceClassesFile);
  if (text.empty()) {
    cocos2d::log("ZWaveData: %s not found", kDeviceClassesFile);
    return;
  }
  tinyxml2::XMLDocument doc;
  if (!ZWaveXml::parse(text, &doc)) {
    cocos2d::log("ZWaveData: %s unreadable", kDeviceClassesFile);
    return;
  }
  classCount_ = countElements(doc.RootElement());
}

ZWaveData::~ZWaveData() {
  // Asks first whether the bus holds this object, so that a store that was never added is not
  // removed.
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// The result is a copy: it stays valid when the device is removed later, but it does not follow
// new value reports.
ZWaveDevice ZWaveData::getDevice(int id) const {
  for (const ZWaveDevice& d : devices_)
    if (d.id == id) return d;
  return ZWaveDevice();
}

bool ZWaveData::hasDevice(int id) const {
  return std::any_of(devices_.begin(), devices_.end(), [id](const ZWaveDevice& d) { return d.id == id; });
}

ZWaveController ZWaveData::getController(int id) const {
  for (const ZWaveController& c : controllers_)
    if (c.id == id) return c;
  return ZWaveController();
}

// Both the home id and the address must match; agreeing on one of them is not enough.
ZWaveController ZWaveData::getControllerByHome(uint32_t homeId, int addrId) const {
  for (const ZWaveController& c : controllers_)
    if (c.home_id == homeId && c.addr_id == addrId) return c;
  return ZWaveController();
}

bool ZWaveData::hasControllerAddr(int addrId) const {
  // Zero and negative addresses are refused outright, so a stored controller without a proper
  // address cannot vouch for a sender in onHubReport.
  return addrId > 0 && std::any_of(controllers_.begin(), controllers_.end(),
                                   [addrId](const ZWaveController& c) { return c.addr_id == addrId; });
}

ZWaveIconEntry ZWaveData::getIcon(int id) const {
  for (const ZWaveIconEntry& e : icons_)
    if (e.id == id) return e;
  return ZWaveIconEntry();
}

ZWaveModelDef ZWaveData::getModelDef(int id) const {
  for (const ZWaveModelDef& m : modelDefs_)
    if (m.id == id) return m;
  return ZWaveModelDef();
}

// Takes the model's first trigger in list order; an unknown model and one without triggers both
// give a default value.
ZWaveTriggerValue ZWaveData::getTriggerValue(int modelId) const {
  ZWaveModelDef model = getModelDef(modelId);
  return model.triggerValues.empty() ? ZWaveTriggerValue() : model.triggerValues.front();
}

Json::Value ZWaveData::readClassEntry(const Json::Value& parameters, uint8_t instance, uint8_t classId,
                                      uint8_t index) {
  const Json::Value& entry = entryAt(parameters, instance, classId, index);
  // An entry counts only when it has a "type"; otherwise the result is null, the same as for a
  // missing entry.
  return jsonfields::has(entry, "type") ? entry : Json::Value();
}

Json::Value ZWaveData::readClassValue(const Json::Value& parameters, uint8_t instance, uint8_t classId,
                                      uint8_t index) {
  const Json::Value& entry = entryAt(parameters, instance, classId, index);
  return jsonfields::has(entry, "type") ? jsonfields::member(entry, "value") : Json::Value();
}

// Reads from the stored device in place, because getDevice would copy the whole parameter tree for
// one value. As it goes through getInstance, it creates the store if there is none yet.
Json::Value ZWaveData::getDeviceValue(int deviceId, uint8_t instance, uint8_t classId, uint8_t index) {
  ZWaveData* store = getInstance();
  for (const ZWaveDevice& d : store->devices_)
    if (d.id == deviceId) return readClassValue(d.parameters, instance, classId, index);
  return Json::Value();
}

// Only converts: any JSON object is accepted here, and the rules for what may be stored are in
// parseDevice.
bool ZWaveData::buildDevice(const Json::Value& v, ZWaveDevice* out) {
  if (!v.isObject()) return false;
  ZWaveDevice d;
  d.id = zwjson::i32(v, "id");
  d.account_id = zwjson::i32(v, "account_id");
  d.addr_id = zwjson::i32(v, "addr_id");
  d.hub_id = zwjson::i32(v, "hub_id");
  d.controller_id = zwjson::i32(v, "controller_id");
  d.home_id = zwjson::u32(v, "home_id");
  d.node_id = zwjson::i32(v, "node_id");
  d.customConfig = zwjson::embedded(v, "custom_config");
  d.icon = zwjson::i32(d.customConfig, "icon");
  d.models = intList(jsonfields::member(d.customConfig, "models"));
  uint8_t sensorType = 0;
  // The sensor type is assigned only when it reads as a byte; otherwise the record keeps its
  // default.
  if (zwjson::readU8(jsonfields::member(d.customConfig, "sensor_type"), &sensorType)) d.sensorType = sensorType;
  d.name = zwjson::text(v, "name");
  d.parameters = zwjson::embedded(v, "parameters");
  // The ids arrive as hexadecimal text and are kept as numbers, the form
  // ZWaveConfigReader::productFile compares with its table.
  d.manufacturerId = zwjson::hexText(zwjson::text(d.parameters, "manufacturerId"));
  d.productType = zwjson::hexText(zwjson::text(d.parameters, "productType"));
  d.productId = zwjson::hexText(zwjson::text(d.parameters, "productId"));
  d.isController = zwjson::flag(d.parameters, "isController");
  d.isAddingNode = zwjson::flag(d.parameters, "isAddingNode");
  d.deviceType = zwjson::i32(d.parameters, "deviceType");
  d.role = zwjson::i32(d.parameters, "role");
  d.nodeType = zwjson::i32(d.parameters, "nodeType");
  d.deviceTypeName = zwjson::text(d.parameters, "deviceTypeName");
  d.roleName = zwjson::text(d.parameters, "roleName");
  d.nodeTypeName = zwjson::text(d.parameters, "nodeTypeName");
  *out = std::move(d);
  return true;
}

void ZWaveData::parseDevice(int id, const Json::Value& device) {
  // The old record goes first, whatever the new data holds. A null object, as for a deleted
  // device, therefore ends as a plain removal, and a valid one takes over the old position.
  size_t position = removeDevice(id);
  ZWaveDevice d;
  if (!buildDevice(device, &d)) return;
  const Json::Value& classes = jsonfields::member(d.parameters, "classes");
  bool hasValues = classes.isObject() && !classes.empty();
  // Devices without values, node 1 and nodes still being added are not kept. If such a device was
  // stored before, it is gone by now.
  if (!hasValues || d.node_id == 1 || d.isAddingNode) return;
  if (d.id != id) {
    cocos2d::log("ZWaveData: device object %d given for id %d; not stored", d.id, id);
    return;
  }
  // Needed when an id was stored twice: with matches at positions 1 and 2 of three devices,
  // removeDevice returns 2 but leaves one device, and inserting at 2 would run past the end.
  position = std::min(position, devices_.size());
  devices_.insert(devices_.begin() + static_cast<std::ptrdiff_t>(position), std::move(d));
}

// Removes every device with this id and returns the position of the last one found. 0 means either
// the first place or no match, so parseDevice puts a device it did not know at the front.
size_t ZWaveData::removeDevice(int id) {
  size_t position = 0;
  std::vector<ZWaveDevice> kept;
  kept.reserve(devices_.size());
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].id == id) {
      position = i;
    } else {
      kept.push_back(std::move(devices_[i]));
    }
  }
  devices_ = std::move(kept);
  return position;
}

void ZWaveData::parseDevices(const Json::Value& list) {
  if (!list.isArray()) return;
  // Each unknown device goes to the front, so a list 1, 2, 3 read into an empty store ends up as
  // 3, 2, 1. An id that appears again replaces the earlier entry.
  for (const Json::Value& element : list) parseDevice(zwjson::i32(element, "id"), element);
}

// Appends without looking for duplicates, as parseIcons and parseModelDefs do; the caller has to
// clear the list first when it is to be replaced.
void ZWaveData::parseControllers(const Json::Value& list) {
  if (!list.isArray()) return;
  for (const Json::Value& element : list)
    if (element.isObject()) controllers_.push_back(buildController(element));
}

void ZWaveData::parseIcons(const Json::Value& list) {
  if (!list.isArray()) return;
  for (const Json::Value& element : list) {
    if (!element.isObject()) continue;
    icons_.push_back({zwjson::i32(element, "id"), zwjson::text(element, "name")});
  }
}

void ZWaveData::parseModelDefs(const Json::Value& list) {
  if (!list.isArray()) return;
  for (const Json::Value& element : list)
    if (element.isObject()) modelDefs_.push_back(buildModelDef(element));
}

// classCount_ is left alone: it comes from the bundled file, not from the account.
void ZWaveData::clear() {
  icons_.clear();
  modelDefs_.clear();
  controllers_.clear();
  devices_.clear();
}

// The result is JSON text, which ZWaveCategory::forGenericClass parses. Neighbouring string
// literals join into one array, so the brackets only balance across the pieces. For 0x40 it offers
// one category with icon 5 and models 5 and 100.
std::string ZWaveData::categoriesForGenericClass(int generic) {
  switch (generic) {
    case 0x07:
    case 0x20:
    case 0x21:
    case 0xA1:
      return R"([{"name":"Motion Sensor","icon":8,"models":[8,100]},{"name":"Contact Sensor","icon":7,"models":[7,100]},)"
             R"({"name":"Other Sensor","icon":98,"models":[98,100]}])";
    case 0x08:
      return R"([{"name":"Thermostat","icon":6,"models":[6,100]}])";
    case 0x10:
      return R"([{"name":"On Off Switch","icon":1,"models":[1]},{"name":"On Off Light","icon":3,"models":[3]}])";
    case 0x11:
      return R"([{"name":"Multiple Level Switch","icon":2,"models":[2]},)"
             R"({"name":"Multiple Level Light","icon":4,"models":[4]}])";
    case 0x40:
      return R"([{"name":"Lock","icon":5,"models":[5,100]}])";
    default:
      return R"([{"name":"Other Device","icon":99,"models":[99]}])";
  }
}

void ZWaveData::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// Replies come from the server only; hub reports from the server or from a
// hub of the account: another device's relayed frame must not change the
// store (the gateway relays frames between any two address ids).
void ZWaveData::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  int cmd = frame->getCmd();
  int type = frame->getType();
  int sender = frame->getSender();
  bool fromServer = sender == GatewayFrame::kServerAddrId;
  // Reports are handled before the reply checks because they come as requests and may come from a
  // hub; onHubReport checks the sender itself.
  if (cmd == FRAME_CMD_ZWAVE_REPORT && type == FRAME_CMD_REQ) {
    onHubReport(sender, stringToJson(frame->getBody()));
    return;
  }
  if (type != FRAME_CMD_RES) return;
  bool ours = cmd == FRAME_CMD_SOCIAL_LOGIN || cmd == FRAME_CMD_USER_LOGIN || cmd == FRAME_CMD_USER_RELOGIN ||
              cmd == FRAME_CMD_ZWAVE_DEVICE_LIST || cmd == FRAME_CMD_ZWAVE_CONTROLLER_LIST ||
              cmd == FRAME_CMD_ZWAVE_ICON_LIST || cmd == FRAME_CMD_ZWAVE_MODEL_LIST;
  // Other commands leave before the sender check and the parsing, so they cause neither log lines
  // nor JSON work.
  if (!ours) return;
  if (!fromServer) {
    cocos2d::log("ZWaveData: reply %d from %d ignored (not the server)", cmd, sender);
    return;
  }
  Json::Value body = stringToJson(frame->getBody());
  // Login replies branch off before the common status check, as onLoginReply makes its own.
  if (cmd == FRAME_CMD_SOCIAL_LOGIN || cmd == FRAME_CMD_USER_LOGIN || cmd == FRAME_CMD_USER_RELOGIN) {
    onLoginReply(body);
    return;
  }
  if (!jsonfields::isStatusOk(body)) return;  // the screen that asked reports it
  if (cmd == FRAME_CMD_ZWAVE_DEVICE_LIST) {
    onDeviceListReply(body);
  } else if (cmd == FRAME_CMD_ZWAVE_CONTROLLER_LIST && jsonfields::has(body, "controllerList")) {
    // The old list is dropped only once the reply is known to carry a new one; without that key
    // the stored list stays.
    controllers_.clear();
    parseControllers(body["controllerList"]);
  } else if (cmd == FRAME_CMD_ZWAVE_ICON_LIST && jsonfields::has(body, "icons")) {
    icons_.clear();
    parseIcons(body["icons"]);
  } else if (cmd == FRAME_CMD_ZWAVE_MODEL_LIST && jsonfields::has(body, "models")) {
    modelDefs_.clear();
    parseModelDefs(body["models"]);
  }
}

void ZWaveData::onLoginReply(const Json::Value& body) {
  // A refused login returns before clear, so it leaves the present data untouched.
  if (!jsonfields::isStatusOk(body)) return;
  clear();
  parseControllers(jsonfields::member(body, "zwaveControllerList"));
  parseDevices(jsonfields::member(body, "zwaveDeviceList"));
  // The login reply brings controllers and devices but not these two lists. Until their replies
  // arrive, getIcon and getModelDef return defaults.
  sendToServer(FRAME_CMD_ZWAVE_ICON_LIST, "{}");
  sendToServer(FRAME_CMD_ZWAVE_MODEL_LIST, "{}");
}

void ZWaveData::onHubReport(int sender, const Json::Value& body) {
  // Hubs are recognised by the controller list, so a hub's own reports are ignored until that list
  // has been loaded.
  if (sender != GatewayFrame::kServerAddrId && !hasControllerAddr(sender)) {
    cocos2d::log("ZWaveData: hub report from %d ignored (no hub of the account)", sender);
    return;
  }
  int type = zwjson::i32(body, "type");
  if (type == kZWaveEventValueChanged) {
    applyValueReport(sender, body);
  } else if (type == kZWaveEventDeviceListChanged) {
    // The empty body names no device, unlike the single-device request below.
    sendToServer(FRAME_CMD_ZWAVE_DEVICE_LIST, "{}");
  } else if (type == kZWaveEventDeviceDeleted || type == kZWaveEventDeviceChanged) {
    int32_t deviceId = 0;
    // Deleted and changed devices take the same path: the server is asked for the current state,
    // and parseDevice then replaces or drops the record.
    if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &deviceId)) return;
    Json::Value request(Json::objectValue);
    request["deviceId"] = deviceId;
    // A background refresh: a failed send waits for the next report.
    if (!sendToServer(FRAME_CMD_ZWAVE_DEVICE_LIST, jsonToString(request)))
      cocos2d::log("ZWaveData: refresh of device %d not sent", deviceId);
  }
}

void ZWaveData::applyValueReport(int sender, const Json::Value& body) {
  const Json::Value& data = jsonfields::member(body, "data");
  int32_t addrId = 0;
  uint32_t homeId = 0;
  int32_t nodeId = 0;
  uint8_t instance = 0, classId = 0, index = 0;
  // The whole address must be readable before anything is touched, since a guessed part would
  // overwrite some other value. The hub address is in the body, the rest in its data.
  if (!data.isObject() || !zwjson::readI32(jsonfields::member(body, "addrId"), &addrId) ||
      !zwjson::readU32(jsonfields::member(data, "homeId"), &homeId) ||
      !zwjson::readI32(jsonfields::member(data, "nodeId"), &nodeId) ||
      !zwjson::readU8(jsonfields::member(data, "instance"), &instance) ||
      !zwjson::readU8(jsonfields::member(data, "classId"), &classId) ||
      !zwjson::readU8(jsonfields::member(data, "index"), &index)) {
    cocos2d::log("ZWaveData: value report without a readable address ignored");
    return;
  }
  // A hub speaks for its own devices only: the address it names must be its
  // own (the server may name any hub).
  if (sender != GatewayFrame::kServerAddrId && addrId != sender) {
    cocos2d::log("ZWaveData: value report from %d about hub %d ignored", sender, addrId);
    return;
  }
  for (ZWaveDevice& d : devices_) {
    if (d.addr_id != addrId || d.home_id != homeId || d.node_id != nodeId) continue;
    // A device without parameters gets an empty object here, because objectLevel refuses null.
    if (d.parameters.isNull()) d.parameters = Json::Value(Json::objectValue);
    // For instance 1, class 37, index 0 this steps through classes, "1" and "37", and the report
    // then replaces entry "0" whole. A level made on the way is empty, so the walk can only fail
    // at one that existed before, and a dropped report leaves no new levels behind.
    Json::Value* level = objectLevel(d.parameters, "classes");
    if (level) level = objectLevel(*level, decimal(instance));
    if (level) level = objectLevel(*level, decimal(classId));
    if (!level) {
      cocos2d::log("ZWaveData: device %d value tree is not an object; report dropped", d.id);
      continue;
    }
    (*level)[decimal(index)] = data;
  }
}

void ZWaveData::onDeviceListReply(const Json::Value& body) {
  // The reply's flags tell the two forms apart: the whole account list replaces all devices, while
  // a single-device reply touches only the id it names.
  if (zwjson::flag(body, "accountDeviceList")) {
    devices_.clear();
    parseDevices(jsonfields::member(body, "deviceList"));
    return;
  }
  if (!zwjson::flag(body, "deviceInfoList")) return;
  int32_t deviceId = 0;
  if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &deviceId)) return;
  const Json::Value& list = jsonfields::member(body, "deviceList");
  // An empty list becomes a null value, which makes parseDevice remove the device: this is how a
  // deletion reaches the store after the refresh.
  Json::Value first = list.isArray() && !list.empty() ? list[0] : Json::Value();
  parseDevice(deviceId, first);
}

// Sends an AES-mode request to the server and returns the link's result; the answer comes back
// later through onServerEvent.
bool ZWaveData::sendToServer(uint8_t cmd, const std::string& body) {
  return GatewayLinkPort::get()->sendFrame(cmd, FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                           GatewayFrame::kServerAddrId);
}
