// The security model's mode changes: which command each mode sends and the
// panel code they carry, taken from the settings.
#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "core/FakeGatewayLink.h"
#include "security/SecurityData.h"
#include "support/TempDir.h"

namespace {

// Uses a writable home of its own, as the test stores a setting. With no code stored the default
// one is sent; after "8642" is stored, the next command carries it, so the setting is read at each
// change.
TEST(SecurityMode, EachModeSendsItsCommandWithThePanelCode) {
  testsupport::WritableHome home;
  FakeGatewayLink link;
  struct Case {
    const char* mode;
    int cmd;  // 0: nothing sent
  } cases[] = {{"disarm", 50}, {"arm_away", 51}, {"arm_stay", 52}, {"arm", 0}, {"", 0}};
  // An unknown or empty mode must return false and send nothing. The link is cleared for each
  // case, so one frame means one command from that call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    link.clear();
    EXPECT_EQ(SecurityData::getInstance()->setMode(c.mode), c.cmd != 0);
    if (c.cmd == 0) {
      EXPECT_TRUE(link.frames.empty());
      continue;
    }
    ASSERT_EQ(link.frames.size(), 1u);
    EXPECT_EQ(link.frames[0].cmd, c.cmd);
    EXPECT_EQ(link.frames[0].mode, 0xFE);
    EXPECT_EQ(link.frames[0].target, -1);
    EXPECT_EQ(link.frames[0].body, std::string("{\"pin\":\"") + SecurityData::kDefaultPin + "\"}\n");
  }
  cocos2d::UserDefault::getInstance()->setStringForKey(SecurityData::kPinSetting, "8642");
  link.clear();
  SecurityData::getInstance()->setMode("disarm");
  ASSERT_EQ(link.frames.size(), 1u);
  EXPECT_EQ(link.frames[0].body, "{\"pin\":\"8642\"}\n");
}

}  // namespace
