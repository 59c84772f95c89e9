/*
 * Tests the viewer that holds the menu, content, title and other parts and slides menu and content
 * sideways together. Each test calls the viewer or sends touches, lets time pass for the slides
 * and timers, then reads positions, children and flags; positions read too early would show a
 * slide half done. The security switch is static, so the fixture installs its recorder before
 * creating the viewer and replaces it at the end. Counted screens show whether replaced or pending
 * content is released.
 */
#include "ui/frame/BaseSceneControl.h"

#include "UiFixture.h"
#include "ui/frame/BaseLayout.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

// Goes up in the constructor and down in the destructor, so 0 means that no screen made since
// SetUp is still held by anything.
int liveScreens = 0;

// A screen that counts its refreshes and the screens alive.
class CountedScreen : public BaseLayout {
 public:
  static CountedScreen* create() {
    auto* s = new CountedScreen();
    s->init();
    s->autorelease();
    s->setContentSize(Size(300, 300));
    return s;
  }
  CountedScreen() { ++liveScreens; }
  ~CountedScreen() override { --liveScreens; }
  void refresh() override { ++refreshes; }
  int refreshes = 0;
};

struct Drag {
  const char* name;
  std::vector<Vec2> moves;  // offsets from the start, one touch move each
  bool closesMenu;
};

}  // namespace

class BaseSceneControlTest : public UiTest {
 protected:
  void SetUp() override {
    liveScreens = 0;
    // Set before the viewer is shown, since showing it already reports the first true.
    BaseSceneControl::setSecuritySwitch([this](bool on) { securitySwitches.push_back(on); });
    control = BaseSceneControl::create();
    ASSERT_NE(control, nullptr);
    harness.runNode(control);
  }

  PartFunc* menu() const { return control->getPart(BaseSceneControl::kMenu); }
  PartFunc* content() const { return control->getPart(BaseSceneControl::kContent); }

  // Filling the menu and sliding it in are separate calls. The 0.6 seconds outlast the slide, so
  // callers can read final positions straight away.
  void openMenu(const std::string& view = "MenuLayer") {
    control->showMenuPart(CountedScreen::create(), view, "Menu");
    control->slideContentRight();
    harness.advance(0.6f);
  }

  // The recorder holds a pointer to this fixture but is stored statically; the empty function
  // keeps a later switch from writing into a destroyed vector.
  void TearDown() override { BaseSceneControl::setSecuritySwitch([](bool) {}); }

  std::vector<bool> securitySwitches;
  BaseSceneControl* control = nullptr;
};

TEST_F(BaseSceneControlTest, SecurityModelIsOnWhileTheViewerIsShown) {
  EXPECT_EQ(securitySwitches, std::vector<bool>{true});
  // Running another scene takes the viewer off the screen, which must report exactly one false.
  harness.run(Scene::create());
  EXPECT_EQ(securitySwitches, (std::vector<bool>{true, false}));
}

TEST_F(BaseSceneControlTest, BuildsSixPartsInTheirPlaces) {
  EXPECT_EQ(control->getContentSize(), designSize);
  // The title takes the top 80 of 853 units, so it starts at y 773 and the content below it is 773
  // high. The full part leaves 40 units free.
  EXPECT_EQ(control->getPart(BaseSceneControl::kTitle)->getBoundingBox().origin, Vec2(0, 853 - 80));
  EXPECT_EQ(content()->getContentSize(), Size(640, 853 - 80));
  EXPECT_EQ(control->getPart(BaseSceneControl::kFull)->getContentSize(), Size(640, 853 - 40));
  EXPECT_EQ(control->getPart(BaseSceneControl::kRight)->getPosition(), Vec2(640, 0));
  EXPECT_EQ(menu()->getPosition(), Vec2(-320, 0));
  EXPECT_EQ(control->getPart(BaseSceneControl::kLeftSupport)->getLocalZOrder(), 20);
}

TEST_F(BaseSceneControlTest, MenuSlidesInAndMarksItselfShown) {
  openMenu();
  EXPECT_EQ(menu()->getPosition(), Vec2::ZERO);
  EXPECT_TRUE(control->menuShown);
  EXPECT_EQ(content()->getPositionX(), leftPartWidth);

  // Takes effect at once: the position is read below without letting any time pass.
  control->hideMenuPart(true);
  EXPECT_EQ(menu()->getPositionX(), -leftPartWidth);
  EXPECT_FALSE(control->menuShown);

  // Only the view called MenuLayer sets menuShown. Another view slides in to the same place but
  // leaves the flag false.
  openMenu("Accounts");
  EXPECT_EQ(menu()->getPosition(), Vec2::ZERO);
  EXPECT_FALSE(control->menuShown);
}

TEST_F(BaseSceneControlTest, SwipesThatCloseTheOpenMenu) {
  // The cases sit on both sides of the limits: 31 units left closes and 30 does not, and at 31 a
  // drift of 13 is accepted but 14 is not. A swipe that turns back on its way is refused even if
  // it ends 45 units left.
  const Drag drags[] = {
      {"31 left, 13 drift", {{-10, 4}, {-20, 9}, {-31, 13}}, true},
      {"31 left, 14 drift", {{-10, 4}, {-20, 9}, {-31, 14}}, false},
      {"30 left", {{-15, 0}, {-30, 0}}, false},
      {"turns back", {{-20, 0}, {-10, 0}, {-45, 0}}, false},
      {"rightwards", {{20, 0}, {45, 0}}, false},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    openMenu();
    ASSERT_EQ(menu()->getPositionX(), 0);
    const Vec2 start(500, 400);
    harness.touchDown(start);
    for (const Vec2& m : d.moves) harness.touchMove(start + m);
    harness.touchUp(start + d.moves.back());
    harness.advance(0.6f);
    EXPECT_EQ(menu()->getPositionX() == -leftPartWidth, d.closesMenu);
    EXPECT_EQ(content()->getPositionX() == 0, d.closesMenu);
    // A touch-driven close also empties the menu once it is out of sight.
    EXPECT_EQ(menu()->getChildrenCount() == 0, d.closesMenu);
    // Refused swipes leave the menu open; hiding it here starts each case from the same closed
    // state.
    control->hideMenuPart(true);
  }
}

TEST_F(BaseSceneControlTest, TapOutsideClosesButAMoveOfEightIsNoTap) {
  openMenu();
  harness.touchDown(Vec2(500, 400));
  harness.touchUp(Vec2(508, 400));
  harness.advance(0.6f);
  EXPECT_EQ(menu()->getPositionX(), 0);

  harness.touchDown(Vec2(500, 400));
  // Moves 7 units on each axis, about 9.9 in a straight line, and still counts as a tap while 8
  // along one axis does not. The limit is therefore not on the straight-line distance.
  harness.touchUp(Vec2(507, 393));
  harness.advance(0.6f);
  EXPECT_EQ(menu()->getPositionX(), -leftPartWidth);
  EXPECT_EQ(content()->getPositionX(), 0);
}

TEST_F(BaseSceneControlTest, TouchesReachTheContentWhileTheMenuIsClosed) {
  int clicks = 0;
  auto* screen = CountedScreen::create();
  screen->setContentSize(Size(640, 773));
  ui::Button* button = uitest::countingButton(Size(200, 100), &clicks);
  button->setPosition(Vec2(320, 400));
  screen->addChild(button);
  control->setMainContent(screen, "Main", "Home", true);
  harness.step();

  harness.tap(Vec2(320, 400));
  EXPECT_EQ(clicks, 1);

  openMenu();
  harness.tap(Vec2(500, 400));  // covered by the touch layer: closes the menu instead
  EXPECT_EQ(clicks, 1);
}

TEST_F(BaseSceneControlTest, ShowMenuPartWithTheOpenViewOnlyCancelsTheEmptying) {
  openMenu();
  // A part keeps its current screen under tag 1, which is how these tests tell whether it was
  // exchanged.
  Node* shown = menu()->getChildByTag(1);
  harness.tap(Vec2(500, 400));  // starts the close and its emptying timer
  // The view name equals the open one, so the new screen is not used. Only the module name changes
  // and the pending emptying is called off, while the slide out runs on.
  control->showMenuPart(CountedScreen::create(), "MenuLayer", "Other");
  harness.advance(1.0f);
  EXPECT_EQ(menu()->getModuleName(), "Other");
  EXPECT_EQ(menu()->getChildByTag(1), shown);
  EXPECT_EQ(menu()->getPositionX(), -leftPartWidth);  // the slide out finished
}

TEST_F(BaseSceneControlTest, ShowMenuPartWithAnotherViewSwapsAfterTheSlideOut) {
  openMenu();
  auto* next = CountedScreen::create();
  control->showMenuPart(next, "Accounts", "Account");
  EXPECT_FALSE(control->menuShown);
  // At 0.45 seconds the old screen must still be in place; by 1.05 seconds the new one is in and
  // the menu has slid back.
  harness.advance(0.45f);
  EXPECT_NE(menu()->getChildByTag(1), next);
  harness.advance(0.6f);
  EXPECT_EQ(menu()->getChildByTag(1), next);
  EXPECT_EQ(menu()->getPosition(), Vec2::ZERO);
  EXPECT_EQ(menu()->getViewName(), "Accounts");
  EXPECT_FALSE(control->menuShown);
}

TEST_F(BaseSceneControlTest, PendingMenuSwapDiesWithTheScene) {
  openMenu();
  control->showMenuPart(CountedScreen::create(), "Accounts", "Account");
  harness.step();
  harness.run(Scene::create());  // the viewer goes before the swap runs
  harness.advance(1.0f);
  // Covers the screen shown in the menu and the one waiting to replace it. A pending swap that
  // kept its reference would leave the count at 1.
  EXPECT_EQ(liveScreens, 0);
}

TEST_F(BaseSceneControlTest, MainContentReplacesAndOnlyAnimatedClosesTheMenu) {
  openMenu();
  auto* first = CountedScreen::create();
  // The last argument decides about the open menu: with false it is still at 0 after the wait,
  // with true it slides out.
  control->setMainContent(first, "Main", "Home", false);
  harness.advance(0.6f);
  EXPECT_EQ(menu()->getPositionX(), 0);
  EXPECT_EQ(control->getModuleName(), "Home");
  EXPECT_EQ(content()->getChildByTag(1), first);

  // The screen shown now, given again, stays.
  control->setMainContent(first, "Main", "Home", true);
  EXPECT_EQ(content()->getChildByTag(1), first);
  harness.advance(0.6f);
  EXPECT_EQ(menu()->getPositionX(), -leftPartWidth);
  EXPECT_FALSE(control->getPart(BaseSceneControl::kFull)->isVisible());
}

TEST_F(BaseSceneControlTest, RefreshViewFindsTheNamedPart) {
  auto* main = CountedScreen::create();
  control->setMainContent(main, "Main", "Home", false);
  control->refreshView("Main");
  EXPECT_EQ(main->refreshes, 1);
  // An unknown view name is ignored and refreshes nothing.
  control->refreshView("Nowhere");
  EXPECT_EQ(main->refreshes, 1);

  auto* side = CountedScreen::create();
  control->replacePartContent(control->getPart(BaseSceneControl::kLeftSupport), side, "Side");
  control->refreshView("Side");  // the left-support part is not searched
  EXPECT_EQ(side->refreshes, 0);
}

TEST_F(BaseSceneControlTest, LayoutWithAParentIsNotMoved) {
  auto* elsewhere = ui::Layout::create();
  auto* screen = CountedScreen::create();
  elsewhere->addChild(screen);
  // A cocos2d node can have only one parent, so a screen that already has one is refused, and the
  // part's view name stays empty too.
  control->replacePartContent(content(), screen, "Main");
  EXPECT_EQ(screen->getParent(), elsewhere);
  EXPECT_EQ(content()->getViewName(), "");
}
