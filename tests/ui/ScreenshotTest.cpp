// Builds the basic widgets in each language headless, saves what they look
// like under artifacts/screens/ for a person to read, and checks that every
// text drew real glyphs: pixels appear where it stands, and they differ from
// what the font's missing-glyph boxes would draw.
#include "ScreenshotCheck.h"
#include "UiFixture.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/lists/ListItemLayout.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/BottomPaging.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;
using uitest::UiTest;

// The test parameter is a LanguageManager language value, so each TEST_P body below runs once for
// each language listed at the end of the file.
class ScreenshotTest : public UiTest, public ::testing::WithParamInterface<int> {
 protected:
  // The language is set before the body runs, because the widgets are given their texts from
  // getLangString while they are being built. Switching later would leave the texts of the former
  // language in the picture.
  void SetUp() override { uitest::useLanguage(GetParam()); }

  void saveAndCheck(const std::string& widget, Node* root) {
    uitest::saveAndCheckTexts(harness, GetParam(), widget, root);
  }

  // Runs a fresh scene that holds just the background. Tests add their widgets to it afterwards,
  // and the background's order of -1 keeps it behind them whatever the order of adding.
  Scene* screen() {
    Scene* scene = Scene::create();
    auto* background = ui::ImageView::create(backgroundImage);
    background->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f));
    scene->addChild(background, -1);
    return harness.run(scene);
  }
};

TEST_P(ScreenshotTest, TitleBar) {
  Scene* scene = screen();
  TopBar* bar = TopBar::createWithTitle(getLangString(48));
  // With the anchor at the top left corner, a y of designSize.height hangs the bar from the top
  // edge instead of pushing it out of the picture.
  bar->setAnchorPoint(Vec2(0, 1));
  bar->setPosition(Vec2(0, designSize.height));
  auto* back = ui::Button::create("pub_back.png");
  bar->setLeftButton(back, 0, 0);
  scene->addChild(bar);
  saveAndCheck("titlebar", bar);
}

TEST_P(ScreenshotTest, ListRows) {
  Scene* scene = screen();
  auto* rows = ui::Layout::create();
  rows->setContentSize(Size(640, 300));
  rows->setPosition(Vec2(0, 400));
  ListItemLayout* language = ListItemLayout::create(Size(640, 90), getLangString(596), "");
  language->setValue(LanguageManager::getInstance()->getLanguageName());
  // Three rows 90 high stand at y 180, 90 and 0 (the last keeps its default position), so they
  // fill 270 of the 300 and their texts do not overlap.
  language->setPosition(Vec2(0, 180));
  ListItemLayout* zone = ListItemLayout::create(Size(640, 90), getLangString(589), "UTC+09:00");
  zone->setPosition(Vec2(0, 90));
  auto* version = new ListItemLayout();
  version->initTwoLines(Size(640, 90), getLangString(109), "1.0.26");
  // The reference from new goes to the autorelease pool, so after addChild the parent's reference
  // is the one that keeps the row alive.
  version->autorelease();
  rows->addChild(language);
  rows->addChild(zone);
  rows->addChild(version);
  scene->addChild(rows);
  saveAndCheck("listrow", rows);
}

TEST_P(ScreenshotTest, BottomBarWithDots) {
  Scene* scene = screen();
  auto* footer = ui::Layout::create();
  footer->setContentSize(Size(640, 140));
  footer->setPosition(Vec2(0, 40));
  BottomButton* bar = BottomButton::create(Size(640, iconButtonSize), getLangString(411), getLangString(15), nullptr,
                                           nullptr);
  bar->setPosition(Vec2(0, 40));
  BottomPaging* dots = BottomPaging::create(Size(300, 25), 4, 2);
  // The strip is 300 wide in a footer of 640, so an x of 170 leaves 170 on either side.
  dots->setPosition(Vec2(170, 0));
  footer->addChild(bar);
  footer->addChild(dots);
  scene->addChild(footer);
  saveAndCheck("bottombar", footer);
}

TEST_P(ScreenshotTest, LoadingOverlayAndItsTimeout) {
  Scene* scene = screen();
  LoadingLayer::show(false, true, 120);
  harness.advance(0.3f);
  harness.step();
  EXPECT_TRUE(harness.saveScreenshot(std::string("artifacts/screens/") + uitest::languageTag(GetParam()) + "-loading.png"));
  // 121 steps of one second run past the 120 given to show, so the overlay must have been replaced
  // by a message by now. The message is looked up by name among the scene's children and must
  // exist before its texts are walked.
  harness.steps(121, 1.0f);
  Node* message = scene->getChildByName("PopListView");
  ASSERT_NE(message, nullptr);
  saveAndCheck("timeout", message);
}

// The tag becomes the end of each test's name, and gtest needs those to be unique. languageTag
// answers "en" for a language it has no case for, so a language added here needs its own case
// there first.
INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotTest,
                         ::testing::Values(LanguageManager::kEnglish, LanguageManager::kJapanese,
                                           LanguageManager::kChinese),
                         [](const ::testing::TestParamInfo<int>& info) { return uitest::languageTag(info.param); });
