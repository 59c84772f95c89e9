/*
 * Builds the form that names a freshly added device and stays up until its save is confirmed or
 * the device is deleted. Init copies the device's ids, classes and categories before it builds the
 * rows, which depend on them. Done gathers the name, the alarm type and the stored config and
 * hands them to the save helper, which later gets the server's reply too. While on stage the view
 * listens on the frame bus, where a deletion report for the same device leads back to the main
 * page.
 */
#include "zwave/screens/ZWaveAddDeviceSetting.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "ui/base/LayoutValues.h"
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
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveDeviceSave.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveText.h"

namespace {

constexpr const char* kTitle = "ADD ZWAVE DEVICE";

}  // namespace

ZWaveAddDeviceSetting* ZWaveAddDeviceSetting::create(const cocos2d::Size& size, int id, int addr, uint32_t home,
                                                     const std::vector<int>& classes,
                                                     const std::vector<ZWaveCategory>& chosen) {
  auto* view = new (std::nothrow) ZWaveAddDeviceSetting();
  if (view && view->initWithDevice(size, id, addr, home, classes, chosen)) {
    view->autorelease();
    return view;
  }
  // The view was not autoreleased on this path, so it is deleted directly; deleting null does
  // nothing.
  delete view;
  return nullptr;
}

// onExit normally unregisters the view; this covers one destroyed while still registered, so the
// bus keeps no pointer to it.
ZWaveAddDeviceSetting::~ZWaveAddDeviceSetting() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveAddDeviceSetting::initWithDevice(const cocos2d::Size& size, int id, int addr, uint32_t home,
                                           const std::vector<int>& classes,
                                           const std::vector<ZWaveCategory>& chosen) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  deviceClasses = classes;
  // Must be set before buildRows, which uses it to decide whether the alarm type row goes on the
  // page.
  alarmSensor = ZWaveDeviceSave::anyAlarmSensor(deviceClasses);
  categories = chosen;
  deviceId = id;
  saving.setDevice(id, ZWaveDeviceView::kViewName);
  addrId = addr;
  homeId = home;
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, kTitle);
  PageFrame::addDoneButton(topBar, getLangString(kTextDone), [this] { save(); });
  listView = PageFrame::addList(this, size);
  buildRows();
  return true;
}

void ZWaveAddDeviceSetting::buildRows() {
  listView->removeAllItems();
  float w = getContentSize().width;
  nameRow = ItemPopEditBox::createWithText(getLangString(zwavetext::kName), "", "");
  nameRow->setName("name");
  listView->pushBackCustomItem(nameRow);
  ZWaveController hub = ZWaveData::getInstance()->getControllerByHome(homeId, addrId);
  UIEditCellButton* hubRow = UIEditCellButton::createStyle3(cocos2d::Size(w, 100), getLangString(zwavetext::kHub),
                                                            hub.hub_name, nullptr, false);
  hubRow->setName("hub");
  hubRow->setEditable(false);
  listView->pushBackCustomItem(hubRow);
  alarmTypeRow = ItemSelectListStd::createWithOptions("Alarm Type", nullptr, ZWaveDeviceSave::sensorTypeNames(),
                                                      ZWaveDeviceSave::kSensorPerimeter, true);
  alarmTypeRow->setName("alarmType");
  if (alarmSensor) {
    alarmTypeRow->setSelectedIndex(ZWaveDeviceSave::kSensorPerimeter);
    listView->pushBackCustomItem(alarmTypeRow);
  } else {
    // Kept off the page but alive: the save reads its index.
    alarmTypeRow->setSelectedIndex(ZWaveDeviceSave::kSensorBypass);
    // As a child of the view the row stays owned, and being outside the list is what
    // alarmTypeShown tests.
    addChild(alarmTypeRow);
    alarmTypeRow->setVisible(false);
  }
  listView->refreshView();
}

// The list view keeps its rows in an inner container, so a parent other than the view itself means
// the row is in the list. Before buildRows the null row gives false.
bool ZWaveAddDeviceSetting::alarmTypeShown() const { return alarmTypeRow && alarmTypeRow->getParent() != this; }

void ZWaveAddDeviceSetting::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void ZWaveAddDeviceSetting::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

// The stored config is read at the moment of saving, so it includes what reached the store since
// the page opened. With no alarm sensor the type is kSensorBypass itself, not the hidden row's
// index.
void ZWaveAddDeviceSetting::save() {
  ZWaveDevice stored = ZWaveData::getInstance()->getDevice(deviceId);
  int sensorType = alarmSensor ? alarmTypeRow->getSelectedIndex() : ZWaveDeviceSave::kSensorBypass;
  saving.start(nameRow->getText(), ZWaveDeviceSave::configFor(stored.customConfig, categories, sensorType));
}

void ZWaveAddDeviceSetting::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// The save's reply comes from the server; the hub's deletion report from
// the server or the device's hub.
void ZWaveAddDeviceSetting::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  int sender = frame->getSender();
  if (frame->getCmd() == FRAME_CMD_ZWAVE_SAVE_DEVICE && frame->getType() == FRAME_CMD_RES) {
    if (sender == GatewayFrame::kServerAddrId) saving.onReply(stringToJson(frame->getBody()));
    // Save replies end here whoever sent them, so one from a hub is dropped.
    return;
  }
  if (frame->getCmd() != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return;
  if (sender != GatewayFrame::kServerAddrId && sender != addrId) return;
  Json::Value body = stringToJson(frame->getBody());
  if (zwjson::i32(body, "type") == kZWaveEventDeviceDeleted) onDeleted(body);
}

void ZWaveAddDeviceSetting::openDeviceScreen() { showDevice(deviceId); }

void ZWaveAddDeviceSetting::showDevice(int id) { ZWaveDeviceView::open(id); }

// Only this device's deletion ends the setup.
void ZWaveAddDeviceSetting::onDeleted(const Json::Value& body) {
  int32_t id = 0;
  // With deviceId 7, a report for 9 or one without a readable deviceId stops here.
  if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &id) || id != deviceId) return;
  ZWaveData::getInstance()->removeDevice(id);
  std::string text =
      getLangString(zwavetext::kDevice) + "(" + zwjson::text(body, "name") + ")" + getLangString(zwavetext::kDeleted);
  // The device has already left the local store when the message appears. The callback captures
  // nothing of this view, so it works even if the view is gone.
  PopListView::showMessage(text, "", [](cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); });
}
