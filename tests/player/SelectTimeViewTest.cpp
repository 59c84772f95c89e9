/*
 * Shows the step picker in a running scene and taps it as a user would. The fixture keeps its own
 * reference to the view, so closing only detaches it and the same object can be shown again. Picks
 * are read back through the selection callback, and whether the view is open is judged by its
 * parent.
 */
#include <gtest/gtest.h>

#include "cocos2d.h"
#include "player/history/SelectTimeView.h"
#include "support/SceneHarness.h"
#include "ui/texts/LanguageManager.h"

using testsupport::SceneHarness;

namespace {

class SelectTimeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language manager is a shared singleton, so each test starts from a new one.
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    view_ = SelectTimeView::create(cocos2d::Size(400, 220));
    ASSERT_NE(view_, nullptr);
    view_->retain();  // kept for the screen's life, as the video screen does
    root_ = cocos2d::ui::Layout::create();
    root_->setContentSize(cocos2d::Size(640, 853));
    view_->setPosition(cocos2d::Vec2(100, 300));
    view_->showIn(root_, 10);
    harness_.runNode(root_);
  }
  void TearDown() override {
    // An empty scene replaces the one under test before the fixture drops its reference to the
    // view.
    harness_.run(cocos2d::Scene::create());
    view_->release();
    LanguageManager::destroyInstance();
  }
  // A point at (dx, dy) from the view's top-left corner, in the window.
  cocos2d::Vec2 fromTopLeft(float dx, float dy) const {
    // The node's y axis points up, so a positive dy lies above the top edge: with a height of 220,
    // dy 6 gives y 226.
    return view_->convertToWorldSpace(cocos2d::Vec2(dx, view_->getContentSize().height + dy));
  }

  SceneHarness harness_;
  SelectTimeView* view_ = nullptr;
  cocos2d::ui::Layout* root_ = nullptr;
};

}  // namespace

TEST_F(SelectTimeViewTest, OnlyTheLastClickedStepIsMarkedAndEveryClickCallsBack) {
  EXPECT_EQ(view_->getSelectedStep(), -1);
  std::vector<int> picked;
  view_->setSelectionCallback([&](cocos2d::Ref* sender) {
    // The sender is the view itself, and its selected step is already the new one when the
    // callback runs.
    picked.push_back(static_cast<SelectTimeView*>(sender)->getSelectedStep());
  });
  ASSERT_TRUE(harness_.tap(view_->item(30)->button()));
  ASSERT_TRUE(harness_.tap(view_->item(10)->button()));
  EXPECT_EQ(picked, (std::vector<int>{30, 10}));
  EXPECT_TRUE(view_->item(10)->isSelected());
  EXPECT_FALSE(view_->item(30)->isSelected());
  EXPECT_FALSE(view_->item(60)->isSelected());
}

TEST_F(SelectTimeViewTest, ATouchMoreThanFivePointsOutsideClosesIt) {
  struct Case {
    float dy;
    bool closes;
  } cases[] = {{4, false}, {6, true}};
  for (const Case& c : cases) {
    // Puts the view back on the root, since an earlier case may have closed it.
    view_->showIn(root_, 10);
    harness_.step();
    // Halfway across the width, so that only the distance above the top edge decides.
    harness_.tap(fromTopLeft(view_->getContentSize().width / 2, c.dy));
    EXPECT_EQ(view_->getParent() == nullptr, c.closes) << c.dy;
  }
  // Shown again after a pick and after an outside close: one parent, and
  // the items still answer.
  view_->showIn(root_, 10);
  // The second call meets a view that already has a parent; adding it again as a child without a
  // check would trip cocos2d's assertion.
  view_->showIn(root_, 10);
  harness_.step();
  EXPECT_EQ(view_->getParent(), root_);
  int calls = 0;
  view_->setSelectionCallback([&](cocos2d::Ref*) { ++calls; });
  ASSERT_TRUE(harness_.tap(view_->item(60)->button()));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(view_->getSelectedStep(), 60);
}
