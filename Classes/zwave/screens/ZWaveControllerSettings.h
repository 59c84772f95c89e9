// The menu of one Z-Wave controller: reachable (the server's controller
// check) → add, remove, update the network, discovery, reset. A reset asks
// the account password, which the server verifies (125) before the reset
// itself (148) is sent, and then counts down 120 s to the home screen. Each
// page acts only on the replies it waits for, so a late or foreign reply
// cannot rebuild the menu into another page or start a reset.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class UIEditInfoCellLayout;

class ZWaveControllerSettings : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveControllerSettings";
  static constexpr int kOverlaySeconds = 120;
  // The hub takes about two minutes to wipe its network and restart.
  static constexpr int kResetSeconds = 120;
  static constexpr const char* kCountdownKey = "endTime";

  enum class Page { Waiting, Menu, Password, Reset };

  // The add and remove screens of a controller (addr id, home id); a
  // missing one makes its row do nothing.
  struct Screens {
    std::function<cocos2d::ui::Layout*(const cocos2d::Size&, int, uint32_t)> add;
    std::function<cocos2d::ui::Layout*(const cocos2d::Size&, int, uint32_t)> remove;
  };
  static void setScreens(Screens screens);

  static ZWaveControllerSettings* create(const cocos2d::Size& size, int addrId, uint32_t homeId);
  // Shows a new menu for the controller as the viewer's main content.
  static bool open(int addrId, uint32_t homeId);

  virtual bool initWithController(const cocos2d::Size& size, int addrId, uint32_t homeId);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  void showMenu();
  void onRowClicked(const std::string& name);
  void showPasswordPage();
  void confirmReset();
  void sendPasswordCheck();
  void showResetPage();
  void onCountdownTick();
  void onSkip();

  Page page() const { return page_; }
  int countdown() const { return secondsLeft; }
  UIEditInfoCellLayout* passwordField() const { return password; }

 protected:
  ZWaveControllerSettings() = default;
  ~ZWaveControllerSettings() override;

 private:
  bool sendToHub(uint8_t cmd);
  bool sendToServer(uint8_t cmd, const std::string& body);
  void onPasswordVerdict(const std::string& body);
  void endVerdictWait();
  void onResetReply(const std::string& body);
  void stopCountdown();

  int addrId = 0;
  uint32_t homeId = 0;
  cocos2d::ui::ListView* listView = nullptr;
  Page page_ = Page::Waiting;
  // Set by the password check and consumed by its one verdict: only that
  // verdict may lead to a reset.
  bool resetPending = false;
  // Replies this screen waits for (156, 162, 147 and the reset's 148).
  bool awaitingCheck = false;
  bool awaitingUpdate = false;
  bool awaitingDiscovery = false;
  bool awaitingReset = false;
  int secondsLeft = kResetSeconds;
  UIEditInfoCellLayout* password = nullptr;
  cocos2d::ui::Text* countdownText = nullptr;
  cocos2d::Node* spinner = nullptr;
};
