/*
 * Checks how a screen built on BaseLayout answers the back and menu keys. A back press is spent on
 * a pop-up or the loading overlay if there is one, and calls onBack only when the screen is
 * uncovered and frontmost. A recording subclass counts the calls, and nearly all keys go through
 * the engine's dispatch, so the choice of receiver is tested too. Plain nodes with the expected
 * names stand for most pop-ups; pick lists are real PopListView objects.
 */
#include "ui/frame/BaseLayout.h"

#include "UiFixture.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/PartFunc.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

// The overrides replace the screen's own reaction, so a press is counted and leads nowhere.
class RecordingScreen : public BaseLayout {
 public:
  // Until autorelease is called nothing else owns the object, hence the delete when init fails.
  // Afterwards the caller must attach it to a node before the pool is drained.
  static RecordingScreen* create() {
    auto* s = new RecordingScreen();
    if (!s->init()) {
      delete s;
      return nullptr;
    }
    s->autorelease();
    s->setContentSize(designSize);
    return s;
  }
  void onBack(Ref* sender) override { ++backs; }
  void onMenuKey() override { ++menus; }

  int backs = 0;
  int menus = 0;
};

// The first fields build the scene, the later ones say what one back press leaves. Loading has no
// such field because it is expected to stay whenever it was there.
struct BackCase {
  const char* name;
  bool loading, dialog, options;
  int pickLists;  // lists of the opener's own names, at rising z-order
  int backs;
  bool dialogLeft, optionsLeft;
  int pickListsLeft;
};

}  // namespace

class BaseLayoutTest : public UiTest {};

TEST_F(BaseLayoutTest, BackKeyClosesTheTopmostPopUpOrLeavesTheScreen) {
  const BackCase cases[] = {
      {"nothing open", false, false, false, 0, 1, false, false, 0},
      {"dialog", false, true, false, 0, 0, false, false, 0},
      {"option list", false, false, true, 0, 0, false, false, 0},
      {"dialog over option list", false, true, true, 0, 0, false, true, 0},
      {"loading over dialog", true, true, false, 0, 0, true, false, 0},
      {"loading alone", true, false, false, 0, 0, false, false, 0},
      {"a pick list of its own name", false, false, false, 1, 0, false, false, 0},
      {"two pick lists: the top one goes", false, false, false, 2, 0, false, false, 1},
      {"dialog over a pick list", false, true, false, 1, 0, false, false, 1},
  };
  for (const BackCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingScreen* screen = RecordingScreen::create();
    Scene* scene = harness.runNode(screen);
    // The overlay wins by kind and not by z-order: it sits at 50, below the dialog at 100, and
    // still the dialog survives the press when both are open.
    if (c.loading) scene->addChild(Node::create(), 50, "loading");
    if (c.dialog) scene->addChild(Node::create(), 100, "PopListView");
    if (c.options) scene->addChild(Node::create(), 10, "UIEditCellButton::showCallback");
    // Two lists become ModeList0 at z-order 10 and ModeList1 at 11, so the second is the one that
    // must go.
    for (int i = 0; i < c.pickLists; ++i)
      scene->addChild(PopListView::create(), 10 + i, "ModeList" + std::to_string(i));

    harness.pressBack();  // Escape, through the engine's key dispatch

    EXPECT_EQ(screen->backs, c.backs);
    EXPECT_EQ(scene->getChildByName("PopListView") != nullptr, c.dialogLeft);
    EXPECT_EQ(scene->getChildByName("UIEditCellButton::showCallback") != nullptr, c.optionsLeft);
    EXPECT_EQ(scene->getChildByName("loading") != nullptr, c.loading);
    int listsLeft = 0;
    for (int i = 0; i < c.pickLists; ++i) {
      bool left = scene->getChildByName("ModeList" + std::to_string(i)) != nullptr;
      listsLeft += left;
      // The count alone would also accept the wrong list being closed. With two lists and one
      // left, index 0 passes as 0 < 1, while a surviving index 1 fails.
      if (left) EXPECT_LT(i, c.pickListsLeft) << "the lower list stays";
    }
    EXPECT_EQ(listsLeft, c.pickListsLeft);
  }
}

TEST_F(BaseLayoutTest, OnlyBackAndMenuKeysDoAnything) {
  RecordingScreen* screen = RecordingScreen::create();
  harness.runNode(screen);
  for (auto key : {EventKeyboard::KeyCode::KEY_TAB, EventKeyboard::KeyCode::KEY_RETURN,
                   EventKeyboard::KeyCode::KEY_BACKSPACE, EventKeyboard::KeyCode::KEY_ALT}) {
    harness.pressKey(key);
  }
  EXPECT_EQ(screen->backs, 0);
  EXPECT_EQ(screen->menus, 0);
  harness.pressKey(EventKeyboard::KeyCode::KEY_MENU);
  EXPECT_EQ(screen->menus, 1);
  // Called directly with no event, so the handler must decide by the key code and not read the
  // event.
  screen->onKeyReleased(EventKeyboard::KeyCode::KEY_ESCAPE, nullptr);
  EXPECT_EQ(screen->backs, 1);
}

TEST_F(BaseLayoutTest, EscapeReachesOnlyTheFrontmostScreenShown) {
  Scene* scene = Scene::create();
  RecordingScreen* under = RecordingScreen::create();
  RecordingScreen* parked = RecordingScreen::create();  // in front, but off screen
  RecordingScreen* hidden = RecordingScreen::create();  // in front, but invisible
  // Moved left by more than its own width, so no part of it is in view although its z-order is
  // above the first screen's.
  parked->setPosition(Vec2(-designSize.width - 10, 0));
  hidden->setVisible(false);
  scene->addChild(under, 0);
  scene->addChild(parked, 10);
  scene->addChild(hidden, 20);
  harness.run(scene);

  harness.pressBack();
  EXPECT_EQ(under->backs, 1);
  EXPECT_EQ(parked->backs, 0);
  EXPECT_EQ(hidden->backs, 0);

  RecordingScreen* front = RecordingScreen::create();
  // Added while the scene is already running: the frontmost screen has to be worked out at each
  // press, and the older one keeps its single count.
  scene->addChild(front, 30);
  harness.step();
  harness.pressBack();
  EXPECT_EQ(front->backs, 1);
  EXPECT_EQ(under->backs, 1);
}

TEST_F(BaseLayoutTest, NamesStartEmptyAndAreCopied) {
  RecordingScreen* screen = RecordingScreen::create();
  EXPECT_EQ(screen->getViewName(), "");
  EXPECT_EQ(screen->topBar, nullptr);
  screen->setViewName("Main");
  EXPECT_EQ(screen->getViewName(), "Main");

  PartFunc* part = PartFunc::create();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->getViewName(), "");
  EXPECT_EQ(part->getModuleName(), "");
  part->setModuleName("Home");
  EXPECT_EQ(part->getModuleName(), "Home");
}
