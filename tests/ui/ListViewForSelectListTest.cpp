/*
 * Checks the tick list whose options can exclude each other, and the settings row that opens it.
 * Ticking a row blocks the rows it excludes, unticking frees them, and the done button reports the
 * ticked positions through a callback, while a tap outside closes the box without a report.
 * Exclusions are given as option ids, but selections and results are positions in the list.
 */
#include "ui/lists/ListViewForSelectList.h"

#include "DialogTestFixture.h"
#include "ui/dialogs/PopListView.h"
#include "ui/lists/ItemForSelectList.h"
#include "ui/lists/ItemMutilSelectOneListStd.h"

using namespace cocos2d;

namespace {

using Ints = std::vector<int>;

class ListViewForSelectListTest : public dialogtest::DialogTest {
 protected:
  ListViewForSelectList* openBox(const Ints& selected) {
    // Option 0 has id 5 and excludes id 7, which is the option at position 2.
    box = ListViewForSelectList::show(scene(), {"Motion", "Sound", "Face", "Door"}, {{7}, {}, {}, {}}, {5, 6, 7, 8},
                                      selected, [this](std::vector<int> r) { results.push_back(r); });
    harness.step();
    return box;
  }
  bool tapRow(int position) { return harness.tap(box->getItems()[position]); }

  // Valid while the box is open; closing removes it from the scene, so later checks use results
  // and the scene.
  ListViewForSelectList* box = nullptr;
  std::vector<Ints> results;
};

TEST_F(ListViewForSelectListTest, TickingBlocksTheExcludedOptionAndDoneReportsACleanList) {
  openBox({2});
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->getItems()[2]->isTicked());
  ASSERT_TRUE(tapRow(0));
  EXPECT_TRUE(box->getItems()[0]->isTicked());
  EXPECT_TRUE(box->getItems()[2]->isBlocked());
  // Row 2 started ticked, so blocking it must also remove its tick, or the result would hold two
  // clashing options.
  EXPECT_FALSE(box->getItems()[2]->isTicked());
  ASSERT_TRUE(tapRow(2));  // blocked: stays off
  EXPECT_FALSE(box->getItems()[2]->isTicked());
  ASSERT_TRUE(tapRow(3));
  ASSERT_TRUE(harness.tap(box->doneButton));
  harness.step();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], Ints({0, 3}));
  // The one child left is the fixture's screen, so the box is gone.
  EXPECT_EQ(scene()->getChildrenCount(), 1);
}

TEST_F(ListViewForSelectListTest, UntickingFreesTheBlockedRowWithoutTickingIt) {
  openBox({0});
  EXPECT_TRUE(box->getItems()[2]->isBlocked());
  ASSERT_TRUE(tapRow(0));
  EXPECT_FALSE(box->getItems()[2]->isBlocked());
  EXPECT_FALSE(box->getItems()[2]->isTicked());
  EXPECT_TRUE(box->getSelected().empty());
}

TEST_F(ListViewForSelectListTest, ClashingStartKeepsTheEarlierOption) {
  // 0 excludes 2, so the start keeps 0 and blocks 2, and done reports {0}.
  openBox({0, 2});
  EXPECT_TRUE(box->getItems()[2]->isBlocked());
  ASSERT_TRUE(harness.tap(box->doneButton));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], Ints({0}));
}

TEST_F(ListViewForSelectListTest, TapOutsideClosesWithoutAResult) {
  openBox({1});
  harness.tap(corner());
  harness.step();
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(scene()->getChildrenCount(), 1);
}

TEST_F(ListViewForSelectListTest, ListHeightIsWholeRows) {
  // Rows are 100 high, so 650 leaves room for six of the eight.
  EXPECT_FLOAT_EQ(ListViewForSelectList::listHeightFor(8, 937.5f), 600);  // 0.8 x H - 100 = 650
  EXPECT_FLOAT_EQ(ListViewForSelectList::listHeightFor(3, 937.5f), 300);
  // 0.8 x 50 - 100 is -60, which must become 0 and not a negative height.
  EXPECT_FLOAT_EQ(ListViewForSelectList::listHeightFor(3, 50), 0);
}

TEST_F(ListViewForSelectListTest, SettingsRowShowsAdvancedAndStoresTheResult) {
  int changes = 0;
  // The last list is a position: {1} selects "b", whose id is 2. Tapping position 2 later gives
  // {1, 2}.
  ItemMutilSelectOneListStd* row = ItemMutilSelectOneListStd::createWithOptions(
      "Alarm", [&](Ref*) { ++changes; }, {"a", "b", "c"}, {{}, {}, {}}, {1, 2, 3}, {1});
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->valueText->getString(), "Advanced");
  row->setPosition(Vec2(0, 100));
  screen->addChild(row);
  harness.step();
  ASSERT_TRUE(harness.tap(row));
  ListViewForSelectList* opened = nullptr;
  // The row opens the box itself and hands out no pointer, so it is looked up by type among the
  // scene's children.
  for (Node* child : scene()->getChildren())
    if (auto* found = dynamic_cast<ListViewForSelectList*>(child)) opened = found;
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(harness.tap(opened->getItems()[2]));
  ASSERT_TRUE(harness.tap(opened->doneButton));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(row->getSelectedIndices(), Ints({1, 2}));
  EXPECT_EQ(row->valueText->getString(), "Advanced");

  // With no options, a tap opens a PopListView showing text 419 instead of an empty tick list.
  auto* none = ItemMutilSelectOneListStd::createWithOptions("Alarm", nullptr, {}, {}, {}, {});
  none->setPosition(Vec2(0, 300));
  screen->addChild(none);
  harness.step();
  ASSERT_TRUE(harness.tap(none));
  ASSERT_NE(dialog(), nullptr);
  auto texts = harness.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), getLangString(419)), texts.end());
}

}  // namespace
