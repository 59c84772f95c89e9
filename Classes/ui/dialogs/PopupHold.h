// An opener's hold on the pop-up it put on the running scene. The pop-up's
// callbacks hold their opener (a row, a screen) raw, so the opener closes
// the pop-up when it leaves the scene: no callback can then reach it freed.
// UI thread only.
#pragma once

#include "cocos2d.h"

class PopupHold {
 public:
  PopupHold() = default;
  PopupHold(const PopupHold&) = delete;
  PopupHold& operator=(const PopupHold&) = delete;
  ~PopupHold();

  // Holds popup in place of the one before (which is closed); null closes.
  void hold(cocos2d::Node* popup);
  // The held pop-up while it is still on screen, else null.
  cocos2d::Node* shown() const;
  // Removes the held pop-up with cleanup, if it is still shown, and lets go.
  void close();

 private:
  cocos2d::Node* popup_ = nullptr;
};
