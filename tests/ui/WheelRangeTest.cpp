#include "ui/dates/WheelRange.h"

#include <gtest/gtest.h>

namespace {

struct StepCase {
  int minimum, maximum, value, k;
  int previous, next;
};

TEST(WheelRangeTest, StepsWrapAtBothEnds) {
  const StepCase cases[] = {
      {0, 59, 59, 1, 58, 0},   // minutes: 59 -> 00
      {0, 59, 0, 1, 59, 1},    // and back
      {0, 59, 58, 5, 53, 3},   // a fling of five cells over the end
      {1, 24, 24, 1, 23, 1},   // hours from 1: 24 -> 01
      {1, 24, 1, 2, 23, 3},
      {0, 23, 23, 5, 18, 4},
      {1, 24, 0, 1, 23, 1},    // an hour outside the range steps from where it is
      {1, 24, 0, 2, 22, 2},
  };
  for (const auto& c : cases) {
    WheelRange range(c.minimum, c.maximum);
    EXPECT_EQ(range.previous(c.value, c.k), c.previous) << c.minimum << ".." << c.maximum << " v=" << c.value;
    EXPECT_EQ(range.next(c.value, c.k), c.next) << c.minimum << ".." << c.maximum << " v=" << c.value;
  }
}

TEST(WheelRangeTest, UnsetRangeKeepsTheValue) {
  WheelRange range;
  EXPECT_EQ(range.count(), 0);
  EXPECT_EQ(range.next(7, 5), 7);
  EXPECT_EQ(range.previous(7, 5), 7);
}

TEST(WheelRangeTest, LabelsAreTwoDigitsAndParseLikeAtoi) {
  EXPECT_EQ(WheelRange::label(0), "00");
  EXPECT_EQ(WheelRange::label(7), "07");
  EXPECT_EQ(WheelRange::label(24), "24");
  EXPECT_EQ(WheelRange::parseLabel("07"), 7);
  EXPECT_EQ(WheelRange::parseLabel(""), 0);
  EXPECT_EQ(WheelRange::parseLabel("x"), 0);
  EXPECT_EQ(WheelRange::parseLabel("59"), 59);
}

TEST(WheelRangeTest, CellHeightNeverZero) {
  EXPECT_EQ(WheelRange::cellHeight(300), 100);
  EXPECT_EQ(WheelRange::cellHeight(2), 1);
  EXPECT_EQ(WheelRange::cellHeight(0), 1);
  // A wheel smaller than three units still settles (no division by zero).
  EXPECT_EQ(WheelRange::settleOffset(10, 3.5f, WheelRange::cellHeight(2)), 0);
}

struct SettleCase {
  float upper, y;
  int cell;
  float settled;
};

TEST(WheelRangeTest, SettleLandsOnNearestCellAndKeepsTheFraction) {
  const SettleCase cases[] = {
      {1400, 130.7f, 100, 100.7f},  // a slow drag past a cell boundary
      {0, 130.7f, 100, 100.7f},     // same from a zero upper bound
      {1400, 170.2f, 100, 200.2f},
      {1400, 150.0f, 100, 200.0f},  // exactly half way goes to the upper cell
      {1400, -30.0f, 100, 0.0f},
      {1400, -80.0f, 100, -100.0f},
      {1400, 500.5f, 100, 500.5f},  // already on a boundary
  };
  for (const auto& c : cases) {
    float y = c.y + WheelRange::settleOffset(c.upper, c.y, c.cell);
    EXPECT_NEAR(y, c.settled, 1e-3) << "upper=" << c.upper << " y=" << c.y;
  }
}

}  // namespace
