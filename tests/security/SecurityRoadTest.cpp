// The security road against the stand-in gateway on loopback: the fixture
// account signed in through the real link, the home's title showing the
// state, the panel opened from the side menu, arm and disarm with the
// panel code, the delays running out, a tripped sensor and its alarm, and a
// second client of the account told every change.
#include <gtest/gtest.h>

#include "account/AccountScreenFixture.h"
#include "gateway/PeerJson.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/SecurityHandlers.h"
#include "home/Main.h"
#include "security/SecurityData.h"
#include "security/SecurityItem.h"
#include "security/SecurityLayer.h"
#include "support/LogCapture.h"
#include "ui/widgets/TopBar.h"

using accounttest::AccountScreenTest;

namespace {

constexpr int kSecondAddr = 777;
constexpr const char* kSecondToken = "00112233445566778899aabbccddeeff";

}  // namespace

class SecurityRoadTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    if (HasFatalFailure()) return;
    security = std::make_unique<gatewaypeer::SecurityHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount());
    security->install();
    // The fixture's client starts on a fresh bus: the model joins it.
    SecurityData::getInstance()->init();
    // The viewer's container switches the model on as the program's does.
    BaseSceneControl::setSecuritySwitch([](bool on) {
      SecurityData* model = SecurityData::getInstance();
      model->setEnabled(on);
      if (on) model->requestStatus();
    });
    security->setDelaySource([this] { return gatewaypeer::compact(screens->storedOption("security_parameters")); });
    secondSignedIn();
  }
  void TearDown() override {
    second.close();
    BaseSceneControl::setSecuritySwitch([](bool) {});
    AccountScreenTest::TearDown();
    SecurityData::getInstance()->reset();
    security.reset();
    AccountData::getInstance()->setAlarmShown(false);
  }
  // Another client of the same account, bound to the fixture user.
  void secondSignedIn() { signInSecondClient(second, kSecondAddr, kSecondToken); }
  // The second client heard this state pushed.
  bool secondHeard(int level, int status) {
    return second.waitFor([&](const gatewaypeer::PeerFrame& f) {
      Json::Value v = gatewaypeer::parse(f.payload);
      return f.cmd == 48 && v["arm_level"] == level && v["arm_status"] == status;
    }, 5000);
  }
  std::string homeTitle() const {
    Main* home = shown<Main>();
    return home && home->isRunning() && home->topBar ? home->topBar->titleText->getString() : "";
  }
  SecurityLayer* panel() const { return shown<SecurityLayer>(); }
  std::string panelTitle() const {
    return panel() && panel()->isRunning() ? panel()->topBar->titleText->getString() : "";
  }
  void confirm() {
    ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere(PopListView::kNodeName) != nullptr; }, 100));
    auto* box = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(harness.tap(box->okButton));
  }

  std::unique_ptr<gatewaypeer::SecurityHandlers> security;
  gatewaypeer::RawGatewayClient second;
};

TEST_F(SecurityRoadTest, ArmFromThePanelAndEveryClientFollows) {
  testsupport::LogCapture log;
  GlobalMethod::setHomeFactory(nullptr);
  GlobalMethod::getInstance()->goToMainScene();
  ASSERT_TRUE(tickUntil([this] { return homeTitle() == "DISARMED"; }));

  // The side menu's Security row opens the panel.
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("hide") != nullptr; }));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("hide")));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("MenuList") != nullptr; }));
  for (int i = 0; i < 12; ++i) tick();
  ASSERT_TRUE(tapMenuRow("Security"));
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "DISARMED"; }));
  // The panel slides back into place as the menu goes.
  ASSERT_TRUE(tickUntil([] { return container()->getPart(BaseSceneControl::kContent)->getPositionX() == 0; }));

  // Arm away: the exit delay of the account's options runs first.
  ASSERT_TRUE(harness.tap(panel()->secondItem()));
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "EXIT DELAY"; }));
  EXPECT_TRUE(secondHeard(3, 1));
  EXPECT_EQ(security->modeRequests().back()["pin"].asString(), SecurityData::panelPin());
  security->endDelay();
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "ARMED AWAY"; }));
  EXPECT_TRUE(secondHeard(3, 0));

  // Disarm, asked first.
  ASSERT_TRUE(harness.tap(panel()->firstItem()));
  confirm();
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "DISARMED"; }));
  EXPECT_TRUE(secondHeard(1, 0));

  // Armed stay, a door opens: the entry delay, then the alarm and the siren
  // over every screen.
  ASSERT_TRUE(harness.tap(panel()->firstItem()));
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "EXIT DELAY"; }));
  security->endDelay();
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "ARMED STAY"; }));
  security->trip();
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "ENTRY DELAY"; }));
  EXPECT_TRUE(secondHeard(2, 2));
  security->endDelay();
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "ALARM"; }));
  EXPECT_TRUE(secondHeard(2, 9));
  EXPECT_TRUE(AccountData::getInstance()->isAlarmShown());
  EXPECT_NE(harness.findAnywhere("alarm"), nullptr);

  // The other client disarms: the siren here stops and the panel follows.
  ASSERT_TRUE(second.send(kSecondAddr, -1, 50, 0, "{\"pin\":\"" + SecurityData::panelPin() + "\"}\n", true));
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "DISARMED"; }));
  EXPECT_FALSE(AccountData::getInstance()->isAlarmShown());
  EXPECT_EQ(security->state()["arm_level"].asInt(), 1);

  // The panel code never reaches the log.
  EXPECT_TRUE(log.matching({"\"pin\""}).empty());
  EXPECT_TRUE(log.matching({"{\"pin"}).empty());
}

TEST_F(SecurityRoadTest, AWrongPanelCodeIsRefusedAndSaid) {
  cocos2d::UserDefault::getInstance()->setStringForKey(SecurityData::kPinSetting, "0000");
  GlobalMethod::setHomeFactory(nullptr);
  GlobalMethod::getInstance()->goToMainScene();
  ASSERT_TRUE(tickUntil([this] { return homeTitle() == "DISARMED"; }));
  ASSERT_TRUE(SecurityLayer::open());
  ASSERT_TRUE(tickUntil([this] { return panelTitle() == "DISARMED"; }));
  ASSERT_TRUE(harness.tap(panel()->firstItem()));
  ASSERT_TRUE(tickUntil([this] { return messageHas("Wrong PIN"); }));
  cocos2d::UserDefault::getInstance()->setStringForKey(SecurityData::kPinSetting, "");
  EXPECT_EQ(security->state()["arm_level"].asInt(), 1);
  EXPECT_EQ(panelTitle(), "DISARMED");
}
