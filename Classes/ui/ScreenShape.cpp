#include "ui/ScreenShape.h"

#include <utility>

#include "WindowShape.h"
#include "ui/LayoutValues.h"
#include "ui/PopListView.h"

// The values turn with the window, so they stay what start-up made of it.
void ScreenShape::setLandscape(bool landscape) {
  if (!WindowShape::setLandscape(landscape)) return;
  cocos2d::Size before = designSize;
  designSize = cocos2d::Size(designSize.height, designSize.width);
  std::swap(screenWidth, screenHeight);
  PopListView::fitOpenToShape(before);
}

bool ScreenShape::isLandscape() { return WindowShape::isLandscape(); }
