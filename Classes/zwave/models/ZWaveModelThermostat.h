// The thermostat panel (model 6): room temperature, the set point of the
// present mode with plus and minus, and the device's own mode and fan-mode
// lists. A set point is sent 3 s after the last tap (once, with the final
// value), and at once when the panel leaves before that. The user's value
// waiting to be sent is kept apart from what the hub reports meanwhile.
// UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/PopupHold.h"
#include "zwave/models/ZWaveDeviceModel.h"

class ZWaveModelThermostat : public ZWaveDeviceModel {
 public:
  static constexpr float kHeight = 200;
  // Long enough for a run of taps to end in one request.
  static constexpr float kSendDelay = 3.0f;
  static constexpr const char* kSendKey = "setThermostat";
  static constexpr const char* kModeListName = "ThermostatModeList";
  static constexpr const char* kFanModeListName = "ThermostatFanModeList";

  struct Bounds {
    double low = 0;
    double high = 0;
  };
  // The set point's bounds: the value entry's own "min"/"max" when they make
  // a range (min below max) that holds the value, else by its "units":
  // Celsius 2..32 heating and 2..44 cooling, Fahrenheit (and no units)
  // 35..90 and 35..112.
  static Bounds boundsFor(const Json::Value& entry, bool cooling, double value);
  // One step within the bounds; a step never moves the value against its
  // direction (a value already past a bound stays).
  static double step(double value, int direction, const Bounds& bounds);

  static ZWaveModelThermostat* create(int deviceId);

  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void increaseSetpoint();
  void decreaseSetpoint();
  void showModeList();
  void showFanModeList();
  bool sendHeatSetpoint(int value);
  bool sendCoolSetpoint(int value);
  bool sendMode(const std::string& mode);
  bool sendFanMode(const std::string& mode);

  std::string temperatureText() const;
  std::string setpointText() const;
  const std::string& mode() const { return modeText; }
  const std::string& fanMode() const { return fanModeText; }
  const std::vector<std::string>& modeChoices() const { return modes; }
  bool canChangeSetpoint() const;
  cocos2d::ui::Button* plusButton() const { return plus; }
  cocos2d::ui::Button* minusButton() const { return minus; }

  static std::string degrees(double value);

 private:
  bool initPanel(int deviceId);
  void updateView();
  bool cooling() const { return modeText == "Cool"; }
  void changeSetpoint(int direction);
  void sendPending();
  void showList(const std::vector<std::string>& choices, const std::string& current, const char* name, bool fan);

  double temperature = 0;
  std::optional<double> heat;
  std::optional<double> cool;
  Json::Value heatEntry;
  Json::Value coolEntry;
  std::string modeText;
  std::vector<std::string> modes;
  std::string fanModeText;
  std::vector<std::string> fanModes;
  // The open mode or fan-mode list: a pick sends to this device, so the
  // list goes with the panel.
  PopupHold openList;
  // The user's set point waiting for its send, and which one it is.
  std::optional<double> pending;
  bool pendingCool = false;

  cocos2d::ui::Text* temperatureLabel = nullptr;
  cocos2d::ui::Text* setpointLabel = nullptr;
  cocos2d::ui::Button* plus = nullptr;
  cocos2d::ui::Button* minus = nullptr;
  cocos2d::ui::Button* modeButton = nullptr;
  cocos2d::ui::Button* fanButton = nullptr;
};
