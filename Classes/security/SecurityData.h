// The security panel's state as the session knows it (armed level and
// status, enabled while the viewer is shown). UI thread only.
#pragma once

#include <string>

class SecurityData {
 public:
  // Made and hooked to the server's frames on first use. UI thread.
  static SecurityData* getInstance();
  SecurityData() = default;

  // Hooks the model to the server's frames.
  void init();
  // Signed out: disabled, no state.
  void reset();
  // From the login reply's panel (0, 0 when it has none) or a push.
  void updateState(int armLevel, int armStatus);
  void setEnabled(bool enabled);
  // Asks the server for the panel state (49); nothing while disabled.
  void requestStatus();

  // The panel code the server asks with every mode change. It was a value
  // built into the client; it is a setting now, with that value by default.
  static constexpr const char* kPinSetting = "SecurityPanelPin";
  static constexpr const char* kDefaultPin = "1234";
  static std::string panelPin();
  // "disarm" (50), "arm_away" (51) or "arm_stay" (52) with the panel code;
  // false (nothing sent) for any other text or a failed send. A local
  // disarm asks the user's password first (the siren overlay does).
  bool setMode(const std::string& mode);

  // The alarm went off while no screen could show the siren.
  bool isAlarmPending() const { return alarmPending_; }
  void setAlarmPending(bool pending) { alarmPending_ = pending; }

  bool isEnabled() const { return enabled_; }
  int getArmLevel() const { return armLevel_; }
  int getArmStatus() const { return armStatus_; }
  const std::string& getStateName() const { return stateName_; }
  bool isRequestPending() const { return requestPending_; }

 private:
  bool enabled_ = false;
  int armLevel_ = -1;
  int armStatus_ = -1;
  std::string stateName_;
  bool requestPending_ = false;
  bool alarmPending_ = false;
};
