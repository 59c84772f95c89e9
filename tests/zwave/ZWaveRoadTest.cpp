// The Z-Wave road against the stand-in gateway on loopback: the fixture
// account signed in through the real link, its devices on the home screen,
// a device's screen opened from its button, a switch thrown at the emulated
// hub, and a change the hub pushes shown at once.
#include <gtest/gtest.h>

#include "account/AccountScreenFixture.h"
#include "core/base/FrameCmd.h"
#include "gateway/ZWaveHandlers.h"
#include "home/Main.h"
#include "ui/lists/ItemPopEditBox.h"
#include "support/ScreenTestSetup.h"
#include "zwave/screens/ZWaveAddDevice.h"
#include "zwave/screens/ZWaveAddDeviceSetting.h"
#include "zwave/screens/ZWaveControllerSettings.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/screens/ZWaveRemoveDevice.h"
#include "zwave/screens/ZWaveDeviceSettings.h"
#include "zwave/screens/ZWaveDeviceEventListScene.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/icons/ZWaveIconSwitch.h"
#include "zwave/icons/ZWaveMainIcon.h"
#include "zwave/models/ZWaveModelMultipleSwitch.h"
#include "zwave/models/ZWaveModelSwitch.h"
#include "zwave/store/ZWaveReport.h"

using accounttest::AccountScreenTest;

namespace {

constexpr int kHallSwitch = 101;
constexpr int kDeskDimmer = 102;

}  // namespace

class ZWaveRoadTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the code below would go on with a sign-in that did not finish.
    if (HasFatalFailure()) return;
    // The limit is static and outlasts a test; left over, it could hold back reads that the next
    // test waits for.
    ZWaveReport::resetReadLimit();
    zwave = std::make_unique<gatewaypeer::ZWaveHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount(),
                                                        gatewaypeer::ZWaveHandlers::defaultStore());
    zwave->install();
    // The store as a sign-in fills it: the server's lists, asked again now
    // that the stand-in has its Z-Wave side.
    store()->clear();
    mgr()->addRequest(FRAME_CMD_ZWAVE_CONTROLLER_LIST, 0, "{}", kAes, -1);
    mgr()->addRequest(FRAME_CMD_ZWAVE_DEVICE_LIST, 0, "{}", kAes, -1);
    // The two lists come in separate replies, so both are waited for. The store was emptied just
    // before, so the 15 devices can be none but those of the new reply.
    ASSERT_TRUE(tickUntil([] { return store()->getDeviceList().size() == 15 && !store()->getControllerList().empty(); }));
  }
  // The handlers stay alive while the base tears down the screens and the session. The store is a
  // singleton, so it is emptied last to keep these devices out of the next test.
  void TearDown() override {
    AccountScreenTest::TearDown();
    zwave.reset();
    store()->clear();
  }
  static ZWaveData* store() { return ZWaveData::getInstance(); }

  // Finds a device's panel through its child node named "state": the parent must be of the
  // requested type and show the requested device. Returns null while no such panel is on screen,
  // which lets tests poll it.
  template <class T>
  T* panelOf(int deviceId) const {
    for (cocos2d::Node* n : harness.findAll("state")) {
      if (auto* p = dynamic_cast<T*>(n->getParent()); p && p->getDeviceId() == deviceId) return p;
    }
    return nullptr;
  }
  // Tiles share one node name and carry their device id as the tag. Returns null until the home
  // screen has built the tile.
  ZWaveMainIcon* tile(int deviceId) const {
    for (cocos2d::Node* n : harness.findAll(ZWaveMainIcon::kNodeName))
      if (n->getTag() == deviceId) return dynamic_cast<ZWaveMainIcon*>(n);
    return nullptr;
  }

  // Held by pointer because the handlers need the peer, which is ready only after the base SetUp.
  std::unique_ptr<gatewaypeer::ZWaveHandlers> zwave;
};

namespace {

// Every reply the client receives, as the bus hands it over.
struct Replies : abm::EventCustomDelegate {
  // Listening starts here, so a test creates the object before it sends the request. The
  // destructor unregisters it, or the bus would keep a pointer to a dead object.
  Replies() { abm::EventCustonListenerManager::getInstance()->addListener(this); }
  ~Replies() override { abm::EventCustonListenerManager::getInstance()->removeListener(this); }
  // Keeps type 1 frames, the replies; pushed reports are passed over. Bodies are stored per
  // command in order of arrival.
  void onEvent(EventCustonServerFrame* frame) override {
    if (frame->getType() == 1) bodies[frame->getCmd()].push_back(frame->getBody());
  }
  // Asking for a command with no reply yet creates an empty list, so tests can poll with empty().
  std::map<uint8_t, std::vector<std::string>> bodies;
};

}  // namespace

TEST_F(ZWaveRoadTest, ASwitchThrownFromItsScreenAndOneThrownAtTheWall) {
  GlobalMethod::setHomeFactory(nullptr);
  GlobalMethod::getInstance()->goToMainScene();
  ASSERT_TRUE(tickUntil([this] { return tile(kHallSwitch) != nullptr; }));
  EXPECT_EQ(harness.findAll(ZWaveMainIcon::kNodeName).size(), 15u);
  // The lock and the sensors asked their hub once each for a fresh value.
  ASSERT_TRUE(tickUntil([this] { return zwave->reads().size() >= 6; }));

  // The first Z-Wave button, in the grid's first row after the cameras.
  ZWaveMainIcon* hall = tile(kHallSwitch);
  ASSERT_TRUE(harness.tap(hall));
  ASSERT_TRUE(tickUntil([this] { return panelOf<ZWaveModelSwitch>(kHallSwitch) != nullptr; }));
  EXPECT_EQ(shownViewName(), ZWaveDeviceView::kViewName);
  EXPECT_FALSE(overlayShown());
  ZWaveModelSwitch* panel = panelOf<ZWaveModelSwitch>(kHallSwitch);
  EXPECT_FALSE(panel->isOn());

  ASSERT_TRUE(harness.tap(panel->upperButton()));
  ASSERT_TRUE(tickUntil([&] { return panel->isOn(); }));
  // The new state is checked in three places: the panel above, the hub's own entry here and the
  // client's store below. The arguments are device, instance, class and index.
  EXPECT_EQ(zwave->entry(kHallSwitch, 1, 0x25, 0)["value"], true);
  EXPECT_EQ(messageShown(), "");
  EXPECT_EQ(ZWaveData::getDeviceValue(kHallSwitch, 1, 0x25, 0), true);

  // The wall switch: the hub pushes, the screen follows.
  ASSERT_TRUE(zwave->changeValue(kHallSwitch, 1, 0x25, 0, false));
  ASSERT_TRUE(tickUntil([&] { return !panel->isOn(); }));
  // The picture with "close" in its name is the one for off.
  EXPECT_EQ(panel->stateImage(), "zwave_device/zwave_device_switch_close.png");
}

TEST_F(ZWaveRoadTest, TheHubRefusesWhatItCannotTake) {
  auto* view = ZWaveDeviceView::create(cocos2d::Director::getInstance()->getVisibleSize(), kDeskDimmer);
  GlobalMethod::getInstance()->setMainContent(view, ZWaveDeviceView::kViewName, ZWaveDeviceView::kViewName, false);
  ASSERT_TRUE(tickUntil([this] { return panelOf<ZWaveModelMultipleSwitch>(kDeskDimmer) != nullptr; }));
  auto* dimmer = panelOf<ZWaveModelMultipleSwitch>(kDeskDimmer);
  EXPECT_EQ(dimmer->level(), 30);
  dimmer->sendValue(70);
  ASSERT_TRUE(tickUntil([&] { return dimmer->level() == 70; }));

  // A level the class does not take, and a write to the offline hub.
  Json::Value bad;
  // The frame is built by hand and sent past the panel, so the refusal tested is the gateway's and
  // not a check in the screen.
  bad["deviceId"] = kDeskDimmer;
  bad["nodeId"] = 3;
  bad["instance"] = 1;
  bad["classId"] = 0x26;
  bad["index"] = 0;
  bad["value"] = 150;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_SET_VALUE, 0, jsonToString(bad), kAes, zwave->hubAddrId());
  ASSERT_TRUE(tickUntil([this] { return messageHas("may be offline"); }));
  // Both refusals show the same text, so this box must go or the second wait would be satisfied by
  // it at once.
  closeMessage();
  EXPECT_EQ(zwave->entry(kDeskDimmer, 1, 0x26, 0)["value"].asInt(), 70);
  // An ordinary level this time, which leaves the target, hub 961, as the reason for the refusal.
  bad["value"] = 20;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_SET_VALUE, 0, jsonToString(bad), kAes, 961);
  ASSERT_TRUE(tickUntil([this] { return messageHas("may be offline"); }));
  EXPECT_EQ(dimmer->level(), 70);
}

TEST_F(ZWaveRoadTest, AResetPassesTheServersPasswordGateOnce) {
  auto* menu = ZWaveControllerSettings::create(cocos2d::Director::getInstance()->getVisibleSize(), zwave->hubAddrId(),
                                               0xE1A2B3C4u);
  GlobalMethod::getInstance()->setMainContent(menu, ZWaveControllerSettings::kViewName,
                                              ZWaveControllerSettings::kViewName, false);
  ASSERT_TRUE(tickUntil([&] { return menu->page() == ZWaveControllerSettings::Page::Menu; }));

  // A reset that no verified password let through is refused.
  Replies replies;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_RESET, 0, "{}", kAes, zwave->hubAddrId());
  ASSERT_TRUE(tickUntil([&] { return !replies.bodies[FRAME_CMD_ZWAVE_RESET].empty(); }));
  // Status 0 is the refusal. It is read from the reply itself, since the frame was sent without
  // the settings screen.
  EXPECT_EQ(stringToJson(replies.bodies[FRAME_CMD_ZWAVE_RESET][0])["status"].asInt(), 0);
  EXPECT_EQ(zwave->resets(), 0);

  // Opens the password step through the row's handler. A wrong password must leave the reset count
  // at 0, and its message is closed before the second try.
  menu->onRowClicked("reset");
  menu->passwordField()->setText("not it");
  menu->sendPasswordCheck();
  ASSERT_TRUE(tickUntil([this] { return messageHas("The password is invalid!"); }));
  closeMessage();
  EXPECT_EQ(zwave->resets(), 0);

  menu->passwordField()->setText("correct horse");
  menu->sendPasswordCheck();
  ASSERT_TRUE(tickUntil([&] { return menu->page() == ZWaveControllerSettings::Page::Reset; }));
  // The page changes before the reset is known to have reached the hub, so the count gets a wait
  // of its own.
  ASSERT_TRUE(tickUntil([this] { return zwave->resets() == 1; }));
  // The hub's "device list changed" makes the store ask again: its devices are gone.
  ASSERT_TRUE(tickUntil([] { return store()->getDeviceList().empty(); }));
  EXPECT_EQ(messageShown(), "");
  EXPECT_EQ(menu->page(), ZWaveControllerSettings::Page::Reset);
}

TEST_F(ZWaveRoadTest, ADevicePressedDuringExclusionIsGone) {
  constexpr int kSiren = 114;
  // Makes sure the siren is there to begin with; otherwise its absence later would prove nothing.
  ASSERT_TRUE(store()->hasDevice(kSiren));
  auto* view = ZWaveRemoveDevice::create(cocos2d::Director::getInstance()->getVisibleSize(), zwave->hubAddrId(),
                                         0xE1A2B3C4u);
  GlobalMethod::getInstance()->setMainContent(view, ZWaveRemoveDevice::kViewName, ZWaveRemoveDevice::kViewName, false);
  // At step 3 the hub is in exclusion mode, so a press on the device counts from here on.
  ASSERT_TRUE(tickUntil([&] { return view->getStep() == 3; }));
  ASSERT_TRUE(zwave->pressToRemove(kSiren));
  ASSERT_TRUE(tickUntil([this] { return messageHas("The zwave Device(Siren) has been deleted"); }));
  EXPECT_FALSE(store()->hasDevice(kSiren));
  // The hub left exclusion mode after the removal without the test asking for it.
  EXPECT_FALSE(zwave->excluding());

  // Leaving in the middle takes the hub out of exclusion mode.
  closeMessage();
  // A second removal screen is needed because the first has finished its run.
  view = ZWaveRemoveDevice::create(cocos2d::Director::getInstance()->getVisibleSize(), zwave->hubAddrId(), 0xE1A2B3C4u);
  GlobalMethod::getInstance()->setMainContent(view, ZWaveRemoveDevice::kViewName, ZWaveRemoveDevice::kViewName, false);
  ASSERT_TRUE(tickUntil([&] { return view->getStep() == 3; }));
  EXPECT_TRUE(zwave->excluding());
  // Nothing on the removal screen is tapped, so the command that ends exclusion has to come from
  // leaving it. It crosses the link, hence the wait.
  GlobalMethod::getInstance()->showMain();
  ASSERT_TRUE(tickUntil([this] { return !zwave->excluding(); }));
}

TEST_F(ZWaveRoadTest, ADeviceJoinsIsNamedAndShown) {
  auto* menu = ZWaveControllerSettings::create(cocos2d::Director::getInstance()->getVisibleSize(), zwave->hubAddrId(),
                                               0xE1A2B3C4u);
  GlobalMethod::getInstance()->setMainContent(menu, ZWaveControllerSettings::kViewName,
                                              ZWaveControllerSettings::kViewName, false);
  ASSERT_TRUE(tickUntil([&] { return menu->page() == ZWaveControllerSettings::Page::Menu; }));
  menu->onRowClicked("add");
  ZWaveAddDevice* adding = nullptr;
  // The screen is looked up anew on each tick, as it does not exist at first. On failure the step
  // reached is printed, or -1 if it was not found, with any message on screen.
  ASSERT_TRUE(tickUntil([&] {
    adding = dynamic_cast<ZWaveAddDevice*>(harness.findAnywhere(ZWaveAddDevice::kViewName));
    return adding && adding->getStep() == 3;
  })) << (adding ? adding->getStep() : -1) << " " << messageShown();
  EXPECT_TRUE(zwave->including());

  // A lock joins: the server's record still says it is being interviewed.
  Json::Value lock = zwave->device(105);
  lock.removeMember("id");
  lock["node_id"] = 30;
  lock["name"] = "Zwave Device";
  lock["parameters"]["generic"] = 0x40;
  int id = zwave->pressToInclude(lock);
  ASSERT_GT(id, 0);
  // The add screen must pick up the new id while the interview is still running; the setup screen
  // follows once finishInterview ends it.
  ASSERT_TRUE(tickUntil([&] { return adding->getNewDeviceId() == id; }));
  ASSERT_TRUE(zwave->finishInterview(id, Json::Value(Json::objectValue)));
  ZWaveAddDeviceSetting* setup = nullptr;
  ASSERT_TRUE(tickUntil([&] {
    setup = dynamic_cast<ZWaveAddDeviceSetting*>(harness.findAnywhere(ZWaveAddDeviceSetting::kViewName));
    return setup != nullptr;
  }));
  // Inclusion mode is over by the time the setup screen shows, before anything is saved.
  EXPECT_FALSE(zwave->including());
  setup->getNameRow()->setValue("Cellar Lock");
  setup->save();
  ASSERT_TRUE(tickUntil([this] { return messageHas("Saved successfully!"); }));
  // Name and icon are checked in the server's record and again in the client's store, since a save
  // that reached one side alone would pass half of these checks.
  Json::Value saved = zwave->device(id);
  EXPECT_EQ(saved["name"].asString(), "Cellar Lock");
  EXPECT_EQ(saved["custom_config"]["icon"].asInt(), 5);
  EXPECT_EQ(saved["custom_config"]["sensor_type"].asInt(), 2);
  EXPECT_EQ(store()->getDevice(id).name, "Cellar Lock");
  EXPECT_EQ(store()->getDevice(id).icon, 5);
  closeMessage();
  // Closing the message leads on to the new device's own screen.
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("ZWaveDeviceView") != nullptr; }));
}

TEST_F(ZWaveRoadTest, AFailedNodeIsRemovedFromItsSettings) {
  constexpr int kSiren = 114;
  // Builds a new settings screen for each check, so the second starts without anything left from
  // the first.
  auto openSettings = [this] {
    auto* view = ZWaveDeviceSettings::create(cocos2d::Director::getInstance()->getVisibleSize(), kSiren);
    GlobalMethod::getInstance()->setMainContent(view, ZWaveDeviceSettings::kViewName, ZWaveDeviceSettings::kViewName,
                                                false);
    return view;
  };
  // A node that still answers stays.
  openSettings()->checkFailedNode();
  ASSERT_TRUE(tickUntil([this] { return messageHas("working properly"); }));
  closeMessage();
  EXPECT_TRUE(store()->hasDevice(kSiren));

  // From here the hub reports the node as failed, which turns the same check into an offer to
  // remove it.
  ASSERT_TRUE(zwave->setFailed(kSiren, true));
  openSettings()->checkFailedNode();
  // The question is the settings screen's own dialog.
  PopListView* confirm = nullptr;
  ASSERT_TRUE(tickUntil([&] {
    confirm = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    return confirm != nullptr;
  }));
  // Until OK is tapped the server still has the record: the check alone deletes nothing.
  EXPECT_TRUE(zwave->device(kSiren).isObject());
  harness.tap(confirm->okButton);
  ASSERT_TRUE(tickUntil([this] { return messageHas("The zwave Device(Siren) has been deleted"); }));
  EXPECT_FALSE(store()->hasDevice(kSiren));
  EXPECT_TRUE(zwave->device(kSiren).isNull());
}

// The events button of a device's screen lists what the server logged for
// that device today, the day before on a tap, and a busy day page by page.
TEST_F(ZWaveRoadTest, ADevicesEventsFromItsScreen) {
  constexpr int kHallMotion = 110;
  auto* view = ZWaveDeviceView::create(cocos2d::Director::getInstance()->getVisibleSize(), kHallSwitch);
  GlobalMethod::getInstance()->setMainContent(view, ZWaveDeviceView::kViewName, ZWaveDeviceView::kViewName, false);
  // The overlay must be gone as well, since the next step taps a button on the screen beneath it.
  ASSERT_TRUE(tickUntil([this] { return panelOf<ZWaveModelSwitch>(kHallSwitch) != nullptr && !overlayShown(); }));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("events")));
  // Each listed event has one node named "label", so counting them counts the events: three today,
  // two the day before.
  ASSERT_TRUE(tickUntil([this] { return harness.findAll("label").size() == 3 && !overlayShown(); }));
  auto* events = shown<ZWaveDeviceEventListScene>();
  ASSERT_NE(events, nullptr);
  EXPECT_TRUE(testsupport::showsText(harness, "Hall Switch is off"));
  EXPECT_EQ(events->records()[0].iconFile, "events-zwave-on-icon.png");
  EXPECT_TRUE(events->records()[0].hasRecording);
  ASSERT_EQ(zwave->deviceEventRequests().size(), 1u);
  // The request names the device, so the server does the filtering and the client does not pick
  // from a list of everything.
  EXPECT_EQ(zwave->deviceEventRequests()[0]["zwaveDeviceId"], kHallSwitch);
  events->showPreviousDay();
  ASSERT_TRUE(tickUntil([this] { return harness.findAll("label").size() == 2 && !overlayShown(); }));

  auto* busy = ZWaveDeviceEventListScene::create(cocos2d::Director::getInstance()->getVisibleSize(), kHallMotion);
  GlobalMethod::getInstance()->setMainContent(busy, ZWaveDeviceEventListScene::kViewName,
                                              ZWaveDeviceEventListScene::kViewName, false);
  ASSERT_TRUE(tickUntil([this] { return harness.findAll("label").size() == 60 && !overlayShown(); }));
  // Calls the scroll handler directly, as reaching the end of the list would. The first page holds
  // 60 events, and the next brings the remaining 4, which makes 64 and completes the day.
  busy->onListScrolled(busy->listView, cocos2d::ui::ScrollView::EventType::SCROLL_TO_BOTTOM);
  ASSERT_TRUE(tickUntil([this] { return harness.findAll("label").size() == 64 && !overlayShown(); }));
  EXPECT_TRUE(busy->isDayComplete());
}

// The server takes a device's page only with a date and an unsigned device
// id, and lists only that device's events.
TEST_F(ZWaveRoadTest, TheServerRefusesMalformedDeviceEventPages) {
  std::string today = testsupport::dayText(0);
  struct Case {
    std::string body;
    int status;  // -1: a list, no status
    size_t events;
  } cases[] = {
      {R"({"date":")" + today + R"(","zwaveDeviceId":"101"})", 0, 0},
      {R"({"date":")" + today + R"(","zwaveDeviceId":-1})", 0, 0},
      {R"({"date":")" + today + R"(","zwaveDeviceId":0})", 0, 0},
      {R"({"date":"","zwaveDeviceId":101})", 0, 0},
      {R"({"zwaveDeviceId":101})", 0, 0},
      {R"({"date":")" + today + R"(","zwaveDeviceId":999})", -1, 0},
      {R"({"date":")" + today + R"(","zwaveDeviceId":105})", -1, 2},
  };
  for (const Case& c : cases) {
    // A new listener for each row, so index 0 below is the reply to this row and not to an earlier
    // one.
    Replies replies;
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_EVENT_GET_LIST, 0, c.body, kAes, -1);
    ASSERT_TRUE(tickUntil([&] { return !replies.bodies[FRAME_CMD_EVENT_GET_LIST].empty(); })) << c.body;
    Json::Value reply = stringToJson(replies.bodies[FRAME_CMD_EVENT_GET_LIST][0]);
    if (c.status >= 0) {
      EXPECT_EQ(reply["status"], c.status) << c.body;
      EXPECT_FALSE(reply.isMember("eventList")) << c.body;
    } else {
      EXPECT_EQ(reply["eventList"].size(), c.events) << c.body;
      // JsonCpp gives size 0 for a missing member too, so for device 999 the date is what shows
      // that a real, empty page came back.
      EXPECT_EQ(reply["date"], today) << c.body;
    }
  }
}
