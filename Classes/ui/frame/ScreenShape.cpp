#include "ui/frame/ScreenShape.h"

#include <utility>

#include "WindowShape.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"

// The values turn with the window, so they stay what start-up made of it.
void ScreenShape::setLandscape(bool landscape) {
  if (!WindowShape::setLandscape(landscape)) return;
  cocos2d::Size before = designSize;
  designSize = cocos2d::Size(designSize.height, designSize.width);
  std::swap(screenWidth, screenHeight);
  PopListView::fitOpenToShape(before);
}

bool ScreenShape::isLandscape() { return WindowShape::isLandscape(); }
