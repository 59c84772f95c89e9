#include "zwave/screens/ZWaveDeviceSaveWait.h"

#include "core/base/JsonFields.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/store/ZWaveDeviceSave.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveText.h"

namespace {

constexpr int kTextNameEmpty = 430;

}  // namespace

bool ZWaveDeviceSaveWait::start(const std::string& name, const Json::Value& config) {
  if (name.empty()) {
    PopListView::showMessage(getLangString(kTextNameEmpty), "", nullptr);
    return false;
  }
  if (!ZWaveDeviceSave::send(deviceId, name, config)) {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
    return false;
  }
  waiting = true;
  LoadingLayer::show(false, true, kOverlaySeconds);
  return true;
}

// A reply that names another device is some other screen's save; one that
// names none can only be ours, since a screen has one save in flight.
bool ZWaveDeviceSaveWait::onReply(const Json::Value& body) {
  if (!waiting) return false;
  int32_t id = 0;
  if (jsonfields::has(body, "deviceId") && (!zwjson::readI32(body["deviceId"], &id) || id != deviceId)) return false;
  waiting = false;
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(body)) {
    PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
    return true;
  }
  ZWaveDeviceSave::applyReply(body);
  confirmed = true;
  // The box may outlive the screen: it keeps the device id, not the screen.
  int shown = deviceId;
  const char* name = deviceViewName;
  PopListView::showMessage(kSavedText, "", [shown, name](cocos2d::Ref*) { ZWaveDeviceView::open(shown, name); });
  return true;
}
