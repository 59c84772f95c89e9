/*
 * Puts a slider in a running scene and checks that its value, its drawn parts and the touches on
 * it agree. Touch points are worked out from the slider's own track geometry, so a test can aim at
 * a value and compare what comes back. The moved and ended callbacks append to two lists, whose
 * sizes count the calls and whose entries hold the values. Steps run between touches and checks so
 * that the scene can handle the input.
 */
#include <gtest/gtest.h>

#include "cocos2d.h"
#include "player/history/SliderLayout.h"
#include "support/SceneHarness.h"
#include "ui/texts/LanguageManager.h"

using testsupport::SceneHarness;
using cocos2d::Vec2;

namespace {

class SliderLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    root_ = cocos2d::ui::Layout::create();
    root_->setContentSize(cocos2d::Size(640, 853));
    slider_ = SliderLayout::create(cocos2d::Size(640, 8), "video-slider-track-icon.png", "pub_bu_white.png", 1.0f);
    ASSERT_NE(slider_, nullptr);
    slider_->setPosition(Vec2(0, 300));
    slider_->setMaximum(7199);
    slider_->setMovedCallback([this](SliderLayout* s) { moved_.push_back(s->getValue()); });
    slider_->setEndedCallback([this](SliderLayout* s) { ended_.push_back(s->getValue()); });
    root_->addChild(slider_);
    harness_.runNode(root_);
  }
  void TearDown() override {
    harness_.run(cocos2d::Scene::create());
    LanguageManager::destroyInstance();
  }
  // The window point over a value's place on the track, at height y of the
  // slider.
  Vec2 atValue(int value, float y = 4) const {
    // Linear along the track: with a maximum of 7199, value 3600 lies just past half the track
    // width, counted from trackX(). The geometry is read on each call, so points taken after a
    // resize fit the new size.
    float x = slider_->trackX() + static_cast<float>(value) * slider_->trackWidth() / slider_->getMaximum();
    return slider_->convertToWorldSpace(Vec2(x, y));
  }

  SceneHarness harness_;
  cocos2d::ui::Layout* root_ = nullptr;
  SliderLayout* slider_ = nullptr;
  std::vector<int> moved_, ended_;
};

}  // namespace

TEST_F(SliderLayoutTest, TheValueStaysWithinItsRangeAndPlacesTheBallAndProgress) {
  // Values are clamped to 0 and the maximum, and a maximum below 1 is raised to 1: with maximum
  // -30, value 5 shows as 1 and -1 as 0.
  struct Case {
    int maximum;
    int value;
    int shown;
  } cases[] = {{100, -5, 0}, {100, 0, 0}, {100, 100, 100}, {100, 101, 100}, {100, 40, 40},
               // A page in the future or a skewed clock: the maximum is 1.
               {0, 5, 1}, {-30, 5, 1}, {-30, -1, 0}};
  for (const Case& c : cases) {
    slider_->setMaximum(c.maximum);
    slider_->setValue(c.value);
    EXPECT_EQ(slider_->getValue(), c.shown) << c.maximum << " " << c.value;
    // Divides by the slider's own maximum and not by the case's, which may be 0. For 40 of 100 the
    // progress covers 0.4 of the track.
    const float done = static_cast<float>(c.shown) * slider_->trackWidth() / slider_->getMaximum();
    EXPECT_FLOAT_EQ(slider_->progress()->getContentSize().width, done) << c.maximum << " " << c.value;
    EXPECT_FLOAT_EQ(slider_->ball()->getPositionX(), slider_->trackX() + done) << c.maximum << " " << c.value;
    EXPECT_TRUE(std::isfinite(slider_->ball()->getPositionX()));
  }
}

TEST_F(SliderLayoutTest, ANarrowSliderKeepsATrackToDivideBy) {
  // 20 points leave little or no room between the margins, yet the width has to stay at least 1,
  // because places and values are converted through it.
  slider_->setContentSize(cocos2d::Size(20, 8));
  EXPECT_GE(slider_->trackWidth(), 1.f);
  EXPECT_GE(slider_->track()->getContentSize().width, 1.f);
  slider_->setValue(3600);
  EXPECT_TRUE(std::isfinite(slider_->ball()->getPositionX()));
  EXPECT_GE(slider_->progress()->getContentSize().width, 0.f);
}

// Building and resizing share one geometry: a release over a place of the
// drawn track gives that place's value, before and after a resize.
TEST_F(SliderLayoutTest, AReleaseLandsOnTheValueDrawnUnderTheFinger) {
  for (float width : {640.f, 500.f}) {
    slider_->setContentSize(cocos2d::Size(width, 8));
    ended_.clear();
    harness_.touchDown(atValue(3600));
    harness_.touchUp(atValue(3600));
    harness_.step();
    ASSERT_EQ(ended_.size(), 1u) << width;
    // At width 640 one point spans more than 11 values (7199 / 640), so a tolerance of 10 allows
    // less than a point of error.
    EXPECT_NEAR(ended_[0], 3600, 10) << width;
    // The track ends as far from the right edge as it starts from the left one.
    EXPECT_NEAR(slider_->track()->getPositionX() + slider_->track()->getContentSize().width,
                width - slider_->trackX(), 0.01)
        << width;
  }
}

TEST_F(SliderLayoutTest, TouchesAreTakenOnTheBarItsMarginsAndTheBall) {
  // Value 1000 keeps the ball well away from the points tested at 5000, so those touch only the
  // bar and its margins.
  slider_->setValue(1000);
  const Vec2 ball = slider_->convertToWorldSpace(slider_->ball()->getPosition());
  struct Case {
    const char* name;
    Vec2 point;
    bool taken;
  } cases[] = {
      {"on the bar", atValue(5000), true},
      {"the ball", ball, true},
      {"15 above the bar", atValue(5000, 8 + 15), true},
      {"25 above the bar, away from the ball", atValue(5000, 8 + 25), false},
      {"10 below the bar", atValue(5000, -10), true},
      {"12 below the bar", atValue(5000, -12), false},
  };
  // Returns how many times the ended callback ran: 1 for a touch that was taken, 0 for one that
  // was not.
  auto tap = [this](const Vec2& point) {
    slider_->setValue(1000);  // a taken touch moves the ball
    ended_.clear();
    harness_.touchDown(point);
    harness_.touchUp(point);
    harness_.step();
    return ended_.size();
  };
  for (const Case& c : cases) EXPECT_EQ(tap(c.point), c.taken ? 1u : 0u) << c.name;
  // Hidden, itself or with what holds it, it takes no touch at all.
  slider_->setVisible(false);
  EXPECT_EQ(tap(atValue(5000)), 0u);
  slider_->setVisible(true);
  root_->setVisible(false);
  EXPECT_EQ(tap(ball), 0u);
  root_->setVisible(true);
  // Shown again, the slider answers, so the zeros before came from hiding it and not from a lost
  // listener.
  EXPECT_EQ(tap(atValue(5000)), 1u);
}

TEST_F(SliderLayoutTest, AFirstMoveOfOnePointIsNoDragButLaterOnesAre) {
  slider_->setValue(1000);
  const Vec2 from = atValue(1000);
  harness_.touchDown(from);
  // One point to the right is worth over 11 values, so an unfiltered move would show up in the
  // list.
  harness_.touchMove(from + Vec2(1, 0));
  harness_.step();
  EXPECT_TRUE(moved_.empty());
  EXPECT_FALSE(slider_->isDragging());
  // The first move past the threshold sets the value at the finger and starts the drag.
  harness_.touchMove(atValue(2000));
  harness_.step();
  ASSERT_EQ(moved_.size(), 1u);
  EXPECT_NEAR(moved_[0], 2000, 10);
  EXPECT_TRUE(slider_->isDragging());
  // Once dragging, a single point already moves the value.
  const int before = slider_->getValue();
  harness_.touchMove(atValue(2000) + Vec2(1, 0));
  harness_.step();
  ASSERT_EQ(moved_.size(), 2u);
  EXPECT_GT(slider_->getValue(), before);
  // The release lies elsewhere than the last move, so the ended value has to come from the release
  // point.
  harness_.touchUp(atValue(2500));
  harness_.step();
  ASSERT_EQ(ended_.size(), 1u);
  EXPECT_NEAR(ended_[0], 2500, 10);
}

// A dialog taking the touch away must not seek.
TEST_F(SliderLayoutTest, ACancelledTouchPutsTheValueBackWithoutCallingBack) {
  slider_->setValue(1000);
  harness_.touchDown(atValue(1000));
  harness_.touchMove(atValue(4000));
  harness_.step();
  EXPECT_NEAR(slider_->getValue(), 4000, 10);
  harness_.touchCancel(atValue(4000));
  harness_.step();
  // The value from before the touch returns, though the drag had already shown about 4000.
  EXPECT_EQ(slider_->getValue(), 1000);
  EXPECT_TRUE(ended_.empty());
}

TEST_F(SliderLayoutTest, LabelsShowTheDateAboveTheTime) {
  slider_->setStartTimeLabel("12/13/26 21:10:05");
  EXPECT_EQ(slider_->startLabel()->getString(), "12/13/26\n21:10:05");
  // Text without a blank has no place to split date from time, so the label keeps what it had.
  slider_->setStartTimeLabel("no-blank");
  EXPECT_EQ(slider_->startLabel()->getString(), "12/13/26\n21:10:05");
  slider_->setEndTimeLabel("12/13/26 23:10:04");
  EXPECT_EQ(slider_->endLabel()->getString(), "12/13/26\n23:10:04");
  slider_->setEndTime(0);
  // Only the line break is checked, not the date or time that 0 is turned into.
  EXPECT_NE(slider_->endLabel()->getString().find('\n'), std::string::npos);
}

TEST_F(SliderLayoutTest, TickMarksStandAtTheirPlaceAndWaitAfterDisableUntilCleared) {
  slider_->addTickMark(3600);
  ASSERT_EQ(slider_->track()->getChildrenCount(), 1);
  cocos2d::Node* mark = slider_->track()->getChildren().at(0);
  // Marks are children of the track, so their x starts at the track's left end and leaves out
  // trackX().
  EXPECT_NEAR(mark->getPositionX(), 3600.f * slider_->trackWidth() / 7199, 0.01);
  EXPECT_FLOAT_EQ(mark->getRotation(), -90.f);
  slider_->disableTickMarks();
  // Ignored while marks are disabled, but the mark already there stays.
  slider_->addTickMark(100);
  EXPECT_EQ(slider_->track()->getChildrenCount(), 1);
  // Clearing removes the marks and also lifts the disabling, so the next one is added again.
  slider_->clearTickMarks();
  EXPECT_EQ(slider_->track()->getChildrenCount(), 0);
  slider_->addTickMark(100);
  EXPECT_EQ(slider_->track()->getChildrenCount(), 1);
}
