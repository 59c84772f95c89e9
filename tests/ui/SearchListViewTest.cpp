/*
 * Fills a searchable list with generated names and checks how its rows are built, shown, filtered
 * and marked. The tests keep two counts apart: rows already built, which may still be hidden, and
 * rows listed on the screen. openList does the set-up in a fixed order, and a long list goes on
 * being built in later frames, so tests step the harness before they read the final state. Typing
 * and taps go through the harness, and each select callback is noted in picks.
 */
#include "ui/lists/SearchListView.h"

#include "DialogTestFixture.h"
#include "ui/lists/SearchItem.h"

using namespace cocos2d;

namespace {

class SearchListViewTest : public dialogtest::DialogTest {
 protected:
  // Entry i is called stems[i % 5] plus its number, so entry 8 is "Cara 8" and entry 122 is "Brian
  // 122". A page of 0 lists rows without a limit, while 20 lists twenty at first. The text to mark
  // is set last, after the rows have been asked for.
  SearchListView* openList(int entries, int page, const std::string& current) {
    view = SearchListView::create(Size(500, 600), true);
    const char* stems[] = {"Abby", "abacus", "Brian", "Cara", "Abel"};
    for (int i = 0; i < entries; ++i) view->addItem(std::string(stems[i % 5]) + " " + std::to_string(i));
    view->setPosition(Vec2(70, 100));
    screen->addChild(view, 1000);
    view->rebuildItems(page);
    view->showPage();
    view->setSelectedText(current);
    view->setSelectCallback([this](Ref* sender) { picks.push_back(sender); });
    return view;
  }
  size_t listed() const { return view->listView->getItems().size(); }

  // Not owned here: the view lives through its parent, so it must not be used after a tap outside
  // has closed it.
  SearchListView* view = nullptr;
  std::vector<Ref*> picks;
};

TEST_F(SearchListViewTest, ShortListIsBuiltAtOnceAndMarked) {
  // 8 % 5 is 3, so the row reads "Cara 8". The lower-case request shows that the mark is found
  // without regard to case.
  openList(25, 0, "cara 8");
  EXPECT_EQ(view->getBuiltItems().size(), 25u);
  EXPECT_EQ(listed(), 25u);
  EXPECT_FALSE(view->isBuilding());
  ASSERT_NE(view->getSelectedItem(), nullptr);
  EXPECT_EQ(view->getSelectedItem()->getText(), "Cara 8");
  EXPECT_TRUE(view->getSelectedItem()->isSelected());
}

TEST_F(SearchListViewTest, LongListIsBuiltFortyPerFrameThenMarked) {
  openList(130, 0, "Brian 122");
  // The first batch is already there when openList returns. Later counts are noted just when they
  // change, so idle frames after the last batch do no harm: 130 gives 40, 80, 120 and a rest of
  // 10.
  std::vector<size_t> built{view->getBuiltItems().size()};
  for (int i = 0; i < 6; ++i) {
    harness.step();
    if (built.back() != view->getBuiltItems().size()) built.push_back(view->getBuiltItems().size());
  }
  // One batch of at most forty per frame.
  EXPECT_EQ(built, std::vector<size_t>({40, 80, 120, 130}));
  EXPECT_FALSE(view->isBuilding());
  ASSERT_NE(view->getSelectedItem(), nullptr);
  // Entry 122 comes in the last batch, after the first 120, so the wanted text has to be
  // remembered until its row exists.
  EXPECT_EQ(view->getSelectedItem()->getText(), "Brian 122");
}

TEST_F(SearchListViewTest, PageBuildsTheRestHiddenAndScrollingRevealsIt) {
  openList(130, 20, "");
  EXPECT_EQ(listed(), 20u);
  harness.steps(5);
  EXPECT_EQ(view->getBuiltItems().size(), 130u) << "rows beyond a short page are still prepared";
  EXPECT_EQ(listed(), 20u);
  // The event is sent straight to the handler, without a drag. Each one reveals forty more rows:
  // 20, then 60, then 100.
  view->onScrollEvent(view->listView, ui::ScrollView::EventType::SCROLL_TO_BOTTOM);
  EXPECT_EQ(listed(), 60u);
  view->onScrollEvent(view->listView, ui::ScrollView::EventType::SCROLL_TO_BOTTOM);
  EXPECT_EQ(listed(), 100u);

  // A new page starts at the top of the list.
  view->listView->jumpToBottom();
  Vec2 bottom = view->listView->getInnerContainerPosition();
  view->applyFilter();
  Vec2 top = view->listView->getInnerContainerPosition();
  EXPECT_NE(top.y, bottom.y);
  // Jumping to the top must not move the container, which proves that applyFilter had already put
  // it there.
  view->listView->jumpToTop();
  EXPECT_FLOAT_EQ(view->listView->getInnerContainerPosition().y, top.y);
}

TEST_F(SearchListViewTest, TypingFiltersByPrefixHalfASecondLater) {
  openList(30, 0, "");
  harness.step();
  ASSERT_TRUE(harness.tap(view->editBox));
  ASSERT_TRUE(harness.typeText("aB"));
  // 0.3 s is short of the half second, so the list is still whole. The second 0.3 s makes 0.6 s
  // and the filter has run.
  harness.advance(0.3f);
  EXPECT_EQ(listed(), 30u);
  harness.advance(0.3f);
  // "Abby", "abacus" and "Abel" rows: three of every five.
  EXPECT_EQ(listed(), 18u);
  for (ui::Widget* row : view->listView->getItems()) {
    std::string text = static_cast<SearchItem*>(row)->getText();
    EXPECT_TRUE(text.rfind("Ab", 0) == 0 || text.rfind("ab", 0) == 0) << text;
  }
  // The prefix is now "aBb", which leaves the "Abby" rows: 30 / 5 = 6. Return applies it without
  // the wait.
  ASSERT_TRUE(harness.typeText("b"));
  ASSERT_TRUE(harness.pressReturn());  // at once
  EXPECT_EQ(listed(), 6u);
  EXPECT_EQ(view->listView->getItems().size(), view->getFilteredItems().size());

  ASSERT_TRUE(harness.tap(view->editBox));
  // One backspace for each of the three typed letters; an empty prefix lists all 30 rows again.
  ASSERT_TRUE(harness.pressBackspace());
  ASSERT_TRUE(harness.pressBackspace());
  ASSERT_TRUE(harness.pressBackspace());
  harness.advance(0.6f);
  EXPECT_EQ(listed(), 30u);
}

TEST_F(SearchListViewTest, ClickMovesTheMarkAndTapOutsideCloses) {
  openList(10, 0, "Abby 0");
  harness.step();
  SearchItem* first = view->getSelectedItem();
  ASSERT_NE(first, nullptr);
  auto* target = static_cast<SearchItem*>(view->listView->getItems()[2]);
  ASSERT_TRUE(harness.tap(target->background));
  EXPECT_EQ(picks.size(), 1u);
  // The callback gets the list as its sender, not the row, so a receiver asks the list for the
  // selected item.
  EXPECT_EQ(picks[0], view);
  EXPECT_EQ(view->getSelectedItem(), target);
  EXPECT_FALSE(first->isSelected());
  EXPECT_TRUE(target->isSelected());

  harness.tap(corner());
  harness.step();
  // The list was the screen's one child, so a count of 0 means it removed itself. Closing this way
  // is not reported as a pick.
  EXPECT_EQ(screen->getChildrenCount(), 0);
  EXPECT_EQ(picks.size(), 1u);
}

TEST_F(SearchListViewTest, NoRecordsSchedulesNothing) {
  // With no rows the text "x" has nothing to match, and the mark must stay null after several
  // frames too.
  openList(0, 0, "x");
  harness.steps(3);
  EXPECT_TRUE(view->getBuiltItems().empty());
  EXPECT_EQ(view->getSelectedItem(), nullptr);
}

}  // namespace
