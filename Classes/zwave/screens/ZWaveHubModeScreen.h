// A page that holds one controller's hub in a mode (inclusion, exclusion)
// for as long as it is shown: entering sends the start command, its reply
// moves the page to its first step, and leaving it by any road sends the
// stop (147) unless the mode already ended. Only frames from the server or
// this controller's hub reach the derived page; its steps rebuild the page,
// and each rebuild cancels the old page's watchdog and forgets its spinner.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class ZWaveHubModeScreen : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr int kOverlaySeconds = 120;
  // "commandStata" values every mode reports.
  static constexpr int kStateWaiting = 4;
  static constexpr int kStateDone = 7;
  static constexpr int kStateFailed = 8;

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  virtual void showStep(int step) = 0;
  virtual void onTimeout() = 0;
  void returnToMenu();

  int getStep() const { return step; }
  std::string statusText() const;
  bool isSpinning() const;

 protected:
  // startCommand puts the hub in the mode; timeoutKey names the watchdog.
  ZWaveHubModeScreen(uint8_t startCommand, const char* timeoutKey);
  ~ZWaveHubModeScreen() override;

  bool initHubMode(const cocos2d::Size& size, int addrId, uint32_t homeId, const char* viewName,
                   const std::string& title);
  // The hub's answer to the start command; the default moves to step 2 or
  // says the hub is offline.
  virtual void onStartReply(bool ok);
  // Every other frame from the server or this controller's hub.
  virtual void onHubFrame(EventCustonServerFrame* frame) = 0;

  // Tells the hub to leave the mode, once; nothing after the mode ended.
  void stopHubMode();
  void armTimeout(float seconds);
  void cancelTimeout();
  // Empties the page for the given step; the old page's spinner, status
  // line and watchdog go with it.
  void clearPage(int nextStep);
  // The page's one status line, appended as a row of its own.
  void appendStatusRow(const std::string& line);
  // A turning wheel between two spacers; returns the turning image.
  cocos2d::Node* appendSpinner();
  void stopSpinner();

  int addrId = 0;
  uint32_t homeId = 0;
  int step = 0;
  bool awaitingStart = false;
  bool finished = false;  // the mode ended: nothing to stop
  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Text* status = nullptr;
  cocos2d::Node* spinner = nullptr;

 private:
  uint8_t startCommand;
  const char* timeoutKey;
};
