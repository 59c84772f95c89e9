// The viewer's home against the stand-in gateway on loopback: the fixture
// account signed in through the real link and request queue, its cameras
// answering device commands at their own addresses, and the stand-in's
// pushes changing the open home.
#include <gtest/gtest.h>

#include "account/AccountScreenFixture.h"
#include "gateway/HomeHandlers.h"
#include "home/HomeScreens.h"
#include "home/Main.h"
#include "home/UpdateFirmware.h"
#include "ui/ExternalLink.h"
#include "ui/PopNewsView.h"

using namespace accounttest;

namespace {

constexpr int kPorchAddr = 901;
constexpr int kGardenAddr = 902;

}  // namespace

class HomeRoadTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    if (HasFatalFailure()) return;
    home = std::make_unique<gatewaypeer::HomeHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount(),
                                                      gatewaypeer::HomeHandlers::defaultStore());
    home->install();
    ExternalLink::setOpener([this](const std::string& url) {
      browsed.push_back(url);
      return true;
    });
    // The versions as the stand-in lists them now (the login asked before
    // its home side was installed).
    mgr()->addRequest(8, 0, "{}", kAes, -1);
    ASSERT_TRUE(tickUntil([] { return versionInfo.isObject() && versionInfo.isMember("MODEL"); }));
    askLatestMessage = false;
  }
  void TearDown() override {
    ExternalLink::setOpener(nullptr);
    askLatestMessage = false;
    AccountScreenTest::TearDown();
    home.reset();
  }

  // The real home, as a mode-1 sign-in lands on it.
  Main* goHome() {
    GlobalMethod::setHomeFactory(nullptr);
    GlobalMethod::getInstance()->goToMainScene();
    EXPECT_TRUE(tickUntil([this] { return !cameraTags().empty(); }));
    return shown<Main>();
  }
  std::vector<int> cameraTags() const {
    std::vector<int> tags;
    for (cocos2d::Node* n : harness.findAll("camera")) tags.push_back(n->getTag());
    return tags;
  }
  cocos2d::Node* cameraTile(int id) const {
    for (cocos2d::Node* n : harness.findAll("camera"))
      if (n->getTag() == id) return n;
    return nullptr;
  }

  bool shows(const std::string& part) const {
    for (const std::string& text : harness.visibleTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<gatewaypeer::HomeHandlers> home;
  std::vector<std::string> browsed;
};

TEST_F(HomeRoadTest, TheOpenHomeFollowsTheServersCameraPushes) {
  ASSERT_NE(goHome(), nullptr);
  EXPECT_EQ(cameraTags(), (std::vector<int>{11, 12}));
  EXPECT_EQ(harness.findAll("hub").size(), 1u);

  Json::Value added = stringToJson(R"({"id":13,"name":"Driveway","addr_id":903,"type":1,"parameters":"{}"})");
  home->pushCameraAdd(added);
  ASSERT_TRUE(tickUntil([this] { return cameraTags() == std::vector<int>{11, 12, 13}; }));

  added["name"] = "Front gate";
  home->pushCameraEdit(added);
  ASSERT_TRUE(tickUntil([this] {
    for (cocos2d::Node* n : harness.findAll("camera"))
      if (n->getTag() == 13) return shows("Front gate");
    return false;
  }));

  home->pushCameraRemove(12);
  ASSERT_TRUE(tickUntil([this] { return cameraTags() == std::vector<int>{11, 13}; }));
}

// Only the updated camera's answer moves the wait on: another camera's
// reply, even a success, changes nothing.
TEST_F(HomeRoadTest, AFirmwareUpdateWaitsForTheUpdatedCameraAlone) {
  home->setCameraSilent(kPorchAddr, true);
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(harness.tap(cameraTile(11)));
  tick();
  ASSERT_TRUE(messageHas("Latest Firmware: 3.0.0"));
  auto* offer = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_TRUE(harness.tap(offer->okButton));
  ASSERT_TRUE(tickUntil([this] { return home->deviceCommands(kPorchAddr).size() == 1; }));
  EXPECT_EQ(jsonToString(home->deviceCommands(kPorchAddr)[0]), "{\"command\":2}\n");
  ASSERT_NE(shown<UpdateFirmware>(), nullptr);

  home->sendUnaskedReply(kGardenAddr, 2, 1);
  home->sendUnaskedReply(kGardenAddr, 3, 0);
  for (int i = 0; i < 20; ++i) tick();
  // Proven by what comes next: the Porch's own answer is the first thing
  // the wait screen acts on.
  ASSERT_NE(shown<UpdateFirmware>(), nullptr);
  EXPECT_EQ(messageShown(), "");
  home->sendUnaskedReply(kPorchAddr, 2, 1);
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  EXPECT_TRUE(messageHas("Update Firmware Success"));
}

TEST_F(HomeRoadTest, TheLatestMessageShowsOnceAndDoneKeepsItAway) {
  askLatestMessage = true;
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(tickUntil([this] { return harness.findAs<PopNewsView>(PopListView::kNodeName) != nullptr; }));
  EXPECT_TRUE(shows("Service maintenance"));
  ASSERT_TRUE(harness.tap(harness.findAs<PopNewsView>(PopListView::kNodeName)->doneButton));
  ASSERT_TRUE(tickUntil([this] { return home->acks().size() == 1; }));
  EXPECT_EQ(jsonToString(home->acks()[0]), "{\"action\":\"done\",\"news_id\":31}\n");
  EXPECT_EQ(home->refusedAcks(), 0);
  EXPECT_FALSE(askLatestMessage);

  // After a sign-out the next home asks again, and the answered message
  // does not come back.
  askLatestMessage = true;
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(tickUntil([this] { return harness.findAs<PopNewsView>(PopListView::kNodeName) != nullptr; }));
  EXPECT_TRUE(shows("New camera firmware"));
}
