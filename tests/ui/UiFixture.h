// The shared start of every widget test: a private settings store, the
// layout values start-up would set for a 640 x 853 design, the language
// manager in a chosen language, and a headless scene harness.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/texts/LanguageManager.h"

namespace uitest {

constexpr float kDesignWidth = 640;
constexpr float kDesignHeight = 853;

inline void setDesignMetrics() {
  designSize = cocos2d::Size(kDesignWidth, kDesignHeight);
  screenWidth = kDesignWidth;
  screenHeight = kDesignHeight;
  heightScale = kDesignHeight / 1136;
  leftPartWidth = kDesignWidth * 0.5f;
}

inline void useLanguage(int language) {
  LanguageManager::getInstance()->setLanguage(language);
}

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    // Widget tests never reach the session's security model (or the network).
    BaseSceneControl::setSecuritySwitch([](bool) {});
    setDesignMetrics();
    LanguageManager::destroyInstance();
    useLanguage(LanguageManager::kEnglish);
  }
  ~UiTest() override { LanguageManager::destroyInstance(); }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

// A plain button that counts its clicks.
inline cocos2d::ui::Button* countingButton(const cocos2d::Size& size, int* clicks) {
  auto* button = cocos2d::ui::Button::create();
  button->setScale9Enabled(true);
  button->setContentSize(size);
  button->addClickEventListener([clicks](cocos2d::Ref*) { ++*clicks; });
  return button;
}

}  // namespace uitest
