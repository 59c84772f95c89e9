// The landscape shape of the desktop window: the window, the design size
// and the layout values turn together and back, drawing and touches follow
// the window, and every screen is built for the portrait window even when
// a landscape screen is still up while it is built.
#include "ui/frame/ScreenShape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "WindowShape.h"
#include "core/base/AppValues.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"

namespace {

using cocos2d::Size;
using cocos2d::Vec2;

// The program's own window: 525 x 700 shown at a 640-wide design, as
// start-up sets it.
testsupport::SceneHarness::Options programWindow() {
  testsupport::SceneHarness::Options o;
  o.frame = windowSize;
  o.design = Size(640, 700 * 640.f / 525);
  o.policy = cocos2d::ResolutionPolicy::SHOW_ALL;
  return o;
}

class ScreenShapeTest : public ::testing::Test {
 protected:
  ScreenShapeTest() : harness(programWindow()) {
    BaseSceneControl::setSecuritySwitch([](bool) {});
    designSize = harness.view()->getDesignResolutionSize();
    screenWidth = designSize.width;
    screenHeight = designSize.height;
  }
  ~ScreenShapeTest() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    uitest::setDesignMetrics();
  }

  // The pixel at a design point of the last screenshot.
  static const unsigned char* pixelAt(const cocos2d::Image& shot, const cocos2d::GLView* view, Vec2 design) {
    const Vec2 p = view->designToWindow(design);
    const size_t x = static_cast<size_t>(p.x), y = static_cast<size_t>(p.y);
    return shot.getData() + (y * static_cast<size_t>(shot.getWidth()) + x) * 4;
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

TEST_F(ScreenShapeTest, TheWindowTheDesignSizeAndTheLayoutValuesTurnTogetherAndBack) {
  cocos2d::GLView* view = harness.view();
  const Size portraitDesign = view->getDesignResolutionSize();
  const float scale = view->getScaleX();
  EXPECT_FALSE(ScreenShape::isLandscape());

  // A block over the right end of the landscape design, beyond the
  // portrait width: it shows only in the turned window.
  auto* scene = cocos2d::Scene::create();
  auto* block = cocos2d::LayerColor::create(cocos2d::Color4B(255, 0, 0, 255), 100, 100);
  block->setPosition(Vec2(700, 500));
  scene->addChild(block);
  bool touched = false;
  auto* listener = cocos2d::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&touched, block](cocos2d::Touch* t, cocos2d::Event*) {
    touched = block->getBoundingBox().containsPoint(t->getLocation());
    return true;
  };
  scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
  harness.run(scene);

  for (int twice = 0; twice < 2; ++twice) {
    ScreenShape::setLandscape(true);
    EXPECT_TRUE(ScreenShape::isLandscape());
    EXPECT_EQ(view->getFrameSize(), Size(700, 525));
    EXPECT_EQ(view->getDesignResolutionSize(), Size(portraitDesign.height, portraitDesign.width));
    EXPECT_EQ(cocos2d::Director::getInstance()->getWinSize(), view->getDesignResolutionSize());
    EXPECT_EQ(designSize, view->getDesignResolutionSize());
    EXPECT_FLOAT_EQ(screenWidth, portraitDesign.height);
    EXPECT_FLOAT_EQ(screenHeight, portraitDesign.width);
    // A point keeps its size on the monitor.
    EXPECT_FLOAT_EQ(view->getScaleX(), scale);
    EXPECT_FLOAT_EQ(view->getScaleY(), scale);
  }
  cocos2d::Image shot;
  ASSERT_TRUE(harness.screenshot(&shot));
  EXPECT_EQ(shot.getWidth(), 700);
  EXPECT_EQ(shot.getHeight(), 525);
  EXPECT_EQ(pixelAt(shot, view, Vec2(750, 550))[0], 255);
  EXPECT_EQ(pixelAt(shot, view, Vec2(100, 100))[0], 0);
  // A click in the window lands where the block is drawn.
  const Vec2 onBlock = view->designToWindow(Vec2(750, 550));
  const intptr_t id = 0;
  view->handleTouchesBegin(1, &id, &onBlock.x, &onBlock.y);
  view->handleTouchesEnd(1, &id, &onBlock.x, &onBlock.y);
  EXPECT_TRUE(touched);

  for (int twice = 0; twice < 2; ++twice) {
    ScreenShape::setLandscape(false);
    EXPECT_FALSE(ScreenShape::isLandscape());
    EXPECT_EQ(view->getFrameSize(), windowSize);
    EXPECT_EQ(view->getDesignResolutionSize(), portraitDesign);
    EXPECT_EQ(designSize, portraitDesign);
    EXPECT_FLOAT_EQ(screenWidth, portraitDesign.width);
    EXPECT_FLOAT_EQ(screenHeight, portraitDesign.height);
  }
  ASSERT_TRUE(harness.screenshot(&shot));
  EXPECT_EQ(shot.getWidth(), 525);
  EXPECT_EQ(shot.getHeight(), 700);
}

// Whatever takes the user away from a landscape screen builds the next
// screen after the window is portrait again, so it is laid out for it.
TEST_F(ScreenShapeTest, EveryScreenIsBuiltForThePortraitWindow) {
  struct Built {
    Size given, values, window;
  };
  std::vector<Built> built;
  auto record = [&built](const Size& given) {
    built.push_back({given, Size(screenWidth, screenHeight),
                     cocos2d::Director::getInstance()->getOpenGLView()->getFrameSize()});
  };
  GlobalMethod::Screens saved = GlobalMethod::installedScreens();
  GlobalMethod::Screens screens;
  screens.viewerHome = [&record](const Size& size) -> cocos2d::ui::Layout* {
    record(size);
    return cocos2d::ui::Layout::create();
  };
  screens.hubHome = screens.viewerHome;
  screens.login = [&record]() -> cocos2d::Scene* {
    record(designSize);
    return cocos2d::Scene::create();
  };
  screens.cameraHome = screens.login;
  GlobalMethod::setScreens(screens);
  GlobalMethod* nav = GlobalMethod::getInstance();
  struct Road {
    const char* name;
    std::function<void()> go;
  };
  const Road roads[] = {
      {"home", [nav] { nav->showMain(); }},
      {"viewer start", [nav] { nav->goToMainScene(); }},
      {"login", [nav] { nav->goToLogin(); }},
      {"session restart", [nav] { nav->restartSession(); }},
      {"camera home", [nav] { nav->goToCameraHome(); }},
      {"hub home", [nav] { nav->goToHubHome(); }},
  };
  nav->goToMainScene();
  harness.step();
  const Size portrait(screenWidth, screenHeight);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ScreenShape::setLandscape(true);
    built.clear();
    road.go();
    harness.step();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].given, portrait);
    EXPECT_EQ(built[0].values, portrait);
    EXPECT_EQ(built[0].window, windowSize);
    EXPECT_FALSE(ScreenShape::isLandscape());
    if (!nav->getCurrentLayout() || !nav->getCurrentLayout()->getParent()) nav->goToMainScene();
    harness.step();
  }
  GlobalMethod::setScreens(saved);
}

// A question asked in the landscape window and still open when the window
// turns back (the screen that asked has gone): the dialog covers the
// portrait window, and its message and buttons lie inside it, centred.
TEST_F(ScreenShapeTest, ADialogLeftOpenFollowsTheWindowWhenItTurnsBack) {
  harness.run(cocos2d::Scene::create());
  ScreenShape::setLandscape(true);
  PopListView::showConfirm("Turn the camera on?", "", nullptr, nullptr, nullptr);
  harness.step();
  ScreenShape::setLandscape(false);
  harness.step();
  const cocos2d::Rect window(0, 0, designSize.width, designSize.height);
  std::vector<PopListView*> dialogs;
  for (cocos2d::Node* child : harness.scene()->getChildren())
    if (auto* dialog = dynamic_cast<PopListView*>(child)) dialogs.push_back(dialog);
  ASSERT_EQ(dialogs.size(), 1u);
  for (PopListView* dialog : dialogs) {
    EXPECT_EQ(dialog->getContentSize(), designSize);
    for (cocos2d::ui::Button* button : {dialog->okButton, dialog->cancelButton}) {
      if (!button) continue;
      cocos2d::Rect box = button->getBoundingBox();
      EXPECT_TRUE(window.containsPoint(box.origin) &&
                  window.containsPoint(cocos2d::Vec2(box.getMaxX(), box.getMaxY())))
          << "a button outside the window at " << box.origin.x << "," << box.origin.y;
    }
    for (cocos2d::Node* part : dialog->getChildren()) {
      // Every part of the dialog is centred across the window, as it opens there.
      auto* widget = dynamic_cast<cocos2d::ui::Widget*>(part);
      if (!widget || widget == dialog->okButton || widget == dialog->cancelButton) continue;
      cocos2d::Rect box = widget->getBoundingBox();
      EXPECT_NEAR(box.getMidX(), designSize.width / 2, 1.0f);
    }
  }
  PopListView::removeFromScene();
}

}  // namespace
