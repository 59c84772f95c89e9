#include "ui/lists/SelectListModel.h"

#include <gtest/gtest.h>

namespace {

using Ints = std::vector<int>;

// Four options with values 5, 6, 7, 8; option 0 excludes value 7 (option 2).
SelectListModel makeModel(const Ints& selected) {
  return SelectListModel(4, {{7}, {}, {}, {}}, {5, 6, 7, 8}, selected);
}

TEST(SelectListModelTest, TickingBlocksTheExcludedOptionAndUntickingFreesIt) {
  auto model = makeModel({2});
  ASSERT_TRUE(model.isTicked(2));
  EXPECT_TRUE(model.tap(0));
  EXPECT_TRUE(model.isTicked(0));
  EXPECT_FALSE(model.isTicked(2));
  EXPECT_TRUE(model.isBlocked(2));
  // The blocked option leaves the result too, so both never reach the server.
  EXPECT_EQ(model.selected(), Ints({0}));
  // A blocked row cannot be ticked.
  EXPECT_FALSE(model.tap(2));
  EXPECT_EQ(model.selected(), Ints({0}));

  EXPECT_TRUE(model.tap(0));
  EXPECT_FALSE(model.isBlocked(2));
  EXPECT_FALSE(model.isTicked(2));
  EXPECT_TRUE(model.selected().empty());
}

TEST(SelectListModelTest, StartingSelectionDropsOptionsThatClash) {
  struct Case {
    Ints selected;
    Ints expected;
    bool twoBlocked;
  };
  const Case cases[] = {
      {{0, 2}, {0}, true},  // option 0 excludes option 2's value: the earlier wins
      {{2, 0}, {0}, true},
      {{2}, {2}, false},
      {{1, 3}, {1, 3}, false},
  };
  for (const auto& c : cases) {
    auto model = makeModel(c.selected);
    EXPECT_EQ(model.selected(), c.expected);
    EXPECT_EQ(model.isBlocked(2), c.twoBlocked);
    EXPECT_EQ(model.isTicked(2), !c.twoBlocked && c.expected == Ints({2}));
  }
}

TEST(SelectListModelTest, TickInsertsInOrderOnce) {
  SelectListModel model(6, {}, {}, {1, 5});
  model.tap(3);
  EXPECT_EQ(model.selected(), Ints({1, 3, 5}));
  model.tap(3);
  EXPECT_EQ(model.selected(), Ints({1, 5}));
  model.tap(3);
  EXPECT_EQ(model.selected(), Ints({1, 3, 5}));
}

TEST(SelectListModelTest, RowStaysBlockedWhileAnotherTickedOptionExcludesIt) {
  // Options 0 and 1 both exclude option 2 (value 30).
  SelectListModel model(3, {{30}, {30}, {}}, {10, 20, 30}, {0, 1});
  EXPECT_TRUE(model.isBlocked(2));
  model.tap(0);
  EXPECT_TRUE(model.isBlocked(2));
  model.tap(1);
  EXPECT_FALSE(model.isBlocked(2));
}

TEST(SelectListModelTest, ShortPiecesMeanNoExclusionAndNoValue) {
  // Three options, one exclusion list and two values: nothing reads past them.
  SelectListModel model(3, {{99}}, {1, 99}, {});
  EXPECT_EQ(model.excludedBy(0), Ints({1}));
  EXPECT_TRUE(model.excludedBy(2).empty());
  EXPECT_TRUE(model.tap(2));
  EXPECT_TRUE(model.tap(0));
  EXPECT_TRUE(model.isBlocked(1));
  EXPECT_EQ(model.selected(), Ints({0, 2}));
  EXPECT_FALSE(model.tap(7));
  EXPECT_FALSE(model.tap(-1));
}

}  // namespace
