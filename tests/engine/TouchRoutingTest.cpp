/*
 * Sends synthetic touches and a key press through a running cocos2d scene and checks which
 * listeners hear them, and in what order. In the touch tests the callbacks append names to a log
 * local to the test, so comparing it shows extra or misordered calls as well as missing ones.
 * Nodes go under a scene run by the harness before anything is tapped, and each callback holds a
 * pointer or reference to the log, which must therefore outlive it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

// A Layout is anchored at its lower-left corner by default, so x and y name that corner:
// panel(100, 100, 200, 200, ...) covers 100..300 both ways.
ui::Layout* panel(float x, float y, float w, float h, const std::string& name) {
  ui::Layout* l = ui::Layout::create();
  l->setContentSize(Size(w, h));
  l->setPosition(Vec2(x, y));
  l->setName(name);
  return l;
}

// A button is anchored at its centre: tapArea(320, 400, 100, 60, ...) covers 270..370 by 370..430.
// It logs only a completed click, so a cancelled touch leaves no entry.
ui::Button* tapArea(float x, float y, float w, float h, const std::string& name, std::vector<std::string>* log) {
  ui::Button* b = ui::Button::create();
  // Comes before the size: without scale 9 a button takes its size from its texture, and none is
  // loaded here.
  b->setScale9Enabled(true);
  b->setContentSize(Size(w, h));
  b->setPosition(Vec2(x, y));
  b->setName(name);
  b->addClickEventListener([log, name](Ref*) { log->push_back(name); });
  return b;
}

// The claim value is what onTouchBegan returns: true brings the moved and ended calls and swallows
// the touch, false leaves it to the listeners behind. No callback tests the touch against the
// node's bounds, so a claiming recorder takes touches anywhere. Scene graph priority asks the
// front-most node first.
EventListenerTouchOneByOne* recorder(Node* node, bool claim, std::vector<std::string>* log, const std::string& name) {
  auto* l = EventListenerTouchOneByOne::create();
  l->setSwallowTouches(true);
  l->onTouchBegan = [=](Touch*, Event*) {
    log->push_back(name + ":began");
    return claim;
  };
  l->onTouchMoved = [=](Touch*, Event*) { log->push_back(name + ":moved"); };
  l->onTouchEnded = [=](Touch*, Event*) { log->push_back(name + ":ended"); };
  node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
  return l;
}

}  // namespace

// The overlay's button is drawn after the overlay and so is asked first. It covers 270..370 by
// 370..430; (400, 400) misses it, and although that point lies within the lower button's 220..420,
// the overlay claims it.
TEST(TouchRouting, ButtonOnAnOverlayBeatsTheOverlaysOwnListener) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  ui::Layout* screen = panel(0, 0, 640, 853, "screen");
  screen->addChild(tapArea(320, 400, 200, 80, "under", &log));
  h.runNode(screen);
  // Built after the frame: the frame's pool drain frees unowned nodes.
  ui::Layout* overlay = panel(0, 0, 640, 853, "overlay");
  overlay->addChild(tapArea(320, 400, 100, 60, "ok", &log));
  h.scene()->addChild(overlay, 100);
  recorder(overlay, true, &log, "overlay");
  h.step();

  h.tap(Vec2(320, 400));  // on the overlay's button
  h.tap(Vec2(50, 50));    // elsewhere: the overlay swallows it
  h.tap(Vec2(400, 400));  // over the button beneath: still the overlay
  EXPECT_EQ(log, (std::vector<std::string>{"ok", "overlay:began", "overlay:ended", "overlay:began",
                                           "overlay:ended"}));
}

TEST(TouchRouting, RefusedTouchFallsThroughAndGetsNoMoreCalls) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  ui::Layout* screen = panel(0, 0, 640, 853, "screen");
  screen->addChild(tapArea(320, 400, 200, 80, "under", &log));
  h.runNode(screen);
  ui::Layout* overlay = panel(0, 0, 640, 853, "overlay");
  h.scene()->addChild(overlay, 50);
  recorder(overlay, false, &log, "overlay");
  // The drag ends inside the button's 220..420 by 360..440, so it still counts as a click there.
  h.drag(Vec2(320, 400), Vec2(322, 401), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"overlay:began", "under"}));
}

TEST(TouchRouting, FixedNegativePriorityRunsBeforeTheSceneGraph) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  ui::Layout* screen = panel(0, 0, 640, 853, "screen");
  screen->addChild(tapArea(320, 400, 200, 80, "button", &log));
  h.runNode(screen);
  auto* fixed = EventListenerTouchOneByOne::create();
  fixed->setSwallowTouches(true);
  fixed->onTouchBegan = [&](Touch*, Event*) {
    log.push_back("fixed");
    return true;
  };
  // Fixed priorities below zero run before the scene graph listeners, those above zero after them;
  // zero itself is reserved.
  h.director()->getEventDispatcher()->addEventListenerWithFixedPriority(fixed, -136);
  h.tap(Vec2(320, 400));
  EXPECT_EQ(log, (std::vector<std::string>{"fixed"}));
  // This listener belongs to no node and so does not go away with one. Left in place, it would
  // swallow the second tap too.
  h.director()->getEventDispatcher()->removeEventListener(fixed);
  h.tap(Vec2(320, 400));
  EXPECT_EQ(log.back(), "button");
}

struct BlockedCase {
  const char* name;
  void (*setUp)(ui::Layout* clip, ui::Button* button);
  friend void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }
};

class BlockedWidget : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedWidget, TakesNoTouch) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  ui::Layout* screen = panel(0, 0, 640, 853, "screen");
  ui::Layout* clip = panel(100, 100, 200, 200, "clip");
  clip->setClippingEnabled(true);
  // Half inside the clipping panel: (150..250) x (150..250) in the panel.
  ui::Button* button = tapArea(200, 200, 100, 100, "button", &log);
  clip->addChild(button);
  screen->addChild(clip);
  h.runNode(screen);
  // Applied once the scene is running, so the change must take effect on widgets already on stage.
  GetParam().setUp(clip, button);
  h.tap(Vec2(300, 300));  // inside the button, inside the clip
  h.tap(Vec2(340, 340));  // inside the button, outside the clip
  EXPECT_TRUE(log.empty()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    TouchRouting, BlockedWidget,
    ::testing::Values(BlockedCase{"hidden", [](ui::Layout*, ui::Button* b) { b->setVisible(false); }},
                      BlockedCase{"parent hidden", [](ui::Layout* c, ui::Button*) { c->setVisible(false); }},
                      BlockedCase{"disabled", [](ui::Layout*, ui::Button* b) { b->setEnabled(false); }},
                      BlockedCase{"parent disabled", [](ui::Layout* c, ui::Button*) { c->setEnabled(false); }},
                      BlockedCase{"touch off", [](ui::Layout*, ui::Button* b) { b->setTouchEnabled(false); }},
                      BlockedCase{"touch off and on again, hidden",
                                  [](ui::Layout*, ui::Button* b) {
                                    b->setTouchEnabled(false);
                                    b->setTouchEnabled(true);
                                    b->setVisible(false);
                                  }}));

// The button spans 250..350 in the window and the clip ends at 300. The second tap, inside both,
// shows that the first was silent because of the clipping and not because the button never works.
TEST(TouchRouting, ClippedPartOfAWidgetTakesNoTouch) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  ui::Layout* screen = panel(0, 0, 640, 853, "screen");
  ui::Layout* clip = panel(100, 100, 200, 200, "clip");
  clip->setClippingEnabled(true);
  clip->addChild(tapArea(200, 200, 100, 100, "button", &log));
  screen->addChild(clip);
  h.runNode(screen);
  h.tap(Vec2(340, 340));  // button area beyond the clip
  EXPECT_TRUE(log.empty());
  h.tap(Vec2(280, 280));
  EXPECT_EQ(log, (std::vector<std::string>{"button"}));
}

TEST(TouchRouting, ScreenTurnedAQuarterHitTestsInItsOwnSpace) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  // A 853 x 640 landscape screen turned 90 degrees onto the 640 x 853 window.
  ui::Layout* screen = panel(320, 426.5f, 853, 640, "landscape");
  screen->setAnchorPoint(Vec2(0.5f, 0.5f));
  screen->setRotation(90);
  // Near the landscape screen's top-left corner.
  screen->addChild(tapArea(60, 600, 100, 60, "corner", &log));
  h.runNode(screen);
  // Relative to the screen's centre (426.5, 320) the button is at (-366.5, 280). A clockwise
  // quarter turn maps (x, y) to (y, -x), giving (280, 366.5); adding the window position (320,
  // 426.5) gives (600, 793).
  Vec2 world = screen->convertToWorldSpace(Vec2(60, 600));
  EXPECT_NEAR(world.x, 600, 0.01);  // clockwise: its top edge is on the right
  EXPECT_NEAR(world.y, 793, 0.01);
  h.tap(Vec2(60, 600));  // the unrotated spot hits nothing
  EXPECT_TRUE(log.empty());
  h.tap(world);
  EXPECT_EQ(log, (std::vector<std::string>{"corner"}));
  EXPECT_TRUE(h.tap("landscape/corner"));
  EXPECT_EQ(log.size(), 2u);
}

TEST(TouchRouting, ClickNeedsTheTouchToEndOnTheWidget) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  ui::Layout* screen = panel(0, 0, 640, 853, "screen");
  ui::Button* b = tapArea(320, 400, 100, 60, "button", &log);
  b->addTouchEventListener([&](Ref*, ui::Widget::TouchEventType t) {
    log.push_back("event" + std::to_string(static_cast<int>(t)));
  });
  screen->addChild(b);
  h.runNode(screen);
  h.drag(Vec2(320, 400), Vec2(320, 600), 3);
  // The numbers are TouchEventType values: 0 began, 1 moved, 2 ended, 3 cancelled. A finger lifted
  // outside gives 3 and no click; lifted inside it gives 2, and the click listener runs after the
  // touch listener.
  EXPECT_EQ(log, (std::vector<std::string>{"event0", "event1", "event1", "event1", "event3"}));
  log.clear();
  h.tap(Vec2(320, 400));
  EXPECT_EQ(log, (std::vector<std::string>{"event0", "event2", "button"}));
}

TEST(TouchRouting, ListenerOfANodeOffTheSceneIsSilent) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  h.runNode(panel(0, 0, 640, 853, "screen"));
  ui::Layout* overlay = panel(0, 0, 640, 853, "overlay");
  // Keeps the overlay alive while it has no parent; the release at the end balances it.
  overlay->retain();
  h.scene()->addChild(overlay);
  recorder(overlay, true, &log, "overlay");
  // Leaving the scene pauses the node's listeners and entering again resumes them, so the recorder
  // is not registered a second time.
  overlay->removeFromParentAndCleanup(false);
  h.tap(Vec2(10, 10));
  EXPECT_TRUE(log.empty());
  h.scene()->addChild(overlay);
  h.tap(Vec2(10, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"overlay:began", "overlay:ended"}));
  overlay->release();
}

TEST(TouchRouting, EscapeArrivesAsTheBackKey) {
  SceneHarness h;
  h.runNode(panel(0, 0, 640, 853, "screen"));
  std::vector<int> released;
  auto* keys = EventListenerKeyboard::create();
  keys->onKeyReleased = [&](EventKeyboard::KeyCode code, Event*) { released.push_back(static_cast<int>(code)); };
  h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, h.scene());
  h.pressBack();
  EXPECT_EQ(released, (std::vector<int>{6}));
}
