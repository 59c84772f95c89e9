/*
 * Checks a tick item made of two icons and a caption, a touch test that allows some slack around a
 * node, and a switch row built on the item. A tapped item just reports and leaves its state to its
 * owner, who calls setSelected; the switch row is such an owner and flips the item before it calls
 * its own callback. The tests read the state from isSelected or isOn and compare it with which
 * icons are visible.
 */
#include "ui/widgets/SelectItem.h"

#include "DialogTestFixture.h"
#include "ui/lists/ItemSwitchButtonStd.h"

using namespace cocos2d;

namespace {

class SelectItemTest : public dialogtest::DialogTest {};

TEST_F(SelectItemTest, TapReportsWithoutChangingState) {
  SelectItem* item = SelectItem::create(Size(400, 60), "Show Password", false, "schedule-unselect-icon.png",
                                        "schedule-select-icon.png");
  ASSERT_NE(item, nullptr);
  item->setPosition(Vec2(100, 400));
  screen->addChild(item);
  int clicks = 0;
  Ref* reported = nullptr;
  item->setClickCallback([&](Ref* sender) {
    ++clicks;
    reported = sender;
  });
  harness.step();
  ASSERT_TRUE(harness.tap(item->button));
  EXPECT_EQ(clicks, 1);
  // The sender is the item itself, not the inner button that took the tap.
  EXPECT_EQ(reported, item);
  EXPECT_FALSE(item->isSelected());
  EXPECT_FALSE(item->selectedIcon->isVisible());
}

TEST_F(SelectItemTest, SwapIconsShowsFromTheNextRealChange) {
  SelectItem* item = SelectItem::createCentered(Size(90, 64), "off.png", "on.png");
  ASSERT_NE(item, nullptr);
  // Asking for the swap hides nothing by itself. The item starts unselected, so setSelected(false)
  // changes nothing either, and the normal icon first goes at setSelected(true).
  item->setSwapIcons(true);
  item->setSelected(false);  // no change: icons untouched
  EXPECT_TRUE(item->normalIcon->isVisible());
  item->setSelected(true);
  EXPECT_TRUE(item->selectedIcon->isVisible());
  EXPECT_FALSE(item->normalIcon->isVisible());
  item->setSelected(false);
  EXPECT_FALSE(item->selectedIcon->isVisible());
  EXPECT_TRUE(item->normalIcon->isVisible());

  SelectItem* plain = SelectItem::createCentered(Size(90, 64), "off.png", "on.png");
  plain->setSelected(true);
  EXPECT_TRUE(plain->normalIcon->isVisible()) << "without swapping the normal icon stays under the selected one";
}

// The line is measured from the bottom: in an item 100 high the icon and caption stand at 30, not
// at the middle, 50.
TEST_F(SelectItemTest, LeftItemKeepsItsLineAtThirty) {
  SelectItem* item = SelectItem::create(Size(500, 100), "Caption", true, "a.png", "b.png");
  ASSERT_NE(item, nullptr);
  EXPECT_FLOAT_EQ(item->getContentSize().height, 100);
  EXPECT_FLOAT_EQ(item->normalIcon->getPositionY(), 30);
  EXPECT_FLOAT_EQ(item->caption->getPositionY(), 30);
  EXPECT_FLOAT_EQ(item->normalIcon->getPositionX(), 0);
  EXPECT_EQ(item->caption->getString(), "Caption");
}

// A plain Node has its anchor at the lower left, so this one covers x 200 to 300 and y 300 to 350.
// Above the top, 354 still counts as inside and 356 does not. Sideways there is no slack: 199 and
// 301 are outside, while the right edge itself, 300, is inside.
TEST_F(SelectItemTest, OutsideTestHasSlackAboveAndBelowOnly) {
  auto* node = Node::create();
  node->setContentSize(Size(100, 50));
  node->setPosition(Vec2(200, 300));
  screen->addChild(node);
  struct Case {
    Vec2 point;
    bool outside;
  };
  const Case cases[] = {
      {{250, 354}, false},  // 4 above the top edge
      {{250, 356}, true},
      {{250, 296}, false},  // 4 below
      {{199, 320}, true},   // 1 left of the left edge
      {{300, 320}, false},
      {{301, 320}, true},
  };
  for (const auto& c : cases) {
    Touch touch;
    touch.setTouchInfoInDesign(0, c.point);
    EXPECT_EQ(isTouchOutsideNode(node, &touch), c.outside) << c.point.x << "," << c.point.y;
  }
}

TEST_F(SelectItemTest, SwitchRowFlipsBeforeItsCallback) {
  bool seen = false;
  int calls = 0;
  // Declared before the row is created because the callback captures it by reference; it holds the
  // row by the time of the first tap.
  ItemSwitchButtonStd* row = nullptr;
  row = ItemSwitchButtonStd::createWithTitle(
      "Motion", [&](Ref* sender) {
        ++calls;
        EXPECT_EQ(sender, row);
        // Read inside the callback, so a true here proves that the row had flipped before it
        // called.
        seen = row->isOn();
      },
      false, "YES", "NO", "a.png", "b.png");
  ASSERT_NE(row, nullptr);
  row->setPosition(Vec2(0, 300));
  screen->addChild(row);
  harness.step();
  ASSERT_TRUE(harness.tap(row->switchItem->button));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(row->switchItem->selectedIcon->isVisible());
  // The normal icon is hidden as well, so the row has its item swap the icons instead of laying
  // one over the other.
  EXPECT_FALSE(row->switchItem->normalIcon->isVisible());
  // A second tap turns the row off again.
  ASSERT_TRUE(harness.tap(row->switchItem->button));
  EXPECT_FALSE(row->isOn());
}

}  // namespace
