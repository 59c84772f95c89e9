// The wait while one camera installs new firmware: a spinner and the
// warning not to switch the camera off, until the camera answers the update
// command (home on success, the camera's settings after a failure) or a
// long time passes without an answer. Owns a copy of the camera record and
// the wait; UI thread only.
#pragma once

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/CameraInfo.h"
#include "home/DeviceCommandWait.h"
#include "ui/frame/BaseLayout.h"

class UpdateFirmware : public BaseLayout, public abm::EventCustomDelegate {
 public:
  // A camera flashing and rebooting answers within minutes; one that has
  // said nothing after ten is not going to, and the user must be told.
  static constexpr float kAnswerSeconds = 600;

  // Autoreleased; null when it cannot be built. The update command has
  // been queued by the caller.
  static UpdateFirmware* create(const cocos2d::Size& viewSize, const CameraInfo& camera);
  virtual bool initWithCamera(const cocos2d::Size& viewSize, const CameraInfo& camera);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildSpinner();
  // The waiting column: the camera picture with its turning spinner over
  // the warning not to unplug the camera. Unplaced; the caller names it.
  static cocos2d::ui::Layout* createWaitColumn(const cocos2d::Size& viewSize, const std::string& warning);
  const CameraInfo& getCamera() const { return camera; }
  bool isWaiting() const { return wait.isPending(); }

  // The title: text 368, which only one language has, else "Update Firmware".
  static std::string title();

 protected:
  UpdateFirmware() = default;
  ~UpdateFirmware() override;

 private:
  void onAnswerTimeout(float dt);
  void succeed();
  void fail(int textId);

  cocos2d::Size viewSize;
  CameraInfo camera;
  DeviceCommandWait wait;
};
