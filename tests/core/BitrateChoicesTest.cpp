/*
 * Checks that a width:height text picks one of three bitrate lists by its smaller side, as names
 * or as plain numbers.
 */
#include "core/base/BitrateChoices.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(BitrateChoices, BitrateChoicesFollowTheSmallerSide) {
  const std::vector<std::string> low = {"64k", "128k", "256k", "384k", "512k", "768k", "1024k"};
  const std::vector<std::string> mid = {"128k", "256k", "384k", "512k", "768k", "1024k", "1536k"};
  const std::vector<std::string> high = {"256k", "384k", "512k", "768k", "1024k", "1536k", "2048k"};
  EXPECT_EQ(getBitrateNames("640:480"), low);
  EXPECT_EQ(getBitrateNames("800:600"), mid);
  EXPECT_EQ(getBitrateNames("1280:720"), high);
  EXPECT_EQ(getBitrateNames("720:1280"), high);
  // The smaller side decides: 480 is still low, 481 is already mid, and 720 is high in either
  // orientation.
  EXPECT_EQ(getBitrateNames("1920:481"), mid);
  // Missing numbers land in the lowest list.
  EXPECT_EQ(getBitrateNames(":"), low);
  EXPECT_EQ(getBitrateNames("99999999999999:99999999999"), high);
  EXPECT_TRUE(getBitrateNames("1280x720").empty());
  EXPECT_TRUE(getBitrateValues("").empty());
  EXPECT_EQ(getBitrateValues("1280:720"), (std::vector<int>{256, 384, 512, 768, 1024, 1536, 2048}));
  EXPECT_EQ(getBitrateValues("+640:-1"), (std::vector<int>{64, 128, 256, 384, 512, 768, 1024}));
}
