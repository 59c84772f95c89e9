/*
 * Works out how many columns and rows the tiles need and where each one's centre lies.
 */
#include "home/TileGrid.h"

#include <algorithm>
#include <cmath>

TileGrid TileGrid::forTiles(float width, int count) {
  // Width 1080 with 7 tiles: 1060 / 200 gives 5 columns, so 2 rows and a 1020 x 390 grid.
  TileGrid grid;
  int fit = (static_cast<int>(std::max(kMinWidth, width)) - 20) / static_cast<int>(kPitchX);
  grid.cols = std::max(1, std::min(count, fit));
  grid.rows = count > 0 ? static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(grid.cols))) : 0;
  grid.size = cocos2d::Size(grid.cols * kPitchX + 20, grid.rows * kPitchY + 10);
  return grid;
}

cocos2d::Vec2 TileGrid::centreOf(int i) const {
  float x = static_cast<float>(i % cols) * kPitchX + 90 + 20;
  float y = size.height - (static_cast<float>(i / cols) * kPitchY + 90 + 10);
  return cocos2d::Vec2(x, y);
}
