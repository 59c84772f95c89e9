// Device exclusion: the hub's progress moves the page, only a deletion of
// this controller's device in a waiting step counts, a failure is told as
// one, and the hub is taken out of exclusion mode however the screen is left.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveRemoveDevice.h"

using namespace zwavetest;

namespace {

class ZWaveExclusion : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    stage = cocos2d::Node::create();
    harness.runNode(stage);
  }
  ZWaveRemoveDevice* enter(bool started = true) {
    stage->removeAllChildren();
    auto* view = ZWaveRemoveDevice::create(cocos2d::Size(640, 853), kHub, kHome);
    stage->addChild(view);
    harness.step();
    if (started) deliver(kHub, FRAME_CMD_ZWAVE_REMOVE_NODE, 1, R"({"status":1})");
    scope.link.sent.clear();
    return view;
  }
  void progress(int state, int addrId = kHub, int sender = kHub) {
    deliver(sender, 0x90, 0,
            "{\"type\":3,\"addrId\":" + std::to_string(addrId) + ",\"data\":{\"command\":4,\"commandStata\":" +
                std::to_string(state) + ",\"commandError\":0}}");
  }
  void deleted(int deviceId, const std::string& name, int sender = kHub) {
    deliver(sender, 0x90, 0, "{\"type\":5,\"deviceId\":" + std::to_string(deviceId) + ",\"name\":\"" + name + "\"}");
  }
  size_t stops() const { return scope.link.of(FRAME_CMD_ZWAVE_STOP_COMMAND).size(); }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

TEST_F(ZWaveExclusion, ProgressMovesThePage) {
  stage->removeAllChildren();
  auto* view = ZWaveRemoveDevice::create(cocos2d::Size(640, 853), kHub, kHome);
  stage->addChild(view);
  harness.step();
  auto start = scope.link.of(FRAME_CMD_ZWAVE_REMOVE_NODE);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].target, kHub);
  EXPECT_EQ(start[0].body, "{}");
  deliver(kHub, FRAME_CMD_ZWAVE_REMOVE_NODE, 1, R"({"status":1})");
  EXPECT_EQ(view->getStep(), 2);
  EXPECT_EQ(view->statusText(), "May need some time, please wait for the loading patiently.");
  progress(4, kHub + 1);  // another controller's progress
  EXPECT_EQ(view->getStep(), 2);
  progress(4, kHub, 777);  // relayed by a device that is not the hub
  EXPECT_EQ(view->getStep(), 2);
  progress(4);
  EXPECT_EQ(view->getStep(), 3);
  progress(7);
  EXPECT_EQ(view->getStep(), 5);
  EXPECT_TRUE(view->isSpinning());
  // The page rebuilt for a later report must not leave the time-out behind.
  progress(4);
  EXPECT_EQ(view->getStep(), 3);
  EXPECT_FALSE(view->isScheduled(ZWaveRemoveDevice::kTimeoutKey));
  harness.advance(ZWaveRemoveDevice::kDeleteTimeout + 1);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(ZWaveExclusion, ADeletedDeviceIsNamedAndGone) {
  ZWaveRemoveDevice* view = enter();
  deleted(kSwitch, "Device 1");  // step 2: not yet waiting for a removal
  EXPECT_TRUE(store->hasDevice(kSwitch));
  progress(4);
  progress(7);
  // Another hub's device (the store knows it is not on this controller).
  store->parseDevice(90, [] {
    Json::Value d = deviceObject(90, 91, {1}, 1, {{1, 0x25, 0, true}});
    d["addr_id"] = kHub + 1;
    return d;
  }());
  deleted(90, "Elsewhere");
  EXPECT_TRUE(store->hasDevice(90));
  EXPECT_EQ(boxes(), 0);
  deleted(kSwitch, "Porch");
  EXPECT_FALSE(store->hasDevice(kSwitch));
  EXPECT_TRUE(shows("The zwave Device(Porch) has been deleted"));
  EXPECT_FALSE(view->isSpinning());
  EXPECT_FALSE(view->isScheduled(ZWaveRemoveDevice::kTimeoutKey));
  // The removal is done: leaving sends no stop.
  stage->removeAllChildren();
  EXPECT_EQ(stops(), 0u);
}

TEST_F(ZWaveExclusion, AFailureIsToldAsOne) {
  ZWaveRemoveDevice* view = enter();
  progress(4);
  progress(8);
  EXPECT_TRUE(shows("Delete failed, please try again."));
  EXPECT_FALSE(shows("removed successfully"));
  EXPECT_EQ(view->statusText(), "Delete failed, please try again.");
  EXPECT_EQ(stops(), 1u);
  stage->removeAllChildren();
  EXPECT_EQ(stops(), 1u);
}

TEST_F(ZWaveExclusion, LeavingAnyWayStopsTheHub) {
  struct Case {
    const char* name;
    std::vector<int> states;
  } cases[] = {{"waiting", {}}, {"press", {4}}, {"removing", {4, 7}}};
  for (const Case& c : cases) {
    enter();
    for (int s : c.states) progress(s);
    stage->removeAllChildren();  // the side menu replaced the content
    ASSERT_EQ(stops(), 1u) << c.name;
    EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_STOP_COMMAND)[0].target, kHub);
  }
  ZWaveRemoveDevice* view = enter();
  view->onBack(nullptr);
  EXPECT_EQ(stops(), 1u);
}

TEST_F(ZWaveExclusion, TimeOutAfterTheHubSaidDone) {
  ZWaveRemoveDevice* view = enter();
  progress(7);
  harness.advance(ZWaveRemoveDevice::kDeleteTimeout - 1);
  EXPECT_EQ(boxes(), 0);
  harness.advance(2);
  EXPECT_TRUE(shows("Remove device timeout, please try again!"));
  EXPECT_FALSE(view->isSpinning());
  EXPECT_EQ(view->getStep(), 5);
}

TEST_F(ZWaveExclusion, RefusedStart) {
  ZWaveRemoveDevice* view = enter(false);
  deliver(kHub, FRAME_CMD_ZWAVE_REMOVE_NODE, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_EQ(view->getStep(), 0);
  PopListView::removeFromScene();
  scope.link.accepting = false;
  enter(false);
  EXPECT_TRUE(shows("Cannot connect to server"));
}
