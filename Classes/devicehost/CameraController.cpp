/*
 * Tracks whether capture runs; repeated starts or stops return early, so only real changes are
 * logged.
 */
#include "devicehost/CameraController.h"

#include "cocos2d.h"

bool CameraController::start() {
  if (running_) return true;
  running_ = true;
  cocos2d::log("CameraController: capture started");
  return true;
}

void CameraController::stop() {
  if (!running_) return;
  running_ = false;
  cocos2d::log("CameraController: capture stopped");
}
