// Start of the dialog and settings-row tests: a private settings store, the
// layout values of a 640 x 853 design, a chosen language and a headless
// scene with one plain screen in it.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

namespace dialogtest {

inline void setDesignMetrics(float width = 640, float height = 853) {
  designSize = cocos2d::Size(width, height);
  screenWidth = width;
  screenHeight = height;
  heightScale = height / 1136;
  leftPartWidth = width * 0.5f;
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    setDesignMetrics();
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    screen = cocos2d::ui::Layout::create();
    screen->setContentSize(designSize);
    harness.runNode(screen);
  }
  ~DialogTest() override { LanguageManager::destroyInstance(); }

  cocos2d::Scene* scene() const { return harness.scene(); }
  cocos2d::Node* dialog() const { return scene()->getChildByName("PopListView"); }
  int countNamed(const std::string& name) const {
    int n = 0;
    for (cocos2d::Node* child : scene()->getChildren())
      if (child->getName() == name) ++n;
    return n;
  }
  // A point on the screen that no dialog widget covers.
  static cocos2d::Vec2 corner() { return cocos2d::Vec2(5, 5); }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  cocos2d::ui::Layout* screen = nullptr;
};

}  // namespace dialogtest
