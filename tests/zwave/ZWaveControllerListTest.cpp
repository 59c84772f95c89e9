// The controller list: asked on entry, rows from the reply (each keeping its
// own hub's ids), and replies it did not wait for.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "ui/lists/UIEditCellButton.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveControllerList.h"

using namespace zwavetest;

namespace {

// Each test puts its list on a stage node that outlives it. The menu opener is replaced by a
// recorder, so a tapped row shows up in `opened` as the pair of ids it passed on.
class ZWaveControllerListTest : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    stage = cocos2d::Node::create();
    harness.runNode(stage);
    ZWaveControllerList::setMenuOpener([this](int addrId, uint32_t homeId) {
      opened.emplace_back(addrId, homeId);
      return true;
    });
  }
  void TearDown() override {
    // The opener is static and its lambda holds `this`, so it must be cleared before the fixture
    // goes away.
    ZWaveControllerList::setMenuOpener(nullptr);
    ZWaveScreenTest::TearDown();
  }
  // Removes the former list first, so a test can call this repeatedly and start each time with a
  // new view that asks its own question.
  ZWaveControllerList* enter() {
    stage->removeAllChildren();
    auto* view = ZWaveControllerList::create(cocos2d::Size(640, 853));
    stage->addChild(view);
    harness.step();
    return view;
  }
  std::vector<UIEditCellButton*> rows() const {
    std::vector<UIEditCellButton*> out;
    for (cocos2d::Node* n : harness.findAll("controller")) out.push_back(dynamic_cast<UIEditCellButton*>(n));
    return out;
  }
  bool loading() const { return harness.findAnywhere("loading") != nullptr; }

  cocos2d::Node* stage = nullptr;
  std::vector<std::pair<int, uint32_t>> opened;
};

}  // namespace

TEST_F(ZWaveControllerListTest, RowsFromTheReplyOpenTheirOwnHub) {
  enter();
  auto asked = scope.link.of(FRAME_CMD_ZWAVE_CONTROLLER_LIST);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].body, "{}");
  EXPECT_EQ(asked[0].target, -1);
  EXPECT_TRUE(loading());
  // The first home id is a number above 2^31 and the second is text. Both have to arrive as
  // unsigned 32-bit values, since a signed read would break 3785536452.
  deliver(-1, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1,
          R"({"status":1,"controllerList":[{"addr_id":960,"home_id":3785536452,"hub_name":"Hall"},
                                          {"addr_id":961,"home_id":"4660"}]})");
  EXPECT_FALSE(loading());
  std::vector<UIEditCellButton*> shown = rows();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->titleText->getString(), "Hall");
  EXPECT_EQ(shown[1]->titleText->getString(), "");  // no hub_name
  // A second answer (someone else's question) adds nothing.
  deliver(-1, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, R"({"status":1,"controllerList":[{"addr_id":1}]})");
  ASSERT_EQ(rows().size(), 2u);
  // Row 1 is tapped before row 0, so a list that handed every row the same hub's ids would fail
  // one of the two checks.
  ASSERT_TRUE(harness.tap(rows()[1]->rowButton ? static_cast<cocos2d::Node*>(rows()[1]->rowButton) : rows()[1]));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(961, 4660u));
  ASSERT_TRUE(harness.tap(rows()[0]->rowButton ? static_cast<cocos2d::Node*>(rows()[0]->rowButton) : rows()[0]));
  EXPECT_EQ(opened.back(), std::make_pair(960, 3785536452u));
}

TEST_F(ZWaveControllerListTest, EmptyFailedAndUnsentLists) {
  enter();
  deliver(-1, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, R"({"status":1,"controllerList":[]})");
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(shows("There is no hub that supports zwave."));

  enter();
  deliver(777, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, R"({"status":0})");  // not the server
  EXPECT_EQ(boxes(), 0);
  deliver(-1, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_FALSE(loading());
  // Closes the box so that its text cannot satisfy the next check.
  PopListView::removeFromScene();

  // Refusing sends before entry makes the entry question itself fail, so no reply will come to end
  // the loading state.
  scope.link.accepting = false;
  enter();
  EXPECT_TRUE(shows("Cannot connect to server"));
  EXPECT_FALSE(loading());
}

// Covers an object in place of the array, entries that are no objects, members of the wrong type
// and a reply that is itself an array. The list is entered again for each body because an answered
// one ignores further replies.
TEST_F(ZWaveControllerListTest, WrongTypesNeverThrow) {
  for (const char* body : {R"({"status":1,"controllerList":{"a":1}})", R"({"status":1,"controllerList":[1,"x",[]]})",
                           R"({"status":1,"controllerList":[{"addr_id":"x","home_id":{},"hub_name":5}]})", "[]"}) {
    enter();
    EXPECT_NO_THROW(deliver(-1, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, body)) << body;
  }
}
