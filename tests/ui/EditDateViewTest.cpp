/*
 * Drives the time picker with simulated touches in a headless scene and reads back the wheels'
 * values and the picked time. openPicker has to run before hours() or minutes(), which reach the
 * wheels through the picker it stores. Touches go through drag, where distance and duration
 * together decide whether a wheel settles on a near cell or flings on. Frames or time must pass
 * after a release before a new value is read.
 */
#include "ui/dates/EditDateView.h"

#include "DialogTestFixture.h"
#include "ui/dates/EditCellScrollView.h"
#include "ui/dates/EditDateCell.h"

using namespace cocos2d;

namespace {

class EditDateViewTest : public dialogtest::DialogTest {
 protected:
  // The start time is set before the wheels are loaded, so they open on it. The step after
  // addChild gives the scene one frame before the first touch.
  EditDateView* openPicker(bool fromOne, int hour, int minute) {
    picker = EditDateView::create(fromOne);
    SGTime start;
    start.hour = static_cast<uint16_t>(hour);
    start.minute = static_cast<uint16_t>(minute);
    picker->setTime(start);
    picker->reloadWheels();
    picker->setDoneCallback([this](Ref*) { ++done; });
    screen->addChild(picker);
    harness.step();
    return picker;
  }
  EditCellScrollView* hours() const { return picker->hourCell->wheel; }
  EditCellScrollView* minutes() const { return picker->minuteCell->wheel; }
  static Vec2 middleOf(EditCellScrollView* wheel) {
    return wheel->convertToWorldSpace(Vec2(wheel->getContentSize().width / 2, wheel->getContentSize().height / 2));
  }
  // A drag of dy units taking `seconds`, in `moves` equal steps.
  void drag(EditCellScrollView* wheel, float dy, float seconds, int moves = 5) {
    // Taken once, so the path is fixed in world coordinates while the strip moves under it.
    Vec2 from = middleOf(wheel);
    harness.touchDown(from);
    for (int i = 1; i <= moves; ++i) {
      // The last move already reaches the full dy, so the release at the same point adds no
      // distance.
      harness.touchMove(from + Vec2(0, dy * i / moves));
      harness.advance(seconds / moves);
    }
    harness.touchUp(from + Vec2(0, dy));
    harness.step();
  }
  // One cell up (the next value) or down, held long enough not to fling.
  void stepWheel(EditCellScrollView* wheel, int cells) {
    // One cell is 100 units high here, so cells = -1 drags 100 units down to the previous value.
    drag(wheel, 100.0f * cells, 0.75f);
    harness.step();
  }

  // Not owned: the screen's child list keeps the picker alive, so this pointer is stale after a
  // removal until openPicker sets it again.
  EditDateView* picker = nullptr;
  int done = 0;
};

TEST_F(EditDateViewTest, SlowDragSnapsToTheNearestCellAndKeepsTheFraction) {
  openPicker(false, 10, 0);
  // 130.7 units lie nearer to one cell (100) than to two, and the 0.7 stays in the strip's
  // position: 100.7. One cell up from 10 gives 11.
  drag(hours(), 130.7f, 0.75f);
  EXPECT_NEAR(hours()->strip->getPositionY(), 100.7f, 0.01f);
  harness.step();
  EXPECT_EQ(hours()->getValue(), 11);
  EXPECT_EQ(picker->getTime()->hour, 11);
}

TEST_F(EditDateViewTest, QuickSwipeFlingsFiveCells) {
  openPicker(false, 10, 0);
  // 20 units in 0.1 s, a fifth of a cell, still carry the wheel 500 units, or five cells: 10
  // becomes 15. The 0.6 s that follow let the fling run out before the value is read.
  drag(hours(), 20, 0.1f, 2);
  harness.advance(0.6f);
  EXPECT_NEAR(hours()->strip->getPositionY(), 500.0f, 0.01f);
  EXPECT_EQ(hours()->getValue(), 15);
  drag(hours(), -20, 0.1f, 2);
  harness.advance(0.6f);
  EXPECT_EQ(hours()->getValue(), 10);
}

TEST_F(EditDateViewTest, WheelsWrapAtTheirEnds) {
  struct Case {
    bool fromOne;
    bool minuteWheel;
    int start;
    int cells;
    int expected;
  };
  const Case cases[] = {
      {false, true, 59, 1, 0},   // 59 -> 00
      {false, true, 0, -1, 59},  // and back
      {true, false, 24, 1, 1},   // hours from 1: 24 -> 01
      {false, false, 23, 2, 1},
      {false, false, 0, -1, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " cells " << c.cells);
    // The wheel not under test gets a neutral value: hour 5 keeps the minutes unlocked, and minute
    // 0 suits any hour.
    openPicker(c.fromOne, c.minuteWheel ? 5 : c.start, c.minuteWheel ? c.start : 0);
    EditCellScrollView* wheel = c.minuteWheel ? minutes() : hours();
    stepWheel(wheel, c.cells);
    EXPECT_EQ(wheel->getValue(), c.expected);
    // The next case adds its own picker at the same place, so this one must be gone or it could
    // take the touches.
    picker->removeFromParent();
  }
}

TEST_F(EditDateViewTest, HourTwentyFourLocksTheMinutesAtZero) {
  openPicker(true, 23, 30);
  EXPECT_TRUE(minutes()->isTouchEnabled());
  // Hours run from 1 to 24 here, so one cell from 23 reaches 24, which drops the 30 minutes to 0
  // and disables their wheel.
  stepWheel(hours(), 1);
  ASSERT_EQ(hours()->getValue(), 24);
  EXPECT_FALSE(minutes()->isTouchEnabled());
  EXPECT_EQ(minutes()->getValue(), 0);
  SGTime* time = picker->getTime();
  EXPECT_EQ(time->hour, 24);
  EXPECT_EQ(time->minute, 0);
  stepWheel(minutes(), 1);  // locked: no effect
  EXPECT_EQ(minutes()->getValue(), 0);
  // 24 wraps to 1, and leaving 24 is what unlocks the minutes.
  stepWheel(hours(), 1);
  EXPECT_EQ(hours()->getValue(), 1);
  EXPECT_TRUE(minutes()->isTouchEnabled());

  picker->removeFromParent();
  openPicker(true, 24, 45);  // a stored 24:45 opens as 24:00
  EXPECT_EQ(minutes()->getValue(), 0);
  EXPECT_FALSE(minutes()->isTouchEnabled());
}

TEST_F(EditDateViewTest, SmallStepsAtTheStartDoNotMoveTheWheel) {
  openPicker(false, 10, 0);
  Vec2 from = middleOf(hours());
  // Two moves of 4 units, 8 in all, are too short to count as a drag, so the strip stays exactly
  // at 0.
  harness.touchDown(from);
  harness.touchMove(from + Vec2(0, 4));
  harness.touchMove(from + Vec2(0, 8));
  harness.touchUp(from + Vec2(0, 8));
  harness.step();
  EXPECT_FLOAT_EQ(hours()->strip->getPositionY(), 0);
  EXPECT_EQ(hours()->getValue(), 10);
}

TEST_F(EditDateViewTest, OnlyATapOutsideThePanelCloses) {
  openPicker(false, 10, 0);
  Node* panel = picker->getChildByName("bg");
  ASSERT_NE(panel, nullptr);
  Vec2 inPanel = panel->convertToWorldSpace(Vec2(10, 10));
  harness.tap(inPanel);
  harness.step();
  EXPECT_EQ(done, 0);
  EXPECT_NE(picker->getParent(), nullptr);
  harness.tap(corner());
  harness.step();
  EXPECT_EQ(done, 1);
  // The picker may already be freed here, so the check asks the screen for its children instead of
  // touching the pointer.
  EXPECT_EQ(screen->getChildrenCount(), 0);
}

TEST_F(EditDateViewTest, WheelTooSmallForThreeCellsStillSettles) {
  EditCellScrollView* wheel = EditCellScrollView::create();
  ASSERT_NE(wheel, nullptr);
  // Three cells do not fit in a height of 2 with whole units, so the cell height must stop at 1
  // and not fall to 0.
  wheel->setup(Size(40, 2));
  wheel->setRange(0, 59, 7);
  wheel->loadValue();
  int changes = 0;
  wheel->setValueChangedCallback([&](Ref*) { ++changes; });
  wheel->setPosition(Vec2(300, 400));
  screen->addChild(wheel);
  harness.step();
  Vec2 at = wheel->convertToWorldSpace(Vec2(20, 1));
  harness.touchDown(at);
  harness.touchMove(at + Vec2(0, 10));
  harness.advance(0.6f);
  harness.touchUp(at + Vec2(0, 10));
  harness.steps(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(wheel->getCellHeight(), 1);
}

TEST_F(EditDateViewTest, UnloadedWheelReportsZero) {
  // Neither setTime nor reloadWheels is called, so the time has to read 0:00 without any loaded
  // values.
  EditDateView* view = EditDateView::create(false);
  ASSERT_NE(view, nullptr);
  screen->addChild(view);
  harness.steps(2);  // label passes over empty labels
  EXPECT_EQ(view->getTime()->hour, 0);
  EXPECT_EQ(view->getTime()->minute, 0);
}

}  // namespace
