#include "zwave/screens/ZWaveAddDevice.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"
#include "zwave/screens/ZWaveAddDeviceSetting.h"
#include "zwave/screens/ZWaveControllerSettings.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveText.h"

namespace {

constexpr int kTextWait = 504;
constexpr int kTextPress = 505;
constexpr int kTextFailed = 506;
constexpr int kTextAdding = 507;
constexpr int kTextTimeout = 519;
constexpr const char* kTextBinding = " The device is being bound. ";
constexpr const char* kRecommendTitle = "RECOMMEND";

}  // namespace

ZWaveAddDevice* ZWaveAddDevice::create(const cocos2d::Size& size, int addr, uint32_t home) {
  auto* view = new (std::nothrow) ZWaveAddDevice();
  if (view && view->initWithController(size, addr, home)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

ZWaveAddDevice::ZWaveAddDevice() : ZWaveHubModeScreen(FRAME_CMD_ZWAVE_ADD_NODE, kTimeoutKey) {}

bool ZWaveAddDevice::initWithController(const cocos2d::Size& size, int addr, uint32_t home) {
  return initHubMode(size, addr, home, kViewName, getLangString(zwavetext::kHubTitle));
}

void ZWaveAddDevice::onHubFrame(EventCustonServerFrame* frame) {
  // After the time-out said so, the inclusion is over for this page: a late
  // record must not open the setup that closing the box then replaces.
  if (timedOut) return;
  int cmd = frame->getCmd();
  if (cmd == FRAME_CMD_ZWAVE_DEVICE_LIST && frame->getType() == FRAME_CMD_RES) {
    if (frame->getSender() == GatewayFrame::kServerAddrId) onDeviceRecord(stringToJson(frame->getBody()));
    return;
  }
  if (cmd != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return;
  Json::Value body = stringToJson(frame->getBody());
  // Progress and node-added reports name their hub, which must be this
  // one; the later reports name only the device, which must be the node
  // this hub added.
  int type = zwjson::i32(body, "type");
  bool thisHub = zwjson::i32(body, "addrId") == addrId;
  switch (type) {
    case kZWaveEventControllerProgress:
      if (thisHub) onProgress(jsonfields::member(body, "data"));
      break;
    case kZWaveEventNodeAdded:
      if (thisHub) onNodeAdded(body);
      break;
    case kZWaveEventDeviceChanged:
      onDeviceChanged(body);
      break;
    case kZWaveEventNewDeviceReady:
      onReady(body);
      break;
    default:
      break;
  }
}

void ZWaveAddDevice::onProgress(const Json::Value& data) {
  if (recommendPage || zwjson::i32(data, "command") != kCommandAddNode) return;
  int state = zwjson::i32(data, "commandStata");
  if (state == kStateWaiting) {
    showStep(3);
  } else if (state == kStateFailed) {
    showStep(4);
  } else if (state == kStateDone && step == 3) {
    showStep(5);
  }
}

// The node the hub added, in this controller's network; the record stands
// in the store (once) until its server record replaces it.
void ZWaveAddDevice::onNodeAdded(const Json::Value& body) {
  if (recommendPage) return;
  const Json::Value& data = jsonfields::member(body, "data");
  uint32_t home = 0;
  if (!zwjson::readU32(jsonfields::member(data, "homeId"), &home) || home != homeId) return;
  int32_t id = 0;
  if (zwjson::readI32(jsonfields::member(body, "deviceId"), &id) && id > 0) {
    newDeviceId = id;
    ZWaveDevice record;
    record.id = id;
    record.account_id = zwjson::i32(body, "accountId");
    record.addr_id = addrId;
    record.hub_id = zwjson::i32(body, "hubId");
    record.controller_id = zwjson::i32(body, "controllerId");
    record.home_id = home;
    record.node_id = zwjson::i32(data, "nodeId");
    record.icon = kZWaveModelOtherDevice;
    record.models = {kZWaveModelOtherDevice};
    record.name = "Zwave Device";
    ZWaveData* store = ZWaveData::getInstance();
    store->removeDevice(id);
    store->getDeviceList().push_back(std::move(record));
  }
  if (status) status->setString(kTextBinding);
  spinner = appendSpinner();
  armTimeout(kAddTimeout);
}

void ZWaveAddDevice::onDeviceChanged(const Json::Value& body) {
  if (newDeviceId == 0 || zwjson::i32(body, "deviceId") != newDeviceId) return;
  changeReported = true;
}

void ZWaveAddDevice::onReady(const Json::Value& body) {
  if (newDeviceId == 0 || zwjson::i32(body, "deviceId") != newDeviceId) return;
  readyReported = true;
  const Json::Value& ui = jsonfields::member(body, "ui");
  productCategories = ZWaveCategory::listFrom(jsonfields::member(ui, "product"));
  specificCategories = ZWaveCategory::listFrom(jsonfields::member(ui, "specific"));
  genericCategories = ZWaveCategory::listFrom(jsonfields::member(ui, "generic"));
  Json::Value request(Json::objectValue);
  request["deviceId"] = newDeviceId;
  awaitingRecord = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_DEVICE_LIST, FRAME_CMD_REQ, jsonToString(request),
                                                     GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  if (!awaitingRecord) PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
}

// The server's record of the new device, whether this screen or the store
// (after a device-changed report) asked for it. Records of other devices,
// and the whole-list form, are not about this inclusion.
void ZWaveAddDevice::onDeviceRecord(const Json::Value& body) {
  if (newDeviceId == 0 || recommendPage || !zwjson::flag(body, "deviceInfoList")) return;
  if (zwjson::i32(body, "deviceId") != newDeviceId) return;
  if (awaitingRecord) LoadingLayer::hide();
  awaitingRecord = false;
  if (!jsonfields::isStatusOk(body)) return;
  if (!readyReported && !changeReported) return;
  const Json::Value& list = jsonfields::member(body, "deviceList");
  if (!list.isArray() || list.empty() || !list[0].isObject()) {
    // The server lost the node: the inclusion failed, not a device of class 0.
    showStep(4);
    return;
  }
  Json::Value device = list[0];
  Json::Value parameters = zwjson::embedded(device, "parameters");
  int32_t generic = 0;
  zwjson::readI32(jsonfields::member(parameters, "generic"), &generic);
  deviceClasses = {generic};
  genericCategories = ZWaveCategory::forGenericClass(generic);
  // The interview is over: the store keeps the device from now on.
  if (parameters.isObject()) {
    parameters["isAddingNode"] = false;
    device["parameters"] = jsonToString(parameters);
  }
  ZWaveData::getInstance()->parseDevice(newDeviceId, device);
  chooseCategory();
}

// The hub's product suggestions win over its specific ones, and those over
// the category table of the generic class.
void ZWaveAddDevice::chooseCategory() {
  const std::vector<ZWaveCategory>* lists[] = {&productCategories, &specificCategories, &genericCategories};
  for (const std::vector<ZWaveCategory>* list : lists) {
    if (list->empty()) continue;
    if (list->size() == 1) {
      openSetup(list->front());
    } else {
      showRecommendPage(*list);
    }
    return;
  }
}

void ZWaveAddDevice::showRecommendPage(const std::vector<ZWaveCategory>& list) {
  clearPage(step);
  recommendPage = true;
  offered = list;
  const cocos2d::Size size = getContentSize();
  if (topBar) topBar->removeFromParent();
  topBar = PageFrame::addTitleBar(this, size, kRecommendTitle);
  for (size_t i = 0; i < offered.size(); ++i) {
    UIEditCellButton* row =
        UIEditCellButton::createStyle3(cocos2d::Size(size.width, 100), offered[i].name, "", nullptr, false);
    if (!row) continue;
    row->setName("category" + std::to_string(i));
    row->setClickCallback([this, i](cocos2d::Ref*) { onCategoryPicked(i); });
    listView->pushBackCustomItem(row);
  }
  listView->refreshView();
}

void ZWaveAddDevice::onCategoryPicked(size_t index) {
  if (index < offered.size()) openSetup(offered[index]);
}

// The setup gets the category's icon and models only.
void ZWaveAddDevice::openSetup(const ZWaveCategory& category) {
  cancelTimeout();
  finished = true;
  ZWaveCategory chosen;
  chosen.icon = category.icon;
  chosen.models = category.models;
  ZWaveAddDeviceSetting* setup = ZWaveAddDeviceSetting::create(
      cocos2d::Director::getInstance()->getVisibleSize(), newDeviceId, addrId, homeId, deviceClasses, {chosen});
  if (setup) GlobalMethod::getInstance()->setMainContent(setup, "ZWaveAddDeviceSetting", "ZWaveAddDeviceSetting", true);
}

void ZWaveAddDevice::showStep(int next) {
  clearPage(next);
  std::string line;
  if (step == 2) line = getLangString(kTextWait);
  if (step == 3) line = getLangString(kTextPress);
  if (step == 4) line = getLangString(kTextFailed);
  if (step == 5) line = getLangString(kTextAdding);
  appendStatusRow(line);
  if (step == 2 || step == 3) armTimeout(kWaitTimeout);
  if (step == 5) {
    spinner = appendSpinner();
    armTimeout(kAddTimeout);
  }
}

// A wait that ran out: the hub is told to stop and the user is back at the
// controller menu once the message is closed.
void ZWaveAddDevice::onTimeout() {
  timedOut = true;
  stopSpinner();
  stopHubMode();
  // The box may outlive this screen: it keeps the controller, not the screen.
  int addr = addrId;
  uint32_t home = homeId;
  PopListView::showMessage(getLangString(kTextTimeout), "",
                           [addr, home](cocos2d::Ref*) { ZWaveControllerSettings::open(addr, home); });
}
