// Every signed-out screen drawn in English, Japanese and Chinese: saved under
// the build folder for a person to look at, and each visible text must put
// glyphs on the screen (ink that goes away when the text is hidden).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "account/OauthLogin.h"
#include "account/RegisterScene.h"
#include "account/SendEmail.h"
#include "account/TutorialScene.h"
#include "cocos2d.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

namespace {

// Finds out whether texts are really drawn by comparing two pictures of the same screen, one with
// its texts and one without. The test sets a language, builds each screen and passes it to check,
// which gathers the visible texts as entries of this type, hides them all at once and counts the
// pixels that changed inside each text's box. Each entry carries its own way to hide and restore
// its text. The entries hold plain node pointers, so they are valid only while the scene lives.
struct Shown {
  cocos2d::Node* node;
  std::string text;
  std::function<void(bool)> show;
};

// isVisible tells only a node's own flag, so a text under a hidden parent is found by walking up
// to the root.
bool shownAlong(const cocos2d::Node* node) {
  for (; node; node = node->getParent())
    if (!node->isVisible()) return false;
  return true;
}

// Goes through the whole tree and gathers non-empty text widgets and button captions. A button is
// blanked by clearing its caption, not by hiding it: its background would otherwise vanish too and
// count as ink. The caption is captured by value because clearing the title loses it.
void collectShownTexts(cocos2d::Node* node, std::vector<Shown>& out) {
  if (auto* text = dynamic_cast<cocos2d::ui::Text*>(node)) {
    if (!text->getString().empty() && shownAlong(text))
      out.push_back({text, text->getString(), [text](bool on) { text->setVisible(on); }});
  }
  if (auto* button = dynamic_cast<cocos2d::ui::Button*>(node)) {
    cocos2d::Label* title = button->getTitleRenderer();
    std::string caption = title ? title->getString() : "";
    if (!caption.empty() && shownAlong(button))
      out.push_back({button, caption, [button, caption](bool on) { button->setTitleText(on ? caption : ""); }});
  }
  for (cocos2d::Node* child : node->getChildren()) collectShownTexts(child, out);
}

// Counts the pixels that differ inside the node's box. World units are used directly as pixels, so
// the picture must have the size of the design area.
int inkInside(const cocos2d::Node* node, const cocos2d::Image& with, const cocos2d::Image& without) {
  cocos2d::Vec2 a = node->convertToWorldSpace(cocos2d::Vec2::ZERO);
  cocos2d::Vec2 b =
      node->convertToWorldSpace(cocos2d::Vec2(node->getContentSize().width, node->getContentSize().height));
  int w = with.getWidth(), h = with.getHeight();
  // The box is rounded outwards and cut to the picture: corners at 10.4 and 50.6 give columns 10
  // to 50. A box wholly outside leaves the loops empty and yields 0.
  int x0 = std::max(0, static_cast<int>(std::min(a.x, b.x)));
  int x1 = std::min(w, static_cast<int>(std::max(a.x, b.x)) + 1);
  int y0 = std::max(0, static_cast<int>(std::min(a.y, b.y)));
  int y1 = std::min(h, static_cast<int>(std::max(a.y, b.y)) + 1);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // World y counts from the bottom: in a 640 by 853 picture, y = 0 is row 852, which starts at
      // byte 852 * 640 * 4 = 2181120.
      size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;  // pictures are stored top row first
      // Compares three of the four bytes, so a change in alpha alone is not ink.
      if (std::memcmp(with.getData() + i, without.getData() + i, 3) != 0) ++n;
    }
  }
  return n;
}

class SignedOutScreenshots : public ::testing::Test {
 protected:
  SignedOutScreenshots() {
    designSize = cocos2d::Size(640, 853);
    screenWidth = 640;
    screenHeight = 853;
    heightScale = 853.0f / 1136;
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    LanguageManager::destroyInstance();
  }
  // Drops the language set by the test, so a later test does not inherit it.
  ~SignedOutScreenshots() override { LanguageManager::destroyInstance(); }

  void check(const std::string& name) {
    harness.step();
    cocos2d::Scene* scene = harness.scene();
    ASSERT_NE(scene, nullptr);
    std::vector<Shown> texts;
    collectShownTexts(scene, texts);
    // With no texts the loop below would pass without checking anything.
    ASSERT_FALSE(texts.empty()) << name;
    std::string dir = std::string(ORVENDALE_TEST_BINARY_DIR) + "/screenshots";
    cocos2d::FileUtils::getInstance()->createDirectory(dir);
    EXPECT_TRUE(harness.saveScreenshot(dir + "/account_" + name + ".png"));
    cocos2d::Image with;
    ASSERT_TRUE(harness.screenshot(&with));
    for (Shown& t : texts) t.show(false);
    cocos2d::Image without;
    ASSERT_TRUE(harness.screenshot(&without));
    // Restored before measuring, so each box has its caption's size again, and because the
    // tutorial node is checked several times.
    for (Shown& t : texts) t.show(true);
    for (const Shown& t : texts) {
      // The pages beside the shown one wait off the screen.
      cocos2d::Vec2 centre = t.node->convertToWorldSpace(
          cocos2d::Vec2(t.node->getContentSize().width / 2, t.node->getContentSize().height / 2));
      // With a width of 640, a text centred at x = 960 belongs to a neighbouring page and is
      // skipped.
      if (centre.x < 0 || centre.x > designSize.width || centre.y < 0 || centre.y > designSize.height) continue;
      EXPECT_GT(inkInside(t.node, with, without), 0) << name << ": no glyphs for \"" << t.text << "\"";
    }
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

TEST_F(SignedOutScreenshots, EveryScreenDrawsItsTextsInEachLanguage) {
  const std::pair<int, const char*> languages[] = {
      {LanguageManager::kEnglish, "en"}, {LanguageManager::kJapanese, "ja"}, {LanguageManager::kChinese, "zh"}};
  for (const auto& [language, tag] : languages) {
    SCOPED_TRACE(tag);
    // Set before the screens are built, so that they are created with this language's texts.
    LanguageManager::getInstance()->setLanguage(language);
    std::string prefix = std::string(tag) + "_";

    TutorialScene* tutorial = TutorialScene::create(designSize, false);
    harness.runNode(tutorial);
    for (int page = 1; page <= TutorialScene::kPageCount; ++page) {
      tutorial->goToPage(page);
      // Gives the page change time to settle before the picture is taken.
      harness.advance(0.3f);
      check(prefix + "tutorial_page" + std::to_string(page));
    }
    tutorial->showClosingPage();
    check(prefix + "tutorial_closing");
    tutorial->showSignUpForm();
    check(prefix + "tutorial_signup");
    tutorial->showEmailCheck();
    check(prefix + "tutorial_email_check");

    harness.run(RegisterScene::createScene());
    check(prefix + "register_form");
    // Opens the confirmation page directly, without filling in the form.
    harness.findAs<RegisterScene>("RegisterScene")->showStep(RegisterScene::kEmailCheck);
    check(prefix + "register_email_check");

    harness.run(SendEmail::createScene());
    check(prefix + "forgot_password");

    harness.run(OauthLogin::createScene("/auth/google"));
    check(prefix + "social_sign_in");
  }
}

}  // namespace
