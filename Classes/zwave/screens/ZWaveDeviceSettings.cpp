/*
 * Shows and edits the settings of one device: the rows are built from the store, and the Done
 * button gathers them into a save that the save-wait member carries to its reply. Removing a dead
 * node is a second path, in steps: the hub checks the node, its progress report gives the verdict,
 * the user confirms, and the hub removes it. The check and the removal each have a flag and a
 * clock, which are started and ended together. The screen hears frames only while it is entered,
 * and the report of the device's deletion closes it.
 */
#include "zwave/screens/ZWaveDeviceSettings.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"
#include "zwave/screens/ZWaveDeviceSetConfiguration.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveDeviceSave.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveText.h"

namespace {

// The clocks of the check's and the removal's waits (AwaitedReply::cover).
constexpr const char* kCheckWaitKey = "ZWaveDeviceSettings::check";
constexpr const char* kRemovalWaitKey = "ZWaveDeviceSettings::removal";
constexpr int kTextIcon = 422;
constexpr int kTextRemoveIfFailed = 426;
constexpr int kTextNodeWorks = 522;
constexpr int kTextOperationDone = 433;  // "Operation is successful!"
constexpr int kTextSettingsTitle = 588;
constexpr float kSettingsRowHeight = 100;

}  // namespace

ZWaveDeviceSettings* ZWaveDeviceSettings::create(const cocos2d::Size& size, int id) {
  auto* view = new (std::nothrow) ZWaveDeviceSettings();
  if (view && view->initWithDevice(size, id)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

// Covers a screen destroyed while still registered; onExit normally takes it off the listeners.
ZWaveDeviceSettings::~ZWaveDeviceSettings() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveDeviceSettings::initWithDevice(const cocos2d::Size& size, int id) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  deviceId = id;
  // The save needs its device before Done can be pressed. The view name is the one the device's
  // screen is opened under after a confirmed save.
  saving.setDevice(id, ZWaveDeviceView::kSettingsViewName);
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, getLangString(kTextSettingsTitle));
  PageFrame::addBackButton(topBar, [this] { openDeviceScreen(); });
  PageFrame::addDoneButton(topBar, getLangString(kTextDone), [this] { save(); });
  listView = PageFrame::addList(this, size);
  // Comes last because it empties and fills the list created just above.
  buildRows();
  return true;
}

void ZWaveDeviceSettings::buildRows() {
  listView->removeAllItems();
  float w = getContentSize().width;
  ZWaveData* store = ZWaveData::getInstance();
  ZWaveDevice device = store->getDevice(deviceId);
  // Kept in a member so that incoming frames can be matched to the hub without asking the store
  // for the device each time.
  addrId = device.addr_id;
  nameRow = ItemPopEditBox::createWithText(getLangString(zwavetext::kName), device.name, "");
  nameRow->setName("name");
  listView->pushBackCustomItem(nameRow);
  ZWaveController hub = store->getController(device.controller_id);
  UIEditCellButton* hubRow = UIEditCellButton::createStyle3(
      cocos2d::Size(w, kSettingsRowHeight), getLangString(zwavetext::kHub), hub.hub_name, nullptr, false);
  hubRow->setName("hub");
  // The hub is shown for information only; a save does not carry it.
  hubRow->setEditable(false);
  listView->pushBackCustomItem(hubRow);
  addIconRow(device);
  addConfigurationRow();
  int32_t generic = 0;
  zwjson::readI32(jsonfields::member(device.parameters, "generic"), &generic);
  alarmSensor = ZWaveDeviceSave::isAlarmSensorClass(generic);
  // Made for every device, so that alarmTypeRow is set whatever the class is.
  alarmTypeRow = ItemSelectListStd::createWithOptions("Alarm Type", nullptr, ZWaveDeviceSave::sensorTypeNames(),
                                                      device.sensorType, true);
  alarmTypeRow->setName("alarmType");
  alarmTypeRow->setSelectedIndex(device.sensorType);
  if (alarmSensor) {
    listView->pushBackCustomItem(alarmTypeRow);
  } else {
    // A device that is no alarm sensor keeps the row as a hidden child of the screen: the parent
    // holds it alive, and it takes no place in the list.
    addChild(alarmTypeRow);
    alarmTypeRow->setVisible(false);
  }
  UIEditCellButton* removeRow = UIEditCellButton::createStyle3(
      cocos2d::Size(w, kSettingsRowHeight), getLangString(kTextRemoveIfFailed), "", nullptr, false);
  removeRow->setName("removeIfFailed");
  removeRow->setClickCallback([this](cocos2d::Ref*) { checkFailedNode(); });
  listView->pushBackCustomItem(removeRow);
  listView->refreshView();
}

// The parent tells the two cases apart: the hidden row hangs directly on the screen, the shown one
// inside the list.
bool ZWaveDeviceSettings::alarmTypeShown() const { return alarmTypeRow && alarmTypeRow->getParent() != this; }

// The categories of the device's generic class; a device whose icon is none
// of them keeps it offered as "Other Device".
void ZWaveDeviceSettings::addIconRow(const ZWaveDevice& device) {
  int32_t generic = 0;
  zwjson::readI32(jsonfields::member(device.parameters, "generic"), &generic);
  categories = ZWaveCategory::forGenericClass(generic);
  // -1 stands for no match. If two categories had the same icon, the later one would be chosen.
  int start = -1;
  for (size_t i = 0; i < categories.size(); ++i)
    if (categories[i].icon == device.icon) start = static_cast<int>(i);
  // With three categories and an icon that none of them has, the extra one lands at index 3 and
  // start becomes 3. An empty table gets no extra entry, so start stays -1 and is raised to 0
  // below.
  if (start < 0 && !categories.empty()) {
    ZWaveCategory other;
    other.icon = kZWaveModelOtherDevice;
    other.name = "Other Device";
    other.models = {kZWaveModelOtherDevice};
    categories.push_back(other);
    start = static_cast<int>(categories.size()) - 1;
  }
  std::vector<std::string> names;
  // The names keep the order of the categories, so the row's selected index is also the index into
  // them; save relies on this.
  for (const ZWaveCategory& c : categories) names.push_back(c.name);
  iconRow = ItemSelectListStd::createWithOptions(getLangString(kTextIcon), nullptr, names, std::max(start, 0), true);
  iconRow->setName("icon");
  iconRow->setSelectedIndex(std::max(start, 0));
  listView->pushBackCustomItem(iconRow);
}

void ZWaveDeviceSettings::addConfigurationRow() {
  float w = getContentSize().width;
  auto* row = cocos2d::ui::Layout::create();
  row->setName("m_Configuration");
  row->setContentSize(cocos2d::Size(w, kSettingsRowHeight));
  auto* title = cocos2d::ui::Text::create(getLangString(zwavetext::kConfiguration), uiFontName, 32);
  title->setColor(whiteColor3);
  title->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  title->setPosition(cocos2d::Vec2(30, 50));
  row->addChild(title);
  auto* arrow = cocos2d::ui::ImageView::create("video-setting-arrow-icon.png");
  arrow->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  arrow->setPosition(cocos2d::Vec2(w - 30, 50));
  row->addChild(arrow);
  auto* set = cocos2d::ui::Text::create("set", uiFontName, 32);
  set->setColor(textGrey);
  set->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  set->setPosition(cocos2d::Vec2(w - 75, 50));
  row->addChild(set);
  // An invisible button as large as the row, added over the texts, makes the whole row open the
  // editor.
  auto* button = cocos2d::ui::Button::create();
  button->setName("open");
  button->setScale9Enabled(true);
  button->setContentSize(cocos2d::Size(w, kSettingsRowHeight));
  button->setPosition(cocos2d::Vec2(w / 2, 50));
  button->setZoomScale(0);
  button->addClickEventListener([this](cocos2d::Ref*) { openConfigurationEditor(); });
  row->addChild(button);
  row->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), whiteColor3, 100, 30));
  listView->pushBackCustomItem(row);
}

// Registered from here to onExit, so frames reach the screen only while it is on stage.
void ZWaveDeviceSettings::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void ZWaveDeviceSettings::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveDeviceSettings::openDeviceScreen() { ZWaveDeviceView::open(deviceId, ZWaveDeviceView::kSettingsViewName); }

void ZWaveDeviceSettings::openConfigurationEditor() {
  auto* editor = ZWaveDeviceSetConfiguration::create(cocos2d::Director::getInstance()->getVisibleSize(), deviceId);
  if (editor)
    GlobalMethod::getInstance()->setMainContent(editor, "ZWaveDeviceSetConfiguration", "ZWaveDeviceSetConfiguration",
                                                true);
}

// Collects the rows into one save. The stored custom configuration is the base that the chosen
// category and sensor type are worked into, and the save-wait member checks the name, sends and
// shows the overlay.
void ZWaveDeviceSettings::save() {
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  // No category (never from the table, but guarded): icon and models stay.
  std::vector<ZWaveCategory> chosen;
  // The selection is checked against the categories, as an empty list still has a row; the vector
  // then holds one category or none.
  int index = iconRow->getSelectedIndex();
  if (index >= 0 && static_cast<size_t>(index) < categories.size()) chosen.push_back(categories[index]);
  // For other devices the hidden row's selection is not used; the bypass value goes out instead.
  int sensorType = alarmSensor ? alarmTypeRow->getSelectedIndex() : ZWaveDeviceSave::kSensorBypass;
  saving.start(nameRow->getText(), ZWaveDeviceSave::configFor(device.customConfig, chosen, sensorType));
}

// Both hub commands need just the node id. The result says whether the link took the frame, not
// whether the hub carried it out.
bool ZWaveDeviceSettings::sendToHub(uint8_t cmd) {
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  Json::Value body(Json::objectValue);
  body["nodeId"] = device.node_id;
  return GatewayLinkPort::get()->sendFrame(cmd, FRAME_CMD_REQ, jsonToString(body), GatewayFrame::kModeAes,
                                           device.addr_id);
}

void ZWaveDeviceSettings::checkFailedNode() {
  // One request at a time: a second tap while a check or a removal is out does nothing.
  if (awaitingCheck || awaitingRemoval) return;
  // The flag takes the result of the send, so a refused frame leaves no wait behind and the row
  // can be tapped again.
  awaitingCheck = sendToHub(FRAME_CMD_ZWAVE_CHECK_FAILED);
  if (awaitingCheck) {
    // The callback clears the flag when the wait runs out, which lets the user ask again if no
    // answer came.
    AwaitedReply::cover(this, kCheckWaitKey, kOverlaySeconds, [this] { awaitingCheck = false; });
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
}

// Removing a node cannot be undone and the hub's verdict names no node:
// the user decides, inside this screen (the dialog goes with it).
void ZWaveDeviceSettings::confirmRemoval() {
  PopListView::showConfirm(kFailedConfirm, "", this, [this](cocos2d::Ref*, PopListView::ButtonType) { removeFailedNode(); }, nullptr);
}

// Reached from the confirm box, after the check's wait has ended. Success is not reported by a
// reply here but by the deletion report, which onDeleted handles.
void ZWaveDeviceSettings::removeFailedNode() {
  awaitingRemoval = sendToHub(FRAME_CMD_ZWAVE_REMOVE_FAILED);
  if (awaitingRemoval) {
    AwaitedReply::cover(this, kRemovalWaitKey, kOverlaySeconds, [this] { awaitingRemoval = false; });
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
}

// The common end of a wait that needs a message: flags and clocks first, then the overlay, then
// the box.
void ZWaveDeviceSettings::endWait(int textId) {
  stopWaits();
  LoadingLayer::hide();
  PopListView::showMessage(getLangString(textId), "", nullptr);
}

// The check and the removal, whichever was out, are over: their buttons
// work again.
void ZWaveDeviceSettings::stopWaits() {
  awaitingCheck = false;
  awaitingRemoval = false;
  // Both clocks end along with both flags, so the caller need not know which of the two was
  // running.
  AwaitedReply::endCover(this, kCheckWaitKey);
  AwaitedReply::endCover(this, kRemovalWaitKey);
}

void ZWaveDeviceSettings::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// The save's reply comes from the server; the hub's replies and reports
// from the server or the device's hub.
void ZWaveDeviceSettings::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  int sender = frame->getSender();
  bool fromServer = sender == GatewayFrame::kServerAddrId;
  // The server and the device's own hub are heard; a frame from another hub could carry the same
  // node or command.
  if (!fromServer && sender != addrId) return;
  int cmd = frame->getCmd();
  if (cmd == FRAME_CMD_NET_ERROR) {
    // The link failed: nothing more comes for what was asked.
    if (fromServer && (awaitingCheck || awaitingRemoval)) endWait(zwavetext::kCannotConnect);
    return;
  }
  Json::Value body = stringToJson(frame->getBody());
  if (frame->getType() == FRAME_CMD_RES) {
    // A good reply to the check or the removal only says that the hub took the command, so it
    // leaves the wait running until a report brings the outcome. A bad one ends the wait, as no
    // outcome will follow.
    bool ok = jsonfields::isStatusOk(body);
    if (cmd == FRAME_CMD_ZWAVE_SAVE_DEVICE && fromServer) {
      // Accepted from the server alone. The member itself drops a reply that names another device
      // or comes when no save is out.
      saving.onReply(body);
    } else if (cmd == FRAME_CMD_ZWAVE_CHECK_FAILED && awaitingCheck && !ok) {
      endWait(zwavetext::kCannotConnect);
    } else if (cmd == FRAME_CMD_ZWAVE_REMOVE_FAILED && awaitingRemoval && !ok) {
      endWait(zwavetext::kCannotConnect);
    } else if (cmd == FRAME_CMD_ZWAVE_DISCOVERY) {
      // A discovery begun in the controller menu, answered while this
      // screen shows: its overlay must not stay up until it times out.
      LoadingLayer::hide();
      PopListView::showMessage(getLangString(ok ? kTextOperationDone : zwavetext::kOffline), "", nullptr);
    }
    return;
  }
  if (cmd != FRAME_CMD_ZWAVE_REPORT) return;
  // Progress reports name no node, so they are matched by hub here and by the running wait in
  // onProgress. A deletion names its device and is matched by that id instead.
  int type = zwjson::i32(body, "type");
  if (type == kZWaveEventControllerProgress && zwjson::i32(body, "addrId") == addrId) {
    onProgress(jsonfields::member(body, "data"));
  } else if (type == kZWaveEventDeviceDeleted) {
    onDeleted(body);
  }
}

// Reads the hub's progress for the command this screen is waiting on. Progress of another command,
// or a state not listed here, leaves the wait as it is.
void ZWaveDeviceSettings::onProgress(const Json::Value& data) {
  if (zwjson::i32(data, "commandError") != 0) return;
  int command = zwjson::i32(data, "command");
  int state = zwjson::i32(data, "commandStata");
  if (command == kCommandCheckFailed && awaitingCheck) {
    if (state == kStateNodeWorks) {
      endWait(kTextNodeWorks);
    } else if (state == kStateNodeFailed) {
      // The wait is closed without a message, since the confirm box is the answer. It must be over
      // before that box can start the removal's own wait.
      stopWaits();
      LoadingLayer::hide();
      confirmRemoval();
    }
  } else if (command == kCommandRemoveFailed && awaitingRemoval && state == kStateFailed) {
    // Only the failure is handled here; a removal that worked arrives as a deletion report.
    endWait(zwavetext::kDeleteFailed);
  }
}

// Only this device's deletion ends the screen.
void ZWaveDeviceSettings::onDeleted(const Json::Value& body) {
  int32_t id = 0;
  // An unreadable id is treated like a foreign one, so a damaged report cannot remove a device
  // from the store.
  if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &id) || id != deviceId) return;
  // Tested before stopWaits, which clears the flag. The deletion may also have been started
  // elsewhere, and then no removal overlay of this screen is up.
  if (awaitingRemoval) LoadingLayer::hide();
  stopWaits();
  ZWaveData::getInstance()->removeDevice(id);
  // The name comes from the report, because the device has just left the store. For a device named
  // Lamp the text is the word for device, then "(Lamp)", then the word for deleted.
  std::string text =
      getLangString(zwavetext::kDevice) + "(" + zwjson::text(body, "name") + ")" + getLangString(zwavetext::kDeleted);
  // Leads to the main page, as the device's own screen has nothing left to show. The callback
  // captures nothing, so it does not matter whether this screen still exists.
  PopListView::showMessage(text, "", [](cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); });
}
