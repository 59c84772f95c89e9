// A hub that starts while the service is out of reach, as after a power cut
// when the PC boots before the router: the start-up says it cannot sign in
// and offers Try Again, and once the service is back it signs in by itself,
// with nobody at the window, and serves its cameras.
#include "RealWindowFixture.h"

#include <unistd.h>

#include <filesystem>

#include "account/AutoLogin.h"
#include "base/UserDefaultXml.h"
#include "core/link/SessionState.h"
#include "core/session/HubData.h"
#include "home/HubLayout.h"

namespace {

// The session an earlier sign-in of this PC left in its settings.
constexpr const char* kSavedToken = "00112233445566778899aabbccddeeff";
constexpr int kUserId = 7;
// The account's IP camera at a private address ("Driveway").
constexpr int kPrivateAddressCamera = 13;

}  // namespace

class RealWindowUnattendedStartTest : public RealWindowFixture {
 protected:
  // The hub would try its camera at the private address off this machine:
  // here it is a loopback port bound with nothing listening, refused at once.
  RealWindowUnattendedStartTest() { keepCameraOnLoopback(kPrivateAddressCamera); }

  // The start-up's give-up as it shows with the link down past its wait,
  // and the hub's home above its camera rows: the title bar with the
  // account's hub named, the hub and its state (the rows follow the
  // cameras' state, which a relay changes).
  void layOutStartUpAndHubHome(Image* giveUp, Image* hubHome, Box* hubTop) {
    GatewayLinkPort::install(&downLink_);
    AutoLogin::setClock([this] { return static_cast<int64_t>(harness->clock()); });
    harness->run(AutoLogin::createScene(kModeHub, kUserId, kSavedToken));
    harness->advance(AutoLogin::kLinkWaitSeconds + 1.0f);
    ASSERT_NE(harness->findAnywhere(PopListView::kNodeName), nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(giveUp, "start-up-gave-up"));
    harness->run(cocos2d::Scene::create());
    harness->step();
    AutoLogin::setClock({});

    GatewayLinkPort::install(&quietLink);
    AccountData* data = AccountData::getInstance();
    data->setMode(kModeHub);
    Json::Value modeInfo;
    modeInfo["hubInfo"] = fixtureAccount()["thisPc"]["hub"];
    data->getHubData()->parseHubInfo(jsonToString(modeInfo));
    auto* home = HubLayout::create(designSize);
    ASSERT_NE(home, nullptr);
    harness->runNode(home);
    harness->step();
    ASSERT_NO_FATAL_FAILURE(shoot(hubHome, "hub-home"));
    cocos2d::Node* rows = harness->findAnywhere("rows");
    ASSERT_NE(rows, nullptr);
    *hubTop = Box{0, 0, static_cast<int>(windowSize.width), boxOf(rows).y};
    ASSERT_GT(hubTop->h, static_cast<int>(windowSize.height) / 3);
    // The region tells the two screens apart, far beyond what counts as the same.
    ASSERT_GT(meanDifference(*giveUp, *hubHome, hubTop->x, hubTop->y, hubTop->w, hubTop->h), 2 * kSameScreen);
    harness->run(cocos2d::Scene::create());
    harness->step();
    AccountData::resetInstanceForTest();
    GatewayLinkPort::install(nullptr);
  }

  // This PC signed in as the account's hub before: its settings hold the
  // mode, the user and the session, and the stand-in keeps the session
  // across its own restart.
  void saveHubSession() {
    session->acceptToken(kSavedToken, kUserId);
    std::filesystem::create_directories(home.file("home"));
    cocos2d::UserDefaultXml::Values values = {
        {"Mode", std::to_string(kModeHub)}, {"UserId", std::to_string(kUserId)}, {"Token", kSavedToken}};
    ASSERT_TRUE(testsupport::writeFile(home.file("home/UserDefault.xml"), cocos2d::UserDefaultXml::write(values)));
  }

  testsupport::RecordingLink downLink_;  // never connects (its state stays 0)

  // The FTP address the hub told the service, once it has.
  std::string reportedFtpUrl() const {
    std::string url;
    for (const Json::Value& hub : homeSide->hubs())
      url = gatewaypeer::parse(gatewaypeer::text(hub, "parameters"))["ftpUrl"].asString();
    return url;
  }
};

TEST_F(RealWindowUnattendedStartTest, AHubStartedWhileTheServiceIsAwaySignsInByItselfOnceItIsBack) {
  Image giveUp, hubHome;
  Box hubTop;
  ASSERT_NO_FATAL_FAILURE(layOutStartUpAndHubHome(&giveUp, &hubHome, &hubTop));
  ASSERT_NO_FATAL_FAILURE(saveHubSession());

  // The service is away when the PC starts: the start-up waits for it, then
  // says it cannot sign in and offers Try Again.
  const uint16_t port = peer->port();
  const uint16_t accountPort = peer->accountPort();
  stopGateway();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_TRUE(waitForScreen(giveUp, "start-up-gave-up")) << "difference " << lastDifference << "; log:\n"
                                                          << programLog();

  // The service comes back where it was. Nobody touches the window: the
  // hub signs in with its saved session and shows its home.
  ASSERT_NO_FATAL_FAILURE(startGateway(port, accountPort));
  ASSERT_TRUE(
      eventually([this] { return session->loginCount() == 1 && sessionRequestAfterLast(18); }, kSlowStep, kPoll))
      << "logins " << session->loginCount() << "; log:\n" << programLog();
  auto relogins = framesOf(18);
  ASSERT_EQ(relogins.size(), 1u);
  Json::Value relogin = gatewaypeer::parse(relogins[0].payload);
  EXPECT_EQ(relogin["mode"].asInt(), kModeHub);
  EXPECT_EQ(relogin["token"].asString(), kSavedToken);
  EXPECT_TRUE(waitForScreen(hubHome, "hub-home", &hubTop)) << "difference " << lastDifference << "; log:\n"
                                                          << programLog();
  // And serves its cameras: its FTP server runs and the service knows where.
  EXPECT_TRUE(eventually([this] { return reportedFtpUrl().rfind("127.0.0.1:", 0) == 0; }, kSlowStep, kPoll))
      << "ftpUrl '" << reportedFtpUrl() << "'; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(closeProgram());
  EXPECT_EQ(programLog().find(kSavedToken), std::string::npos);
}
