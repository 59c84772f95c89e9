/*
 * Checks that the mask helpers number bits from 1 to 16, so position 3 is 0x0004 and 16 is 0x8000,
 * while positions outside that range read false and change nothing.
 */
#include "core/base/DayMask.h"

#include <cstdint>

#include <gtest/gtest.h>

TEST(DayMask, DayMaskBits) {
  EXPECT_TRUE(testMaskBit(0x0041, 1));
  EXPECT_TRUE(testMaskBit(0x0041, 7));
  EXPECT_FALSE(testMaskBit(0x0041, 2));
  EXPECT_FALSE(testMaskBit(0xffff, 0));
  EXPECT_FALSE(testMaskBit(0xffff, 17));
  EXPECT_FALSE(testMaskBit(0xffff, -1));
  uint16_t mask = 0;
  setMaskBit(mask, 3);
  EXPECT_EQ(mask, 0x0004);
  setMaskBit(mask, 16);
  EXPECT_EQ(mask, 0x8004);
  setMaskBit(mask, 0);
  setMaskBit(mask, 40);
  EXPECT_EQ(mask, 0x8004);
  clearMaskBit(mask, 3);
  EXPECT_EQ(mask, 0x8000);
  clearMaskBit(mask, 0);
  EXPECT_EQ(mask, 0x8000);
}
