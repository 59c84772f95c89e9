// The account's home security state as the session knows it (arm level and
// status, the state's name, a siren held back until a home screen can show
// it) and the arm/disarm requests. Answers the server's frames only while
// the viewer's container is shown. UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/bus/EventCustomDelegate.h"

class SecurityData : public abm::EventCustomDelegate {
 public:
  // What the model asks of rooms it cannot see; the application shell sets
  // them, a test its own.
  struct Hooks {
    std::function<void()> showSiren;
    std::function<void()> dismissSiren;
    // A session error (command 0) body, while the model is switched on.
    std::function<void(const std::string& body)> sessionError;
  };
  static void setHooks(Hooks hooks);
  static const Hooks& installedHooks();

  enum ArmLevel : int { kDisarmed = 1, kArmedStay = 2, kArmedAway = 3 };
  enum ArmStatus : int { kSteady = 0, kExitDelay = 1, kEntryDelay = 2, kAlarm = 9 };

  // A mode change that brings no push within this time asks for the state
  // again: the server may have taken it without telling every client.
  static constexpr float kConfirmSeconds = 10;

  // Made and put on the event bus on first use. UI thread.
  static SecurityData* getInstance();
  SecurityData() = default;
  // The process's own model is never destroyed; a test's leaves the bus.
  ~SecurityData() override;

  // Puts the model on the event bus (once, however often called).
  bool init();
  // Signed out: switched off, nothing known, no siren held back.
  void reset();
  // From the login reply's panel, a push or a status reply.
  void updateState(int armLevel, int armStatus);
  void setEnabled(bool enabled);
  // Asks the server for the panel state (49); nothing while disabled.
  void requestStatus();

  // {"arm_level","arm_status"} as integers; nothing for anything else, so a
  // garbled state never passes for "nothing armed".
  static std::optional<std::pair<int, int>> parseState(const std::string& text);
  // The name a (level, status) pair shows; "" for a pair without one.
  static std::string nameOf(int armLevel, int armStatus);

  // The panel code the server asks with every mode change. It was a value
  // built into the client; it is a setting now, with that value by default.
  static constexpr const char* kPinSetting = "SecurityPanelPin";
  static constexpr const char* kDefaultPin = "1234";
  static std::string panelPin();
  // "disarm" (50), "arm_away" (51) or "arm_stay" (52) with the panel code;
  // false (nothing sent) for any other text or a failed send. A local
  // disarm asks the user's password first (the siren overlay does).
  bool setMode(const std::string& mode);
  // The panel's mode change: as setMode, and tells the user when it could
  // not be sent or the server refuses it.
  bool applyMode(const std::string& mode);

  void onEvent(EventCustonServerFrame* frame) override;

  // The alarm went off while no screen could show the siren.
  bool isAlarmPending() const { return alarmPending_; }
  void setAlarmPending(bool pending) { alarmPending_ = pending; }

  bool isEnabled() const { return enabled_; }
  int getArmLevel() const { return armLevel_; }
  int getArmStatus() const { return armStatus_; }
  const std::string& getStateName() const { return stateName_; }
  bool isRequestPending() const { return requestPending_; }
  // A mode change waits for its push.
  bool isAwaitingPush() const;

 private:
  void onModeReply(const std::string& body);
  void awaitPush();
  void stopAwaitingPush();
  void showAlarm();
  void dismissAlarm();

  bool enabled_ = false;
  int armLevel_ = -1;
  int armStatus_ = -1;
  std::string stateName_;
  bool requestPending_ = false;
  bool alarmPending_ = false;
};
