#pragma once

#include "cocos2d.h"
#include "ui/CocosGUI.h"

// The "Schedule" row that both camera settings screens show, and the way
// from it to the camera's schedule list.
class CameraScheduleRow {
 public:
  // A row as wide as `width` naming whether the camera records on a
  // schedule or around the clock; a tap anywhere on it calls onTap.
  static cocos2d::ui::Widget* create(float width, int cameraId, std::function<void()> onTap);

  // Viewer mode shows the list as the main content; the other modes put it
  // in a scene of its own that comes back to `from`.
  static void openList(cocos2d::ui::Layout* from, int cameraId, bool viewerMode);
};
