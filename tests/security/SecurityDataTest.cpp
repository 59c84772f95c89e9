#include "security/SecurityData.h"

#include <gtest/gtest.h>

#include "../core/FakeGatewayLink.h"

TEST(SecurityData, AsksForTheStatusOnlyWhileEnabled) {
  FakeGatewayLink link;
  SecurityData security;
  security.init();
  security.requestStatus();
  EXPECT_TRUE(link.frames.empty());
  EXPECT_FALSE(security.isRequestPending());

  security.setEnabled(true);
  security.requestStatus();
  ASSERT_EQ(link.frames.size(), 1u);
  EXPECT_EQ(link.frames[0].cmd, 49);
  EXPECT_EQ(link.frames[0].body, "{}");
  EXPECT_EQ(link.frames[0].mode, 0xFE);
  EXPECT_TRUE(security.isRequestPending());

  security.updateState(0, 0);  // a login reply without a panel
  EXPECT_EQ(security.getArmLevel(), 0);
  EXPECT_EQ(security.getArmStatus(), 0);
  security.reset();
  EXPECT_FALSE(security.isEnabled());
  EXPECT_EQ(security.getArmLevel(), -1);
  EXPECT_EQ(security.getArmStatus(), -1);
  EXPECT_EQ(security.getStateName(), "");
}
