// The desktop window's shape. A phone shows a landscape screen by being
// turned; a monitor cannot be, so the window itself takes the landscape
// shape (width and height swapped, the design size likewise) while such a
// screen shows, and the portrait shape back afterwards. UI thread only.
#pragma once

#include "cocos2d.h"

class WindowShape {
 public:
  // Turns the window into the shape asked for; false when it was in it
  // already or there is no window (nothing changes then).
  static bool setLandscape(bool landscape);
  // The design size is wider than high.
  static bool isLandscape();
};
