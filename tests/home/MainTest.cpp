#include "home/Main.h"

#include <gtest/gtest.h>

TEST(Main, CreatesTheHomeScreenAtTheAskedSizeOrNothing) {
  Main* main = Main::create(cocos2d::Size(1024, 768));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->getContentSize().width, 1024);
  EXPECT_EQ(main->getContentSize().height, 768);
  EXPECT_EQ(Main::create(cocos2d::Size(0, 0)), nullptr);
}
