// Where the home screen's square tiles stand: as many 200-wide columns as
// the width holds (never more than there are tiles), rows 190 apart, and a
// 20/10 margin. Value type; any thread.
#pragma once

#include "cocos2d.h"

struct TileGrid {
  static constexpr float kPitchX = 200;
  static constexpr float kPitchY = 190;
  static constexpr float kMinWidth = 220;  // narrower widths still get one column

  int cols = 1;
  int rows = 0;
  cocos2d::Size size;

  static TileGrid forTiles(float width, int count);
  // The centre of tile i (row by row from the top left) in grid coordinates.
  cocos2d::Vec2 centreOf(int i) const;
};
