/*
 * Pins down the tile layout: how many columns and rows a width and a tile count give, how large
 * the grid is, and where tile centres lie.
 */
#include "home/TileGrid.h"

#include <gtest/gtest.h>

TEST(TileGrid, ColumnsFitTheWidthAndNeverOutnumberTheTiles) {
  struct Case {
    float width;
    int count;
    int cols, rows;
    float w, h;
  } cases[] = {
      {640, 2, 2, 1, 420, 200},
      {640, 7, 3, 3, 620, 580},
      {640, 3, 3, 1, 620, 200},
      {100, 3, 1, 3, 220, 580},  // narrower than one tile: still one column
      {1024, 12, 5, 3, 1020, 580},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.count);
    TileGrid grid = TileGrid::forTiles(c.width, c.count);
    EXPECT_EQ(grid.cols, c.cols);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.size.width, c.w);
    EXPECT_EQ(grid.size.height, c.h);
  }
}

// Seven tiles at width 640 make three rows, so tile 6 starts the lowest at y 100 and tile 2 ends
// the top one at 100 + 2 * 190 = 480.
TEST(TileGrid, TilesFillRowsFromTheTopLeft) {
  TileGrid two = TileGrid::forTiles(640, 2);
  EXPECT_EQ(two.centreOf(0), cocos2d::Vec2(110, 100));
  EXPECT_EQ(two.centreOf(1), cocos2d::Vec2(310, 100));
  TileGrid seven = TileGrid::forTiles(640, 7);
  EXPECT_EQ(seven.centreOf(6), cocos2d::Vec2(110, 100));
  EXPECT_EQ(seven.centreOf(2), cocos2d::Vec2(510, 480));
}
