/*
 * Builds the control panels of one device from the model numbers stored with it, and does the work
 * the panels share: hearing frames while on screen, decoding values, and asking the hub to read or
 * set one. initIdentity fills node, on which report matching, requests and sendSetValue depend, so
 * it must come before them. A set goes out through sendSetValue, and its reply is taken by
 * handleSetReply in a later event.
 */
#include "zwave/models/ZWaveDeviceModel.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/models/ZWaveModelBasic.h"
#include "zwave/models/ZWaveModelBattery.h"
#include "zwave/models/ZWaveModelContactSensorAll.h"
#include "zwave/models/ZWaveModelMotionSensorAll.h"
#include "zwave/models/ZWaveModelOtherSensor.h"
#include "zwave/models/ZWaveModelGarageDoor.h"
#include "zwave/models/ZWaveModelLight.h"
#include "zwave/models/ZWaveModelLockAll.h"
#include "zwave/models/ZWaveModelMultipleLight.h"
#include "zwave/models/ZWaveModelMultipleSwitch.h"
#include "zwave/models/ZWaveModelSwitch.h"
#include "zwave/models/ZWaveModelThermostat.h"
#include "zwave/store/ZWaveReport.h"
#include "zwave/store/ZWaveText.h"

namespace {

// Shared by all panels and buttons that decode values here and never reset, so only the first
// unreadable value is logged and a device that repeats one can't flood the log.
bool unreadableLogged = false;

void logUnreadable(const Json::Value& value) {
  if (unreadableLogged) return;
  unreadableLogged = true;
  cocos2d::log("ZWave: unreadable device value %s shown as off", jsonToString(value).c_str());
}

}  // namespace

ZWaveDeviceModel* ZWaveDeviceModel::createModel(int modelId, int deviceId) {
  // Checked before the switch, so no panel is made for an id the store doesn't hold. A model
  // number without a panel class gives null as well.
  if (!ZWaveData::getInstance()->hasDevice(deviceId)) return nullptr;
  switch (modelId) {
    case kZWaveModelSwitch:
      return ZWaveModelSwitch::create(deviceId);
    case kZWaveModelMultipleSwitch:
      return ZWaveModelMultipleSwitch::create(deviceId);
    case kZWaveModelLight:
      return ZWaveModelLight::create(deviceId);
    case kZWaveModelMultipleLight:
      return ZWaveModelMultipleLight::create(deviceId);
    case kZWaveModelLock:
      return ZWaveModelLockAll::create(deviceId);
    case kZWaveModelThermostat:
      return ZWaveModelThermostat::create(deviceId);
    case kZWaveModelGarageDoor:
      return ZWaveModelGarageDoor::create(deviceId);
    case kZWaveModelOtherDevice:
      return ZWaveModelBasic::create(deviceId);
    case kZWaveModelContactSensor:
      return ZWaveModelContactSensorAll::create(deviceId);
    case kZWaveModelMotionSensor:
      return ZWaveModelMotionSensorAll::create(deviceId);
    case kZWaveModelOtherSensor:
      return ZWaveModelOtherSensor::create(deviceId);
    case kZWaveModelBattery:
      return ZWaveModelBattery::create(deviceId);
    default:
      return nullptr;
  }
}

std::vector<ZWaveDeviceModel*> ZWaveDeviceModel::createModels(int deviceId) {
  std::vector<ZWaveDeviceModel*> panels;
  // Panels keep the order of the stored models, and models that give null are skipped, so the
  // result may be shorter than the list or empty.
  for (int model : ZWaveData::getInstance()->getDevice(deviceId).models) {
    if (ZWaveDeviceModel* panel = createModel(model, deviceId)) panels.push_back(panel);
  }
  return panels;
}

float ZWaveDeviceModel::panelWidth() { return designSize.width * kWidthShare; }

ZWaveDeviceModel::~ZWaveDeviceModel() {
  // onExit normally removes the panel; this keeps the manager from holding a pointer to one
  // destroyed while registered.
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void ZWaveDeviceModel::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void ZWaveDeviceModel::onExit() {
  // Off screen the panel hears no frames, so a set reply that comes after this is not handled by
  // it.
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  cocos2d::ui::Layout::onExit();
}

bool ZWaveDeviceModel::valueAsBool(const Json::Value& value) {
  bool b = false;
  // Null means that no value is known yet: it gives false and is not logged, unlike a value that
  // can't be read.
  if (value.isNull() || zwjson::readBool(value, &b)) return b;
  logUnreadable(value);
  return false;
}

uint8_t ZWaveDeviceModel::valueAsByte(const Json::Value& value) {
  uint8_t n = 0;
  if (value.isNull() || zwjson::readU8(value, &n)) return n;
  // Tried when readU8 refuses the value, so a JSON true still gives 1 and false gives 0 without a
  // log entry. Text that is no number is logged and gives 0.
  if (value.isBool()) return value.asBool() ? 1 : 0;
  logUnreadable(value);
  return 0;
}

bool ZWaveDeviceModel::initIdentity(int id, ZWaveDevice* device) { return ZWaveReport::storedNode(id, device, &node); }

Json::Value ZWaveDeviceModel::nodeReport(EventCustonServerFrame* frame) const {
  return ZWaveReport::nodeData(frame, node);
}

bool ZWaveDeviceModel::matchesKey(const Json::Value& data, const ZWaveValueKey& key) {
  return ZWaveReport::matchesKey(data, key);
}

bool ZWaveDeviceModel::sendSetValueFor(int device, uint8_t nodeId, const ZWaveValueKey& key, const Json::Value& value,
                                       int target) {
  // The device, node and key name the value to set; target is the address the frame is sent to and
  // is not part of the body.
  Json::Value body;
  body["deviceId"] = device;
  body["nodeId"] = nodeId;
  body["instance"] = key.instance;
  body["classId"] = key.classId;
  body["index"] = key.index;
  body["value"] = value;
  bool sent = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_SET_VALUE, FRAME_CMD_REQ, jsonToString(body),
                                                GatewayFrame::kModeAes, target);
  // The caller gets false as well and must not wait for a reply. True means only that the frame
  // was sent; whether the hub took the value is learnt in handleSetReply.
  if (!sent) PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  return sent;
}

bool ZWaveDeviceModel::sendSetValue(const ZWaveValueKey& key, const Json::Value& value, int target) {
  return sendSetValueFor(node.deviceId, node.nodeId, key, value, target);
}

bool ZWaveDeviceModel::requestValue(const ZWaveValueKey& key) {
  return ZWaveReport::requestValue(node, key);
}

bool ZWaveDeviceModel::handleSetReply(EventCustonServerFrame* frame) {
  // False means that the frame is not a set reply for this panel's hub, so the caller can go on to
  // try it as a report.
  if (!frame || frame->getCmd() != FRAME_CMD_ZWAVE_SET_VALUE || frame->getType() != FRAME_CMD_RES) return false;
  // Replies count from the server or from the hub of this device: with node.addrId 5, a reply from
  // sender 7 is left alone.
  if (frame->getSender() != GatewayFrame::kServerAddrId && frame->getSender() != node.addrId) return false;
  // Hidden before the status is looked at, so a refused set also frees the screen. A refusal shows
  // a message but still returns true, as the frame has been dealt with.
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(stringToJson(frame->getBody())))
    PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
  return true;
}
