/*
 * Drives rows that open a list of options and checks what comes back to them. A tap on a row puts
 * a PopListView on the scene, not inside the row; a pick or a tap outside closes the list, and the
 * row then updates its value and calls its change callback. Tests therefore look the list up by
 * name each time and let the clock run after a pick, which is reported with a short delay. Both
 * UIEditCellButton and ItemSelectListStd are covered, and the lists of both are found under the
 * same name.
 */
#include "ui/lists/UIEditCellButton.h"

#include <set>

#include "DialogTestFixture.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/dialogs/PopListView.h"
#include "ui/lists/ItemSelectListStd.h"

using namespace cocos2d;

namespace {

class UIEditCellButtonTest : public dialogtest::DialogTest {
 protected:
  // Null when no list is open, and also when the child of that name is of another type. A pointer
  // from here must not be used after the list has closed.
  PopListView* optionList() const {
    return dynamic_cast<PopListView*>(scene()->getChildByName(UIEditCellButton::kListName));
  }
  // A template, so that the caller keeps the row's own type and can reach its members. The frame
  // is stepped so that the row is on the running screen before a tap is sent.
  template <class Row>
  Row* place(Row* row) {
    row->setPosition(Vec2(0, 400));
    screen->addChild(row);
    harness.step();
    return row;
  }
  // Key and text differ ("k2" and "Option 2"), so a row that mixed them up would fail the checks.
  static std::vector<EditCellOption> makeOptions(int n) {
    std::vector<EditCellOption> options;
    for (int i = 0; i < n; ++i) options.push_back({"k" + std::to_string(i), "Option " + std::to_string(i)});
    return options;
  }
};

TEST_F(UIEditCellButtonTest, PickShowsTheOptionAndKeepsItsKey) {
  int changes = 0;
  auto* row = place(UIEditCellButton::createStyle1(Size(600, 100), "Mode", "", [&](Ref*) { ++changes; }, true));
  row->setOptions(makeOptions(3));
  // The options have to be set first, since the key is looked up among them. Selecting by key does
  // not call the change callback: changes is still 1 after the later pick.
  row->selectOptionByKey("k0");
  EXPECT_EQ(row->getValueText(), "Option 0");
  ASSERT_TRUE(harness.tap(row->rowButton));
  PopListView* list = optionList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getSelectedIndex(), 0);
  ASSERT_TRUE(harness.tap(list->getItems()[2]));
  // The pick reaches the row after 0.2 s, so 0.3 s is enough for the list to close and the
  // callback to run.
  harness.advance(0.3f);
  EXPECT_EQ(optionList(), nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(row->getValueKey().key, "k2");
  EXPECT_EQ(row->getValueText(), "Option 2");

  // Display only: the key stays.
  row->setValueText("shown");
  EXPECT_EQ(row->getValueKey().key, "k2");
}

TEST_F(UIEditCellButtonTest, CloseWithoutPickKeepsTextsAndStillReports) {
  int changes = 0;
  auto* row = place(UIEditCellButton::createStyle6(Size(600, 100), "Mode", "", [&](Ref*) { ++changes; }));
  // Style 6 starts out not editable, and a tap would open no list without this.
  row->setEditable(true);
  row->setOptions(makeOptions(3));
  row->selectOptionByKey("k1");
  ASSERT_TRUE(harness.tap(row->rowButton));
  ASSERT_NE(optionList(), nullptr);
  harness.tap(corner());
  harness.step();
  EXPECT_EQ(optionList(), nullptr);
  // The callback tells that the list has closed, not that the value is new. A receiver that needs
  // to know must compare the key itself.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(row->getValueKey().key, "k1");
  EXPECT_EQ(row->getValueText(), "Option 1");
}

TEST_F(UIEditCellButtonTest, StyleFourCallsItsCallbackAndEmptyOptionsShowAMessage) {
  int clicks = 0;
  auto* row4 = place(UIEditCellButton::createStyle4(Size(600, 100), "icon.png", "Users", "v", [&](Ref*) { ++clicks; },
                                                    true));
  // Options are set on purpose: style 4 still opens no list and just calls its callback.
  row4->setOptions(makeOptions(3));
  ASSERT_TRUE(harness.tap(row4->rowButton));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(optionList(), nullptr);
  EXPECT_EQ(dialog(), nullptr);
  // No value text: its setters do nothing.
  row4->setValueText("x");
  EXPECT_EQ(row4->getValueText(), "");

  // The next row is placed at the same spot, so this one has to leave before the tap.
  row4->removeFromParent();
  auto* row1 = place(UIEditCellButton::createStyle1(Size(600, 100), "Mode", "", nullptr, false));
  // No options were set, so the row shows a message in place of an empty list. Its callback is
  // null, which must do no harm.
  ASSERT_TRUE(harness.tap(row1->rowButton));
  EXPECT_EQ(optionList(), nullptr);
  ASSERT_NE(dialog(), nullptr);
  auto texts = harness.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), getLangString(551)), texts.end());
}

// 51 options are added over several frames, 20 at a time, while the 50 of the second row are
// complete right after the tap. The three extra frames are enough for 20, 40 and 51.
TEST_F(UIEditCellButtonTest, LongOptionListFillsTwentyPerFrameOnce) {
  auto* row = place(UIEditCellButton::createStyle3(Size(600, 100), "Zone", "", nullptr, true));
  row->setOptions(makeOptions(51));
  row->selectOptionByKey("k30");
  ASSERT_TRUE(harness.tap(row->rowButton));
  PopListView* list = optionList();
  ASSERT_NE(list, nullptr);
  // The tap's frame already ran the loader once.
  std::vector<size_t> counts{list->getItems().size()};
  for (int i = 0; i < 3; ++i) {
    harness.step();
    counts.push_back(list->getItems().size());
  }
  EXPECT_EQ(counts.back(), 51u);
  // The count after the tap must be whole batches; the remainder of 11 comes last.
  EXPECT_EQ(counts.front() % 20, 0u);
  // "k30" has index 30, which is not among the items 0 to 19 present when the list opens, so the
  // list reports no selection.
  EXPECT_EQ(list->getSelectedIndex(), -1) << "an option beyond the first twenty is not marked";
  std::set<std::string> names;
  for (ui::Widget* item : list->getItems()) names.insert(item->getName());
  // A set drops equal names, so 51 of them means that no option was added twice by the later
  // batches.
  EXPECT_EQ(names.size(), 51u);

  auto* small = UIEditCellButton::createStyle3(Size(600, 100), "Zone", "", nullptr, true);
  small->setOptions(makeOptions(50));
  small->setPosition(Vec2(0, 200));
  screen->addChild(small);
  // Closes the first list, so that the lookup by name below finds the list of the second row.
  harness.tap(corner());
  harness.step();
  ASSERT_TRUE(harness.tap(small->rowButton));
  EXPECT_EQ(optionList()->getItems().size(), 50u);
}

TEST_F(UIEditCellButtonTest, EditableShowsTheArrowOfStyleSix) {
  auto* row = place(UIEditCellButton::createStyle6(Size(600, 100), "Name", "v", nullptr));
  Node* arrow = row->rowButton->getChildByName("arrow");
  ASSERT_NE(arrow, nullptr);
  EXPECT_FALSE(arrow->isVisible());
  row->setEditable(true);
  EXPECT_TRUE(arrow->isVisible());
  row->setEditable(false);
  EXPECT_FALSE(arrow->isVisible());
  // With options present, the closed list below is due to the row not being editable and not to a
  // lack of options.
  row->setOptions(makeOptions(2));
  harness.tap(row->rowButton);
  EXPECT_EQ(optionList(), nullptr);
}

// The screen holding the row is replaced while its option list is open: the
// list goes with the row and nothing calls back into freed memory.
TEST_F(UIEditCellButtonTest, ReplacingTheScreenUnderAnOpenListIsSafe) {
  // Kind 0 is a UIEditCellButton and kind 1 an ItemSelectListStd; both report a pick late, so both
  // must cope with losing their screen in between.
  for (int kind = 0; kind < 2; ++kind) {
    int changes = 0;
    auto* holder = ui::Layout::create();
    holder->setContentSize(designSize);
    scene()->addChild(holder);
    ui::Widget* tapTarget = nullptr;
    if (kind == 0) {
      auto* row = UIEditCellButton::createStyle1(Size(600, 100), "Mode", "", [&](Ref*) { ++changes; }, true);
      row->setOptions(makeOptions(3));
      holder->addChild(row);
      tapTarget = row->rowButton;
    } else {
      auto* row = ItemSelectListStd::createWithOptions("Mode", [&](Ref*) { ++changes; }, {"a", "b", "c"}, 0, true);
      holder->addChild(row);
      tapTarget = row;
    }
    harness.step();
    ASSERT_TRUE(harness.tap(tapTarget));
    PopListView* list = optionList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(harness.tap(list->getItems()[1]));
    holder->removeFromParent();  // the screen goes away within the 0.2 s
    // Waits well past the 0.2 s, so a report still pending would have raised changes. The pick is
    // dropped with the row.
    harness.advance(0.5f);
    EXPECT_EQ(optionList(), nullptr);
    EXPECT_EQ(changes, 0);
  }
}

TEST_F(UIEditCellButtonTest, SelectListRowClampsAndReconfirmsOnClose) {
  struct Case {
    int index;
    std::string shown;
  };
  // With three options, 7 is brought down to the last index, 2 ("c"), and -3 up to 0 ("a"); 1 is
  // in range and stays.
  for (const Case& c : {Case{7, "c"}, Case{-3, "a"}, Case{1, "b"}}) {
    auto* row = ItemSelectListStd::createWithOptions("T", nullptr, {"a", "b", "c"}, c.index, false);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->valueText->getString(), c.shown);
  }
  auto* empty = ItemSelectListStd::createWithOptions("T", nullptr, {}, 0, false);
  EXPECT_EQ(empty->getSelectedIndex(), -1);
  // Without options there is no index to fall back on, so the row has index -1 and no value text
  // at all. Code that uses valueText has to check it first.
  EXPECT_EQ(empty->valueText, nullptr);

  int changes = 0;
  int seenIndex = -1;
  // The callback reads this variable by reference, so it has to exist before the row is created
  // and is filled in before the first tap.
  ItemSelectListStd* row = nullptr;
  row = place(ItemSelectListStd::createWithOptions(
      "T", [&](Ref*) { ++changes; seenIndex = row->getSelectedIndex(); }, {"a", "b", "c"}, 1, true));
  ASSERT_TRUE(harness.tap(row));
  ASSERT_NE(optionList(), nullptr);
  harness.tap(corner());
  harness.step();
  // Closing without a pick calls back once with the old index, 1. The pick below adds exactly one
  // more call.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seenIndex, 1);
  ASSERT_TRUE(harness.tap(row));
  ASSERT_TRUE(harness.tap(optionList()->getItems()[2]));
  harness.advance(0.3f);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(row->valueText->getString(), "c");
}

}  // namespace
