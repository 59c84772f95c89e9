#include <gtest/gtest.h>

#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"

TEST(LinuxNetLinkPort, PresentsTheLinkToTheSessionStore) {
  SessionState::getInstance()->reset();
  LinuxNetMgr::Options options;
  options.startThreads = false;
  LinuxNetMgr link(options);
  link.Start();
  LinuxNetLinkPort port(&link);
  EXPECT_EQ(port.getConnectState(), CONNECT_NONE);
  EXPECT_FALSE(port.isLoggedIn());
  EXPECT_FALSE(port.sendFrame(3, 0, "{}", 0xFD, -1));  // not connected
  port.setHeartbeatTimeout(0);
  EXPECT_EQ(link.getHeartBeatTimeout(), 5);
  port.setHeartbeatTimeout(9);
  EXPECT_EQ(link.getHeartBeatTimeout(), 9);
  EXPECT_FALSE(port.sendLanMessage(2, 3, 0xFD, "{}", "127.0.0.1"));
  port.update(0.1f);
  port.requestReconnect(true);  // nothing to reconnect: stays as it was
  EXPECT_EQ(port.getConnectState(), CONNECT_NONE);
}
