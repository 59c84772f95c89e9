#include "ui/ScreenShape.h"

#include <utility>

#include "WindowShape.h"
#include "ui/LayoutValues.h"

// The values turn with the window, so they stay what start-up made of it.
void ScreenShape::setLandscape(bool landscape) {
  if (!WindowShape::setLandscape(landscape)) return;
  designSize = cocos2d::Size(designSize.height, designSize.width);
  std::swap(screenWidth, screenHeight);
}

bool ScreenShape::isLandscape() { return WindowShape::isLandscape(); }
