/*
 * Drives a single-line edit box through simulated taps, keys and input-method calls, and checks
 * its text, its editing state and the order of its delegate events. BoxFixture puts one box named
 * "box" into a running scene and attaches a Recorder, which turns each callback into a log entry.
 * A test has to give the box focus before typed text reaches it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

struct Recorder : ui::EditBoxDelegate {
  std::vector<std::string> log;
  void editBoxEditingDidBegin(ui::EditBox*) override { log.push_back("begin"); }
  void editBoxEditingDidEnd(ui::EditBox*) override { log.push_back("end"); }
  void editBoxTextChanged(ui::EditBox*, const std::string& text) override { log.push_back("text:" + text); }
  void editBoxReturn(ui::EditBox*) override { log.push_back("return"); }
};

struct BoxFixture {
  // Declared before the harness, so it is destroyed after it: the box in the scene holds a pointer
  // to this delegate.
  Recorder rec;
  SceneHarness h;
  ui::EditBox* box = nullptr;
  BoxFixture() {
    h.run(Scene::create());
    box = ui::EditBox::create(Size(300, 60), "");
    box->setPosition(Vec2(320, 400));
    box->setInputMode(ui::EditBox::InputMode::SINGLE_LINE);
    box->setDelegate(&rec);
    box->setName("box");
    h.scene()->addChild(box);
    h.step();
  }
};

}  // namespace

TEST(EditBox, TapFocusesTypingReportsAndReturnEnds) {
  BoxFixture f;
  EXPECT_FALSE(f.h.typeText("x"));  // nothing focused yet
  ASSERT_TRUE(f.h.tap("box"));
  EXPECT_TRUE(f.box->isEditing());
  EXPECT_TRUE(f.h.typeText("ab"));
  EXPECT_TRUE(f.h.typeText("ア"));
  // One backspace takes away the whole character ア, three bytes in UTF-8, so the text goes back to
  // "ab" and not to a broken sequence.
  EXPECT_TRUE(f.h.pressBackspace());
  EXPECT_TRUE(f.h.pressReturn());
  EXPECT_STREQ(f.box->getText(), "ab");
  EXPECT_FALSE(f.box->isEditing());
  // Return closes the editing first, so "end" comes before "return".
  EXPECT_EQ(f.rec.log, (std::vector<std::string>{"begin", "text:ab", "text:abア", "text:ab", "end", "return"}));
}

TEST(EditBox, TapElsewhereEndsEditingAndTheTapStillArrives) {
  BoxFixture f;
  bool clicked = false;
  ui::Button* other = ui::Button::create();
  other->setScale9Enabled(true);
  other->setContentSize(Size(100, 50));
  other->setPosition(Vec2(320, 100));
  other->addClickEventListener([&](Ref*) { clicked = true; });
  f.h.scene()->addChild(other);
  f.h.tap("box");
  // A single tap does both jobs: it takes the focus from the box and clicks the button.
  f.h.tap(other);
  EXPECT_FALSE(f.box->isEditing());
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(f.h.typeText("z"));
}

TEST(EditBox, MaxLengthModesAndBadBytes) {
  BoxFixture f;
  f.box->setMaxLength(4);
  f.h.tap("box");
  f.h.typeText("日本語です");
  // The limit counts characters, not bytes: four of the five typed characters stay, which is 12
  // bytes of UTF-8.
  EXPECT_STREQ(f.box->getText(), "日本語で");
  f.box->setText("");
  f.box->setMaxLength(0);  // no limit
  f.box->setInputMode(ui::EditBox::InputMode::NUMERIC);
  // Numeric mode filters character by character: the letter and the control byte go, while 1, 2
  // and 3 stay.
  f.h.typeText("12a3\x01");
  f.h.typeText(std::string("4\xE6\x97", 3));  // truncated character dropped
  EXPECT_STREQ(f.box->getText(), "1234");
}

TEST(EditBox, PasswordIsMaskedOnScreenButNotInTheText) {
  BoxFixture f;
  f.box->setInputFlag(ui::EditBox::InputFlag::PASSWORD);
  f.h.tap("box");
  f.h.typeText("secret");
  EXPECT_STREQ(f.box->getText(), "secret");
  std::vector<std::string> shown = f.h.visibleTexts();
  for (const auto& s : shown) EXPECT_EQ(s.find("secret"), std::string::npos);
  Image img;
  EXPECT_TRUE(f.h.screenshot(&img));
}

TEST(EditBox, DisabledBoxDoesNotOpenAndRemovalEndsEditing) {
  BoxFixture f;
  f.box->setEnabled(false);
  f.h.tap("box");
  EXPECT_FALSE(f.box->isEditing());
  f.box->setEnabled(true);
  f.box->touchDownAction(f.box, ui::Widget::TouchEventType::ENDED);  // what PopEditBox does
  EXPECT_TRUE(f.box->isEditing());
  // Taking the box out of the scene must also detach it from the input method, or later keys would
  // go to a removed box. The log then shows "end" without "return".
  f.box->removeFromParent();
  EXPECT_FALSE(IMEDispatcher::sharedDispatcher()->isAnyDelegateAttachedWithIME());
  EXPECT_EQ(f.rec.log, (std::vector<std::string>{"begin", "end"}));
}

TEST(EditBox, CompositionShowsUntilCommitted) {
  BoxFixture f;
  f.h.tap("box");
  IMEDispatcher::sharedDispatcher()->dispatchComposition("にほ");
  EXPECT_EQ(f.box->getCompositionText(), "にほ");
  EXPECT_STREQ(f.box->getText(), "");
  // Committed text replaces the composition: the pending string is cleared and only "日本" enters
  // the text.
  f.h.typeText("日本");
  EXPECT_EQ(f.box->getCompositionText(), "");
  EXPECT_STREQ(f.box->getText(), "日本");
}
