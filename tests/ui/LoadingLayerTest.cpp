/*
 * Drives the loading overlay through its static show and hide calls, and once as a node created by
 * hand. Each test starts on a new scene and moves time with harness steps, so a limit of two
 * minutes is reached by counting one-second steps. Results are read from the scene's direct
 * children by name: "loading" is the overlay, and "PopListView" is the message box that a time-out
 * may raise.
 */
#include "ui/dialogs/LoadingLayer.h"

#include <algorithm>

#include "UiFixture.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

// The comparison adds 0 or 1 per direct child. A count is needed because getChildByName stops at
// the first match and would hide a duplicate.
int countNamed(Node* parent, const std::string& name) {
  int n = 0;
  for (Node* child : parent->getChildren()) n += child->getName() == name;
  return n;
}

bool shows(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

class LoadingLayerTest : public UiTest {
 protected:
  Scene* scene = nullptr;
  void SetUp() override { scene = harness.run(Scene::create()); }
};

TEST_F(LoadingLayerTest, TimeoutEndsTheWaitWithAMessageStrictlyAfterTheLimit) {
  for (int language : {LanguageManager::kEnglish, LanguageManager::kJapanese, LanguageManager::kChinese}) {
    SCOPED_TRACE(language);
    uitest::useLanguage(language);
    // The box raised by the previous language stays on the old scene; without a new one the check
    // for no box before the limit would fail.
    scene = harness.run(Scene::create());
    LoadingLayer::show(false, true, 120);
    harness.steps(120, 1.0f);  // elapsed is now exactly 120
    EXPECT_NE(scene->getChildByName("loading"), nullptr);
    EXPECT_EQ(scene->getChildByName("PopListView"), nullptr);

    // Second 121 is the first one past the limit of 120.
    harness.step(1.0f);
    EXPECT_EQ(scene->getChildByName("loading"), nullptr);
    EXPECT_EQ(countNamed(scene, "PopListView"), 1);
    EXPECT_TRUE(shows(harness.visibleTexts(), getLangString(612)));
  }
}

TEST_F(LoadingLayerTest, TimeoutRulesWithoutMessage) {
  // The first argument silences the message and the second lets the time-out remove the overlay.
  // With true and false, 200 s pass the limit of 120 and nothing changes.
  LoadingLayer::show(true, false, 120);
  harness.steps(200, 1.0f);
  EXPECT_NE(scene->getChildByName("loading"), nullptr);
  EXPECT_EQ(scene->getChildByName("PopListView"), nullptr);
  LoadingLayer::hide();
  EXPECT_EQ(scene->getChildByName("loading"), nullptr);

  LoadingLayer::show(true, true, 20);
  harness.steps(21, 1.0f);
  EXPECT_EQ(scene->getChildByName("loading"), nullptr);
  EXPECT_EQ(scene->getChildByName("PopListView"), nullptr);
}

TEST_F(LoadingLayerTest, ShowShowHideLeavesNoOverlay) {
  LoadingLayer::show(false, true, 120);
  harness.steps(30, 1.0f);
  LoadingLayer::show(false, true, 120);
  EXPECT_EQ(countNamed(scene, "loading"), 1);
  // The second show restarts the clock: no time-out 120 s after the first.
  harness.steps(100, 1.0f);
  // By now 30 + 100 = 130 s have passed since the first show, but only 100 since the second.
  EXPECT_NE(scene->getChildByName("loading"), nullptr);
  EXPECT_EQ(scene->getChildByName("PopListView"), nullptr);

  LoadingLayer::hide();
  harness.step();
  EXPECT_EQ(countNamed(scene, "loading"), 0);
  LoadingLayer::hide();  // nothing left to hide
}

TEST_F(LoadingLayerTest, ModalOverlaySwallowsTouchesBeneath) {
  int clicks = 0;
  ui::Button* button = uitest::countingButton(Size(200, 100), &clicks);
  button->setPosition(Vec2(320, 400));
  scene->addChild(button);
  harness.step();

  LoadingLayer::show(false, true, 120);
  harness.step();
  harness.tap(Vec2(320, 400));
  EXPECT_EQ(clicks, 0);

  LoadingLayer::hide();
  harness.step();
  // The same tap now counts, which proves the earlier one was stopped by the overlay and did not
  // simply miss the button.
  harness.tap(Vec2(320, 400));
  EXPECT_EQ(clicks, 1);
}

TEST_F(LoadingLayerTest, EmbeddedOverlayLetsTouchesThroughAndStays) {
  int clicks = 0;
  ui::Button* button = uitest::countingButton(Size(200, 100), &clicks);
  button->setPosition(Vec2(320, 400));
  scene->addChild(button);
  LoadingLayer* overlay = LoadingLayer::create();
  overlay->modal = false;
  overlay->setRemoveOnTimeout(false);
  overlay->setNoTimeoutMessage();
  overlay->setName("videoLoading");
  // Order 50 draws the overlay above the button, so the tap meets it first.
  scene->addChild(overlay, 50);
  harness.step();

  harness.tap(Vec2(320, 400));
  EXPECT_EQ(clicks, 1);
  harness.steps(30, 1.0f);
  EXPECT_NE(scene->getChildByName("videoLoading"), nullptr);
  EXPECT_EQ(scene->getChildByName("PopListView"), nullptr);
}

TEST_F(LoadingLayerTest, SpinnerTurnsWhileShown) {
  LoadingLayer::show(false, true, 120);
  harness.step();
  auto* overlay = scene->getChildByName("loading");
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->getChildrenCount(), 1);
  Node* spinner = overlay->getChildren().at(0);
  harness.advance(0.25f);
  // The bounds lie evenly around 90 degrees, a quarter turn in a quarter second.
  EXPECT_GT(spinner->getRotation(), 45.0f);
  EXPECT_LT(spinner->getRotation(), 135.0f);
}
