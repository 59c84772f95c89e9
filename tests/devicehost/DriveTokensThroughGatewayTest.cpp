// The Drive tokens from the service: the local store's Drive queue, its
// token refused by Drive, asks for new ones (frame 140) over the real link; the stand-in
// gateway answers reply 136, which the session manager hands on, and the
// queue then uploads to the Drive stand-in with the pushed token. An
// account that does not record to Drive is refused and gets no token.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "gateway/GatewayPeer.h"
#include "gateway/SessionHandlers.h"
#include "support/BoundDeviceLink.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using gatewaypeer::PeerFrame;
using testsupport::CloudStoreProcess;
using testsupport::eventually;

constexpr int kTokensRequest = 140;
constexpr int kSavedReport = 87;

// Every reply 136 the bus delivers, beside the session manager.
class TokenReplies : public abm::EventCustomDelegate {
 public:
  void onEvent(EventCustonServerFrame* frame) override {
    if (frame->getCmd() == FRAME_CMD_DRIVE_TOKENS) bodies.push_back(frame->getBody());
  }
  std::vector<std::string> bodies;
};

struct Tokens {
  std::string access, refresh, folderId;
  int calls = 0;
};

class DriveTokensThroughGatewayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (queue) queue->setMode(false);
    bus->removeListener(&replies);
    ServerChangeMgr::setHooks(shellHooks);
    bound.reset();
    session.reset();
  }

  // Signed in as a PC camera of the fixture account, recording to type.
  void signIn(const std::string& recordingType) {
    bus->resetForTest();
    ServerChangeMgr::resetInstanceForTest();
    bound = std::make_unique<testsupport::BoundDeviceLink>(kModeCamera);
    ASSERT_TRUE(bound->startGateway());
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    account["accountInfo"]["recording_type"] = recordingType;
    // The token the Drive stand-in accepts, so that its use proves it came.
    account["drive"]["accessToken"] = CloudStoreProcess::kDriveToken;
    bound->connect();
    ASSERT_TRUE(bound->bindSession(kWaitMs));
    // Installed once the session is bound: its handshake answers are for
    // a program that signs in, which this one did not.
    session = std::make_unique<gatewaypeer::SessionHandlers>(bound->peer(), account);
    session->install();
    ServerChangeMgr::Hooks hooks;
    hooks.driveTokens = [this](const std::string& access, const std::string& refresh, const std::string& folderId) {
      ++tokens.calls;
      tokens.access = access;
      tokens.refresh = refresh;
      tokens.folderId = folderId;
      queue->setAccessToken(access);
      queue->setRefreshToken(refresh);
      if (!folderId.empty()) queue->setFolderId(folderId);
    };
    ServerChangeMgr::setHooks(hooks);
    bus->addListener(&replies);
  }

  // The Drive queue of the running program, its frames on the real link,
  // its requests to the Drive stand-in; stepped by hand.
  void makeQueue() {
    ASSERT_TRUE(store.start(dir.path()));
    DriveUploadQueue::Hooks h = DriveUploadQueue::defaultHooks();
    h.host = store.driveHost();
    h.http.caFile = store.caFile();
    queue = std::make_unique<DriveUploadQueue>(h);
    queue->setMode(true, false);
    // Tokens of an earlier push that Drive no longer takes.
    queue->setRefreshToken("stale-refresh");
    queue->setAccessToken("stale-token");
    item.path = dir.file("42_1700000000.fm");
    item.fileName = "42_1700000000.fm";
    item.cameraId = 42;
    item.startTime = 1000;
    item.endTime = 61000;
    testsupport::writeFile(item.path, std::string(3000, 'r'));
    ASSERT_TRUE(queue->enqueue(item));
  }

  // Drive refuses the stale token, so the queue asks the service for new
  // ones; the reply comes back over the link and the bus hands it out.
  void askForTokens() {
    EXPECT_FALSE(queue->uploadNext());
    ASSERT_TRUE(bound->peer().waitForFrame([](const PeerFrame& f) { return f.cmd == kTokensRequest; }, kWaitMs))
        << "frame 140 did not reach the gateway";
    ASSERT_TRUE(eventually([&] {
      bus->updateData(0.1f);
      return !replies.bodies.empty();
    }, kWaitMs)) << "reply 136 did not come back";
  }

  abm::EventCustonListenerManager* bus = abm::EventCustonListenerManager::getInstance();
  // The shell's hooks, which the test program installs once for every
  // test: put back, not cleared, so the next test sees the program as it runs.
  ServerChangeMgr::Hooks shellHooks = ServerChangeMgr::currentHooks();
  testsupport::TempDir dir;
  CloudStoreProcess store;
  std::unique_ptr<testsupport::BoundDeviceLink> bound;
  std::unique_ptr<gatewaypeer::SessionHandlers> session;
  std::unique_ptr<DriveUploadQueue> queue;
  DriveUploadItem item;
  TokenReplies replies;
  Tokens tokens;
};

TEST_F(DriveTokensThroughGatewayTest, ADriveAccountGetsItsTokensAndUploadsWithThem) {
  ASSERT_NO_FATAL_FAILURE(signIn("google_drive"));
  ASSERT_NO_FATAL_FAILURE(makeQueue());
  ASSERT_NO_FATAL_FAILURE(askForTokens());
  EXPECT_EQ(stringToJson(replies.bodies[0])["status"].asInt(), 1);
  ASSERT_EQ(tokens.calls, 1);
  EXPECT_EQ(tokens.access, CloudStoreProcess::kDriveToken);
  EXPECT_EQ(tokens.refresh, "fixture-drive-refresh");
  // Drive takes the file with the pushed token; the report goes to the service.
  EXPECT_TRUE(queue->uploadNext());
  EXPECT_EQ(queue->queued(), 0u);
  EXPECT_EQ(testsupport::readFile(dir.path() + "/objects/drive/" + item.fileName), std::string(3000, 'r'));
  PeerFrame report;
  ASSERT_TRUE(bound->peer().waitForFrame([](const PeerFrame& f) { return f.cmd == kSavedReport; }, kWaitMs,
                                         &report));
  EXPECT_EQ(stringToJson(report.payload)["storageType"].asString(), "googleDrive");
}

TEST_F(DriveTokensThroughGatewayTest, AnotherAccountIsRefusedAndGetsNoToken) {
  ASSERT_NO_FATAL_FAILURE(signIn("s3_remote"));
  ASSERT_NO_FATAL_FAILURE(makeQueue());
  ASSERT_NO_FATAL_FAILURE(askForTokens());
  EXPECT_EQ(stringToJson(replies.bodies[0])["status"].asInt(), 0);
  EXPECT_EQ(tokens.calls, 0);
  // Still without a token: nothing is uploaded, the file waits.
  EXPECT_FALSE(queue->uploadNext());
  EXPECT_EQ(queue->queued(), 1u);
}

}  // namespace
