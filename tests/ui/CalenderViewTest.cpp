/*
 * Works the calendar by taps on its day cells, month arrows, hour slider and done button, and
 * compares the date it holds in grid->current with what it shows. Each test first loads a date
 * with setDate, which also lays out the month, and then finds cells by day. Several taps are given
 * as screen points and depend on the size and position set in the fixture. The last test draws the
 * calendar once in each language.
 */
#include "ui/dates/CalenderView.h"

#include "ScreenshotCheck.h"
#include "UiFixture.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

SGTime dateOf(int year, int month, int day, int hour = 10, int minute = 30) {
  SGTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.hour = static_cast<uint16_t>(hour);
  t.minute = static_cast<uint16_t>(minute);
  // Taken last, when all the other fields are set, so that millis agrees with them.
  t.millis = t.getTimeMillis();
  return t;
}

}  // namespace

class CalenderViewTest : public UiTest {
 protected:
  void SetUp() override {
    view = CalenderView::create(Size(320, 600));
    ASSERT_NE(view, nullptr);
    view->setAnchorPoint(Vec2(0.5f, 0.5f));
    // With the anchor in the middle the calendar covers x 160 to 480 and y 126 to 726; the fixed
    // tap points below are worked out from these edges.
    view->setPosition(Vec2(320, 426));
    view->setName("CalenderView");
    scene = harness.runNode(view);
    grid = view->grid;
  }

  // The offset counts the cells before day 1. For August 2026 it is 6, so day 10 is cell 15. It
  // changes with the month, so look cells up again after each change.
  DateCell* cellOfDay(int day) const { return grid->cells[day + grid->offset - 1]; }

  CalenderView* view = nullptr;
  DateRangeCell* grid = nullptr;
  Scene* scene = nullptr;
};

TEST_F(CalenderViewTest, WeeksStartOnSunday) {
  struct Case {
    int year, month, offset, leadingFirstDay;
  };
  const Case cases[] = {
      {2026, 3, 0, 0},    // 1 March 2026 is a Sunday: no leading days
      {2026, 8, 6, 26},   // 1 August 2026 is a Saturday: 26..31 July lead
      {2024, 3, 5, 25},   // a Friday in a leap year: 25..29 February lead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    SGTime date = dateOf(c.year, c.month, 10);
    view->setDate(&date);
    EXPECT_EQ(grid->offset, c.offset);
    if (c.offset > 0) {
      // The first leading day is the previous month's length minus the offset plus 1: 31 - 6 + 1 =
      // 26 for July, 29 - 5 + 1 = 25 for February 2024.
      EXPECT_EQ(grid->cells[0]->dayText->getString(), std::to_string(c.leadingFirstDay));
      EXPECT_EQ(grid->cells[0]->state, DateCell::kAdjacentMonth);
    }
    EXPECT_EQ(grid->cells[c.offset]->dayText->getString(), "01");
    EXPECT_EQ(grid->cells[c.offset]->state, DateCell::kShownMonth);
    EXPECT_EQ(grid->selectedCell, cellOfDay(10));
  }
}

TEST_F(CalenderViewTest, DaysAfterTheLimitAndOfOtherMonthsCannotBeChosen) {
  SGTime date = dateOf(2026, 8, 10);
  view->setDate(&date);
  // The limit is the last day allowed, itself included: the 15th is accepted below and the 20th is
  // not.
  SGTime::copyTime(grid->limit, dateOf(2026, 8, 15));
  DateCell* chosen = grid->selectedCell;

  harness.tap(cellOfDay(20));
  EXPECT_EQ(grid->selectedCell, chosen);
  EXPECT_EQ(grid->current->day, 10);

  // This day lies before the limit, so only its belonging to another month can rule it out.
  harness.tap(grid->cells[0]);  // 26 July, greyed
  EXPECT_EQ(grid->selectedCell, chosen);

  harness.tap(cellOfDay(15));
  EXPECT_EQ(grid->selectedCell, cellOfDay(15));
  EXPECT_EQ(grid->current->day, 15);
  EXPECT_FALSE(chosen->selected);
}

TEST_F(CalenderViewTest, MonthStepsKeepADayOfTheMonth) {
  struct Case {
    int year;
    int february;
  };
  for (const Case& c : {Case{2026, 28}, Case{2024, 29}}) {
    SCOPED_TRACE(c.year);
    // February has no 31st, so stepping back must pull the day down to 28, or to 29 in the leap
    // year.
    SGTime date = dateOf(c.year, 3, 31);
    view->setDate(&date);
    EXPECT_NE(grid->selectedCell, nullptr);
    harness.tap(grid->prevButton);
    EXPECT_EQ(grid->current->month, 2);
    EXPECT_EQ(grid->current->day, c.february);
    EXPECT_EQ(grid->selectedCell, nullptr);  // changing the month clears the choice

    SGTime* handed = nullptr;
    // Done hands over the calendar itself, and its date must be complete although no cell is
    // selected after the month step. The pointer leads into the view and is good only while that
    // lives.
    view->doneCallback = [&handed](Ref* sender) { handed = static_cast<CalenderView*>(sender)->grid->current; };
    // The middle of the last of seven columns, about x 457, and 35 units above the bottom edge at
    // 126.
    harness.tap(Vec2(320 + 160 - 320 / 7.0f * 0.5f, 426 - 300 + 35));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->month, 2);
    EXPECT_EQ(handed->getDateString(), std::to_string(c.year) + "-02-" + std::to_string(c.february));
  }
}

TEST_F(CalenderViewTest, NextMonthOnlyUpToThisMonth) {
  // The test owns this object and frees it through the pointer.
  std::unique_ptr<SGTime> now(SGTime::create());
  view->setDate(now.get());
  EXPECT_FALSE(grid->nextButton->isVisible());
  harness.tap(grid->prevButton);
  EXPECT_TRUE(grid->nextButton->isVisible());
  harness.tap(grid->nextButton);
  EXPECT_FALSE(grid->nextButton->isVisible());
  EXPECT_EQ(SGTime::compareMonth(*grid->current, *now), 0);
  grid->showNextMonth();  // hidden or not, never past this month
  EXPECT_EQ(SGTime::compareMonth(*grid->current, *now), 0);
}

TEST_F(CalenderViewTest, HourSliderSetsWholeHours) {
  SGTime date = dateOf(2026, 3, 5, 7, 45);
  view->setDate(&date);
  // The label drops the minutes of 7:45, though the date was loaded with them.
  EXPECT_EQ(view->timeLabel->getString(), "07:00");
  EXPECT_EQ(view->hourSlider->getPercent(), 7);

  Vec2 right = view->hourSlider->convertToWorldSpace(
      Vec2(view->hourSlider->getContentSize().width - 1, view->hourSlider->getContentSize().height * 0.5f));
  // The slider's percent is the hour itself, so its far right end gives 23 and not 100. Choosing
  // an hour also sets the minutes from 45 to 0.
  harness.tap(right);
  EXPECT_EQ(view->hourSlider->getPercent(), 23);
  EXPECT_EQ(grid->current->hour, 23);
  EXPECT_EQ(grid->current->minute, 0);
  EXPECT_EQ(view->timeLabel->getString(), "23:00");
}

TEST_F(CalenderViewTest, OnlyATouchFromWellOutsideClosesIt) {
  // Begins inside, ends outside: the calendar stays.
  harness.touchDown(Vec2(320, 426));
  harness.touchUp(Vec2(20, 20));
  harness.step();
  EXPECT_NE(scene->getChildByName("CalenderView"), nullptr);

  // Begins 3 units outside: not taken, the calendar stays.
  harness.tap(Vec2(160 - 3, 426));
  EXPECT_NE(scene->getChildByName("CalenderView"), nullptr);

  // Lies 140 units left of the calendar and 106 below it. Unlike the first touch, this one begins
  // outside as well as ending there.
  harness.tap(Vec2(20, 20));
  EXPECT_EQ(scene->getChildByName("CalenderView"), nullptr);
}

class CalenderScreenshotTest : public UiTest, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter is the language, chosen before the test body builds the calendar.
  void SetUp() override { uitest::useLanguage(GetParam()); }
};

TEST_P(CalenderScreenshotTest, InEachLanguage) {
  Scene* scene = harness.run(Scene::create());
  CalenderView* calendar = CalenderView::create(Size(designSize.width * 0.5f, designSize.height * 0.7f));
  calendar->setAnchorPoint(Vec2(0.5f, 0.5f));
  calendar->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f));
  // A fixed date, so the picture shows the same month whenever the test runs.
  SGTime date;
  date.year = 2026;
  date.month = 8;
  date.day = 12;
  date.hour = 18;
  calendar->setDate(&date);
  scene->addChild(calendar);
  uitest::saveAndCheckTexts(harness, GetParam(), "calendar", calendar);
}

// The last argument turns each language into a suffix of the test name, so a failure tells which
// language it was.
INSTANTIATE_TEST_SUITE_P(Languages, CalenderScreenshotTest,
                         ::testing::Values(LanguageManager::kEnglish, LanguageManager::kJapanese,
                                           LanguageManager::kChinese),
                         [](const ::testing::TestParamInfo<int>& info) { return uitest::languageTag(info.param); });
