/*
 * Shows a thermostat's temperature, set point, mode and fan mode, and lets the user change the
 * last three. initPanel fills the fields from the store, onEvent overwrites them from hub reports,
 * and updateView draws them. Plus and minus only move a pending set point; a delayed timer, a
 * change of the other set point or leaving the scene sends it through sendPending. Mode choices go
 * through a pick list that hangs on the scene and sends by itself when it closes.
 */
#include "zwave/models/ZWaveModelThermostat.h"

#include <cmath>

#include "core/base/JsonFields.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/dialogs/PopListView.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"

namespace {

const ZWaveValueKey kTemperature{1, kZWaveClassSensorMultilevel, 1};
// Heat and cool share one class and differ only in the index, so a wrong index would write the
// other set point.
const ZWaveValueKey kHeat{1, kZWaveClassThermostatSetpoint, 1};
const ZWaveValueKey kCool{1, kZWaveClassThermostatSetpoint, 2};
const ZWaveValueKey kMode{1, kZWaveClassThermostatMode, 0};
const ZWaveValueKey kFanMode{1, kZWaveClassThermostatFanMode, 0};

// An empty result keeps "no number" apart from a real 0; the set points rely on this to disable
// their buttons.
std::optional<double> number(const Json::Value& value) {
  double d = 0;
  if (zwjson::readDouble(value, &d)) return d;
  return std::nullopt;
}

// A value that is not a string becomes empty text, which updateView then replaces with a default
// mode name.
std::string stringOf(const Json::Value& value) { return value.isString() ? value.asString() : ""; }

// Without an "items" array the list is empty, and showList then opens nothing.
std::vector<std::string> choices(const Json::Value& entry) {
  std::vector<std::string> out;
  const Json::Value& items = jsonfields::member(entry, "items");
  if (!items.isArray()) return out;
  for (const Json::Value& item : items)
    if (item.isString()) out.push_back(item.asString());
  return out;
}

cocos2d::ui::Button* makeButton(const std::string& image, const std::string& name, const cocos2d::Vec2& at) {
  auto* button = cocos2d::ui::Button::create(image);
  button->setName(name);
  button->setPosition(at);
  return button;
}

}  // namespace

// Gives the range the buttons may step in. With "min" 0, "max" 0 and a heat value of 21, the
// device's range is refused; units "C" then give 2 to 32, and any text other than exactly "C"
// gives 35 to 90.
ZWaveModelThermostat::Bounds ZWaveModelThermostat::boundsFor(const Json::Value& entry, bool isCooling,
                                                             double value) {
  std::optional<double> lo = number(jsonfields::member(entry, "min"));
  std::optional<double> hi = number(jsonfields::member(entry, "max"));
  // Some device descriptions give set points "min" 0 and "max" 0: only a
  // true range that holds the present value bounds the buttons.
  if (lo && hi && *lo < *hi && *lo <= value && value <= *hi) return {*lo, *hi};
  std::string units = zwjson::text(entry, "units");
  if (units == "C") return {2, isCooling ? 44.0 : 32.0};
  return {35, isCooling ? 112.0 : 90.0};
}

// Moves by one degree within the bounds, and never against the direction pressed when the value
// already lies outside them. With a high of 90, plus takes 89.5 to 90 but leaves 95 at 95, where a
// plain clamp would drop it to 90; minus takes 95 to 94.
double ZWaveModelThermostat::step(double value, int direction, const Bounds& b) {
  if (direction > 0) return std::max(value, std::min(value + 1.0, b.high));
  return std::min(value, std::max(value - 1.0, b.low));
}

// Cuts toward zero, so 21.9 shows as 21; sendPending cuts the same way, so the label and the sent
// number agree.
std::string ZWaveModelThermostat::degrees(double value) {
  return std::to_string(static_cast<long>(std::trunc(value))) + "\u00B0";
}

ZWaveModelThermostat* ZWaveModelThermostat::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelThermostat();
  if (panel && panel->init() && panel->initPanel(deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}

bool ZWaveModelThermostat::initPanel(int id) {
  float b = std::floor(panelWidth());
  setContentSize(cocos2d::Size(b, kHeight));
  temperatureLabel = cocos2d::ui::Text::create(degrees(0), uiFontName, 64);
  temperatureLabel->setName("temperature");
  temperatureLabel->setPosition(cocos2d::Vec2(b * 0.25f, 150));
  addChild(temperatureLabel);
  setpointLabel = cocos2d::ui::Text::create(degrees(0), uiFontName, 32);
  setpointLabel->setName("setpoint");
  setpointLabel->setPosition(cocos2d::Vec2(b * 0.25f, 50));
  addChild(setpointLabel);
  plus = makeButton("zwave_device/zwave_device_thermostat_temperature_add.png", "plus", cocos2d::Vec2(b * 0.15f, 50));
  plus->addClickEventListener([this](cocos2d::Ref*) { increaseSetpoint(); });
  addChild(plus);
  minus = makeButton("zwave_device/zwave_device_thermostat_temperature_sub.png", "minus", cocos2d::Vec2(b * 0.35f, 50));
  minus->addClickEventListener([this](cocos2d::Ref*) { decreaseSetpoint(); });
  addChild(minus);
  modeButton = makeButton("zwave_device/zwave_device_thermostat_on.png", "mode", cocos2d::Vec2(b * 0.75f, 150));
  modeButton->setTitleFontName(uiFontName);
  modeButton->setTitleFontSize(28);
  modeButton->addClickEventListener([this](cocos2d::Ref*) { showModeList(); });
  addChild(modeButton);
  fanButton = makeButton("zwave_device/zwave_device_thermostat_on.png", "fanMode", cocos2d::Vec2(b * 0.75f, 50));
  fanButton->setTitleFontName(uiFontName);
  fanButton->setTitleFontSize(28);
  fanButton->addClickEventListener([this](cocos2d::Ref*) { showFanModeList(); });
  addChild(fanButton);

  ZWaveDevice device;
  if (!initIdentity(id, &device)) return false;
  const Json::Value& p = device.parameters;
  auto entry = [&p](const ZWaveValueKey& k) { return ZWaveData::readClassEntry(p, k.instance, k.classId, k.index); };
  temperature = number(jsonfields::member(entry(kTemperature), "value")).value_or(0);
  modeText = stringOf(jsonfields::member(entry(kMode), "value"));
  fanModeText = stringOf(jsonfields::member(entry(kFanMode), "value"));
  modes = choices(entry(kMode));
  fanModes = choices(entry(kFanMode));
  // Both entries are kept past this method, because boundsFor reads "min", "max" and "units" from
  // them at each press.
  heatEntry = entry(kHeat);
  coolEntry = entry(kCool);
  // Stays empty when the store holds no number, which leaves the buttons disabled until a report
  // brings one.
  heat = number(jsonfields::member(heatEntry, "value"));
  cool = number(jsonfields::member(coolEntry, "value"));
  updateView();
  return true;
}

// Only the temperature is asked for again; set points and modes stand as stored until the hub
// reports them.
void ZWaveModelThermostat::onEnter() {
  ZWaveDeviceModel::onEnter();
  requestValue(kTemperature);
}

// A set point still waiting goes out now: the user's change must not be
// lost because the screen was left within the delay.
void ZWaveModelThermostat::onExit() {
  // The list is a child of the scene and not of this panel, so it would stay open if not closed
  // here.
  openList.close();
  // The timer goes first, as the value it was to send is sent directly on the next line.
  if (isScheduled(kSendKey)) unschedule(kSendKey);
  sendPending();
  ZWaveDeviceModel::onExit();
}

// Tests whether a number is held, not what it is, so a set point of 0 can still be stepped.
bool ZWaveModelThermostat::canChangeSetpoint() const { return pending || (cooling() ? cool : heat); }

std::string ZWaveModelThermostat::temperatureText() const { return temperatureLabel->getString(); }
std::string ZWaveModelThermostat::setpointText() const { return setpointLabel->getString(); }

void ZWaveModelThermostat::updateView() {
  temperatureLabel->setString(degrees(temperature));
  // A pending value is drawn only while its own set point is the one in view. With heat pending at
  // 72 and the panel now cooling at 75, the label shows 75.
  std::optional<double> shown = pending && pendingCool == cooling() ? pending : (cooling() ? cool : heat);
  setpointLabel->setString(degrees(shown.value_or(0)));
  // The default is stored in the field and not just drawn, so the pick list also receives it as
  // the current choice.
  if (modeText.empty()) modeText = "Auto";
  if (fanModeText.empty()) fanModeText = "Auto Low";
  modeButton->setTitleText(modeText);
  fanButton->setTitleText(fanModeText);
  // Nothing to step from while the device has not told its set point.
  bool enabled = canChangeSetpoint();
  plus->setEnabled(enabled);
  minus->setEnabled(enabled);
}

void ZWaveModelThermostat::increaseSetpoint() { changeSetpoint(+1); }
void ZWaveModelThermostat::decreaseSetpoint() { changeSetpoint(-1); }

// Gathers quick presses into one write: from 70, three presses within the delay make pending 71,
// 72 and 73, and only 73 goes out.
void ZWaveModelThermostat::changeSetpoint(int direction) {
  bool isCooling = cooling();
  // A pending value of the other set point (the mode changed meanwhile) goes first.
  if (pending && pendingCool != isCooling) sendPending();
  // Steps from the pending value when there is one; starting from the last known set point would
  // make each quick press land on the same degree.
  std::optional<double> from = pending ? pending : (isCooling ? cool : heat);
  if (!from) return;
  pending = step(*from, direction, boundsFor(isCooling ? coolEntry : heatEntry, isCooling, *from));
  // Remembers which set point the value belongs to, since the mode may change before the timer
  // fires.
  pendingCool = isCooling;
  updateView();
  // Each press starts the delay over, so the write follows the last press and not the first.
  if (isScheduled(kSendKey)) unschedule(kSendKey);
  scheduleOnce([this](float) { sendPending(); }, kSendDelay, kSendKey);
}

// Moves the pending value into the known set point and sends it. Calling it with nothing pending
// does nothing, so onExit can call it every time.
void ZWaveModelThermostat::sendPending() {
  if (!pending) return;
  int value = static_cast<int>(std::trunc(*pending));
  // Taken from the time of the press and not from cooling(), so a mode change in between cannot
  // turn a heat value into a cool one.
  bool isCooling = pendingCool;
  // Shown as the set point from now on, ahead of the hub's report.
  (isCooling ? cool : heat) = *pending;
  pending.reset();
  if (isCooling) {
    sendCoolSetpoint(value);
  } else {
    sendHeatSetpoint(value);
  }
  if (getParent()) updateView();
}

// These four writes are addressed to node.addrId rather than kServerTarget; set points go as whole
// numbers, modes as their text.
bool ZWaveModelThermostat::sendHeatSetpoint(int value) { return sendSetValue(kHeat, value, node.addrId); }
bool ZWaveModelThermostat::sendCoolSetpoint(int value) { return sendSetValue(kCool, value, node.addrId); }
bool ZWaveModelThermostat::sendMode(const std::string& m) { return sendSetValue(kMode, m, node.addrId); }
bool ZWaveModelThermostat::sendFanMode(const std::string& m) { return sendSetValue(kFanMode, m, node.addrId); }

void ZWaveModelThermostat::showModeList() { showList(modes, modeText, kModeListName, false); }
void ZWaveModelThermostat::showFanModeList() { showList(fanModes, fanModeText, kFanModeListName, true); }

void ZWaveModelThermostat::showList(const std::vector<std::string>& list, const std::string& current,
                                    const char* name, bool fan) {
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  if (list.empty() || !scene) return;
  PopListView* pick = PopListView::create();
  for (size_t i = 0; i < list.size(); ++i) {
    PopListItem* row = PopListItem::create(list[i]);
    // The row's name carries the mode text, which the close callback reads back as the value to
    // send.
    row->setName(list[i]);
    pick->addCustomItem(row);
  }
  // Runs after all rows are added, so the index exists in the list. With equal names the last one
  // is selected; with no match nothing is preselected.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == current) pick->setSelectedIndex(static_cast<int>(i));
  // The panel may be gone when the list closes: the send needs only its ids.
  ZWaveReport::Node to = node;
  ZWaveValueKey key = fan ? kFanMode : kMode;
  // Captures copies of the ids and key and not this, so it stays valid after the panel is
  // destroyed.
  pick->setCloseCallback([to, key](cocos2d::Ref* sender) {
    auto* closed = dynamic_cast<PopListView*>(sender);
    // A list closed with no row selected sends nothing.
    if (!closed || !closed->getSelectedItem()) return;
    sendSetValueFor(to.deviceId, to.nodeId, key, closed->getSelectedItem()->getName(), to.addrId);
  });
  pick->updateLayout();
  scene->addChild(pick, 10, name);
  // Held so that onExit can close the list together with the panel's scene.
  openList.hold(pick);
}

// Replies to writes are taken first, then reports for this node are matched by key. A pending set
// point is left alone, so a report arriving during the delay does not undo the user's presses.
void ZWaveModelThermostat::onEvent(EventCustonServerFrame* frame) {
  if (handleSetReply(frame)) return;
  Json::Value data = nodeReport(frame);
  if (data.isNull()) return;
  const Json::Value& value = jsonfields::member(data, "value");
  if (matchesKey(data, kTemperature)) {
    // Rounded here because degrees() cuts: 71.6 shows as 72 and not 71. A report without a number
    // shows 0.
    temperature = std::round(number(value).value_or(0));
  } else if (matchesKey(data, kHeat)) {
    // A report without a number empties the set point, and updateView then disables the buttons
    // unless a value is pending.
    heat = number(value);
  } else if (matchesKey(data, kCool)) {
    cool = number(value);
  } else if (matchesKey(data, kMode)) {
    modeText = stringOf(value);
  } else if (matchesKey(data, kFanMode)) {
    fanModeText = stringOf(value);
  } else {
    // Values the panel does not show cause no redraw.
    return;
  }
  updateView();
}
