/*
 * Exercises the text entry page and the list row that opens it, with the harness typing and
 * pressing Return. A value travels from the page's edit box through the callback into the
 * fixture's list, so a test sees both what arrived and how often. Most tests open the page through
 * the fixture, which steps until the keyboard accepts typing, and then look the page up again to
 * learn whether it is still on the scene.
 */
#include "ui/dialogs/PopEditBox.h"

#include "DialogTestFixture.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/widgets/SelectItem.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;

namespace {

class PopEditBoxTest : public dialogtest::DialogTest {
 protected:
  // Searches the scene's direct children by type and gives null once the page has been removed, so
  // tests also use it to check that the page is gone.
  PopEditBox* page() const {
    for (Node* child : scene()->getChildren())
      if (auto* found = dynamic_cast<PopEditBox*>(child)) return found;
    return nullptr;
  }
  // Shows the page and lets its keyboard open.
  PopEditBox* open(const std::string& value, bool isPassword, bool option, bool masked,
                   const std::string& title = "Name") {
    // The callback writes into the fixture, which must therefore outlive the page. The last two
    // flags add the show-password item and choose whether the text starts masked.
    PopEditBox::show([this](std::string text) { delivered.push_back(text); }, value, title, "A hint", isPassword,
                     option, masked);
    harness.steps(3);
    return page();
  }
  std::vector<std::string> delivered;
};

TEST_F(PopEditBoxTest, ReturnDeliversOnceAndRemovesThePageLater) {
  PopEditBox* shown = open("abc", false, false, false);
  ASSERT_NE(shown, nullptr);
  // Typing continues after the initial value, so "abc" and "de" arrive as "abcde".
  ASSERT_TRUE(harness.typeText("de"));
  ASSERT_TRUE(harness.pressReturn());
  ASSERT_EQ(delivered, std::vector<std::string>({"abcde"}));
  // The value arrives at once but the page goes later: it is still there 0.2 s after Return and
  // gone by 0.35 s.
  harness.advance(0.2f);
  EXPECT_NE(page(), nullptr);
  harness.advance(0.15f);
  EXPECT_EQ(page(), nullptr);
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(PopEditBoxTest, JapaneseAndChineseTextArriveIntact) {
  const std::string texts[] = {"日本語の名前", "客厅摄像头", "Café ünd 字"};
  for (const std::string& text : texts) {
    delivered.clear();
    PopEditBox* shown = open("", false, false, false);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(harness.typeText(text));
    ASSERT_TRUE(harness.pressReturn());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], text);
    // Waits out the delayed removal, so that the next pass cannot find this page instead of its
    // own.
    harness.advance(0.4f);
  }
}

TEST_F(PopEditBoxTest, BackButtonLeavesWithoutAValue) {
  // The empty title makes the page fall back to "Input", which is looked for among the visible
  // texts.
  PopEditBox* shown = open("keep", false, false, false, "");
  ASSERT_NE(shown, nullptr);
  auto texts = harness.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Input"), texts.end());
  TopBar* bar = nullptr;
  for (Node* child : shown->getChildren())
    if (auto* found = dynamic_cast<TopBar*>(child)) bar = found;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(harness.tap(bar->leftButton));
  harness.step();
  EXPECT_EQ(page(), nullptr);
  EXPECT_TRUE(delivered.empty());
}

TEST_F(PopEditBoxTest, PasswordMaskingAndItsToggleKeepTheTextAndThePage) {
  PopEditBox* shown = open("se", true, true, true);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->showPasswordItem, nullptr);
  EXPECT_EQ(shown->editBox->getInputFlag(), ui::EditBox::InputFlag::PASSWORD);
  EXPECT_FALSE(shown->showPasswordItem->isSelected());
  // The placeholder holds one three-byte symbol for each letter of "se".
  EXPECT_EQ(std::string(shown->editBox->getPlaceHolder()), "\xE2\x97\x8F\xE2\x97\x8F");
  ASSERT_TRUE(harness.typeText("cr3t"));

  // Both output streams are captured while the toggle runs, because the whole password must not be
  // printed when the text is carried over. Reading the captured text also ends the capture.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(harness.tap(shown->showPasswordItem->button));
  harness.steps(3);
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("secr3t"), std::string::npos) << out;

  EXPECT_EQ(page(), shown);
  EXPECT_TRUE(shown->showPasswordItem->isSelected());
  // The edit box is read through the page each time, since the toggle puts a new one in its place.
  EXPECT_NE(shown->editBox->getInputFlag(), ui::EditBox::InputFlag::PASSWORD);
  EXPECT_EQ(std::string(shown->editBox->getText()), "secr3t");
  // The new box has the keyboard: typing goes on where it stopped.
  ASSERT_TRUE(harness.typeText("!"));
  ASSERT_TRUE(harness.pressReturn());
  ASSERT_EQ(delivered, std::vector<std::string>({"secr3t!"}));

  // Masking again right after the return keeps the page open.
  ASSERT_TRUE(harness.tap(shown->showPasswordItem->button));
  // Half a second is well past the removal delay after Return, so a removal still pending would
  // have taken the page by now.
  harness.advance(0.5f);
  EXPECT_EQ(page(), shown);
  EXPECT_EQ(shown->editBox->getInputFlag(), ui::EditBox::InputFlag::PASSWORD);
}

TEST_F(PopEditBoxTest, PageOpensReadableWhenAskedAndPlainPagesHaveNoItem) {
  PopEditBox* shown = open("pw", true, true, false);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->showPasswordItem->isSelected());
  EXPECT_NE(shown->editBox->getInputFlag(), ui::EditBox::InputFlag::PASSWORD);

  auto* plain = PopEditBox::createWithValue(nullptr, "x", "t", "h", false, false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->showPasswordItem, nullptr);
}

TEST_F(PopEditBoxTest, RowMasksOneSymbolPerByteAndTakesTheTypedValue) {
  ItemPopEditBox* row = ItemPopEditBox::createWithText("Password", "日本", "hint");
  ASSERT_NE(row, nullptr);
  std::vector<std::string> changes;
  row->setChangedCallback([&](std::string v) { changes.push_back(v); });
  row->setPassword(true);
  // Switching the row to password mode runs the changed callback with the value as it was, so one
  // entry exists before anything is typed.
  ASSERT_EQ(changes, std::vector<std::string>({"日本"}));
  std::string six;
  // Each of the two characters takes three bytes in UTF-8, and the row masks per byte: 2 * 3 = 6
  // symbols.
  for (int i = 0; i < 6; ++i) six += "\xE2\x97\x8F";
  EXPECT_EQ(row->valueText->getString(), six);

  row->setPosition(Vec2(0, 300));
  screen->addChild(row);
  harness.step();
  ASSERT_TRUE(harness.tap(row));
  harness.steps(3);
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(page()->editBox->getInputFlag(), ui::EditBox::InputFlag::PASSWORD);
  ASSERT_TRUE(harness.typeText("x"));
  ASSERT_TRUE(harness.pressReturn());
  // The page was opened with the row's real value, not its mask, so "x" is added to the original
  // text.
  EXPECT_EQ(row->getText(), "日本x");
  EXPECT_EQ(changes.back(), "日本x");
}

TEST_F(PopEditBoxTest, LongRowValueIsShortenedBeforeTheTitle) {
  ItemPopEditBox* row = ItemPopEditBox::createWithText("Name", std::string(200, 'n'), "");
  ASSERT_NE(row, nullptr);
  const std::string shown = row->valueText->getString();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  // Only the label is shortened; the row still returns all 200 characters.
  EXPECT_EQ(row->getText(), std::string(200, 'n'));
  // The value is placed by its right edge, so its left edge is the position minus the width. The
  // title is placed by its left edge, hence the sum in the check below.
  float valueLeft = row->valueText->getPositionX() - row->valueText->getContentSize().width;
  EXPECT_GT(valueLeft, row->titleText->getPositionX() + row->titleText->getContentSize().width);
}

}  // namespace
