/*
 * Walks the user through removing a device from one controller, driven by what the hub reports.
 * The hub's progress reports choose the step to show, and its later deletion report ends the flow
 * with a message that leads back to the main screen. Both come in through onHubFrame, which
 * filters the frames and hands them to onProgress or onDeleted. The inherited step and finished
 * fields carry the state between these calls: step decides whether a deletion is accepted, and
 * finished is set once there is nothing left to stop.
 */
#include "zwave/screens/ZWaveRemoveDevice.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveText.h"

namespace {

constexpr int kTextRemoveTimeout = 436;
constexpr int kTextRemoveWait = 508;
constexpr int kTextRemovePress = 509;
constexpr int kTextRemoving = 511;
constexpr int kTextRemovedDevice = 512;
constexpr int kTextRemoved = 513;

}  // namespace

ZWaveRemoveDevice* ZWaveRemoveDevice::create(const cocos2d::Size& size, int addr, uint32_t home) {
  auto* view = new (std::nothrow) ZWaveRemoveDevice();
  if (view && view->initWithController(size, addr, home)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

ZWaveRemoveDevice::ZWaveRemoveDevice() : ZWaveHubModeScreen(FRAME_CMD_ZWAVE_REMOVE_NODE, kTimeoutKey) {}

bool ZWaveRemoveDevice::initWithController(const cocos2d::Size& size, int addr, uint32_t home) {
  return initHubMode(size, addr, home, kViewName, getLangString(zwavetext::kHubTitle));
}

// A hub that refused exclusion is not in it: there is nothing to stop.
void ZWaveRemoveDevice::onStartReply(bool ok) {
  // Set before the base handler runs, so that handler already finds the flag in place.
  if (!ok) finished = true;
  ZWaveHubModeScreen::onStartReply(ok);
}

void ZWaveRemoveDevice::onHubFrame(EventCustonServerFrame* frame) {
  if (frame->getCmd() != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return;
  Json::Value body = stringToJson(frame->getBody());
  int type = zwjson::i32(body, "type");
  // Progress is matched to this hub by its address here; a deletion report is checked in onDeleted
  // against the stored device instead.
  if (type == kZWaveEventControllerProgress && zwjson::i32(body, "addrId") == addrId) {
    onProgress(jsonfields::member(body, "data"));
  } else if (type == kZWaveEventDeviceDeleted) {
    onDeleted(body);
  }
}

void ZWaveRemoveDevice::onProgress(const Json::Value& data) {
  if (zwjson::i32(data, "command") != kCommandRemoveNode) return;
  int state = zwjson::i32(data, "commandStata");
  if (state == kStateWaiting) {
    showStep(3);
  } else if (state == kStateDone) {
    showStep(5);
  } else if (state == kStateFailed) {
    // The hub gave up: a failure, not a removal. It is out of exclusion
    // mode already; the stop makes sure.
    showStep(0);
    // The order matters: showStep(0) rebuilds the page with an empty line, because no text belongs
    // to step 0, so the failure text can only be set after it.
    stopHubMode();
    status->setString(getLangString(zwavetext::kDeleteFailed));
    PopListView::showMessage(getLangString(zwavetext::kDeleteFailed), "", nullptr);
  }
}

// Only the removal this screen started: in its waiting steps, and about a
// device of this controller when the store knows the device.
void ZWaveRemoveDevice::onDeleted(const Json::Value& body) {
  // With no removal waiting, a deletion report belongs to something else and must not end this
  // screen. Step 3 counts as well as 5, so a deletion still ends the flow when no "done" progress
  // came before it.
  if (step != 3 && step != 5) return;
  int32_t deviceId = 0;
  if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &deviceId)) return;
  ZWaveData* store = ZWaveData::getInstance();
  ZWaveDevice device = store->getDevice(deviceId);
  // An id of 0 means the store has no such device; the report is then accepted, as there is no
  // controller to compare.
  if (device.id != 0 && device.addr_id != addrId) return;
  store->removeDevice(deviceId);
  finished = true;
  cancelTimeout();
  stopSpinner();
  std::string text =
      getLangString(kTextRemovedDevice) + "(" + zwjson::text(body, "name") + ")" + getLangString(kTextRemoved);
  // The callback captures nothing, so it does not depend on this screen still existing when the
  // message is closed.
  PopListView::showMessage(text, "", [](cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); });
}

void ZWaveRemoveDevice::showStep(int next) {
  clearPage(next);
  if (step == 5) {
    spinner = appendSpinner();
    // Only step 5 arms the timer here: the hub is then expected to act, while step 3 waits for a
    // person at the device.
    armTimeout(kDeleteTimeout);
  }
  std::string line;
  if (step == 2) line = getLangString(kTextRemoveWait);
  if (step == 3) line = getLangString(kTextRemovePress);
  if (step == 5) line = getLangString(kTextRemoving);
  appendStatusRow(line);
}

// Neither step nor finished changes here, so a deletion report that arrives after the message is
// still handled by onDeleted.
void ZWaveRemoveDevice::onTimeout() {
  stopSpinner();
  PopListView::showMessage(getLangString(kTextRemoveTimeout), "", nullptr);
}
