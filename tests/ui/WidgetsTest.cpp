/*
 * Builds the shared widgets and checks their positions, sizes, texts and callbacks against numbers
 * worked out for a 640 x 853 design. The fixture sets the layout values and the English language
 * afresh for each test, so a test may change either without restoring it. Most tests inspect a
 * widget without showing it; those that tap or let time pass first hand it to the harness with
 * runNode.
 */
#include <ctime>

#include "UiFixture.h"
#include "ui/base/CustomText.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dates/CurrentTimeText.h"
#include "ui/lists/ListItemLayout.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/BottomPaging.h"
#include "ui/widgets/ToggleSwitch.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

// Counts how often the child occurs in the parent's list, so that a widget put into the same slot
// twice can be shown to be there once.
int countChildren(Node* parent, Node* child) {
  int n = 0;
  for (Node* c : parent->getChildren()) n += c == child;
  return n;
}

// Width of the text on a single line, with no wrapping width given. The wrapping test derives its
// panel sizes from it, so they hold for whatever font is loaded.
float textWidth(const std::string& text, int fontSize) {
  return Label::createWithTTF(text, uiFontName, static_cast<float>(fontSize))->getContentSize().width;
}

}  // namespace

class WidgetsTest : public UiTest {};

TEST_F(WidgetsTest, TopBarSlots) {
  TopBar* bar = TopBar::createWithTitle("Settings");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getContentSize(), Size(640, 80));
  EXPECT_EQ(bar->titleText->getPosition(), Vec2(320, 40));

  auto* back = ui::Button::create("pub_back.png");
  const float half = back->getContentSize().width * 0.5f;
  // A button without its image would have no width, and the position checks below would then say
  // nothing about the half width.
  ASSERT_GT(half, 0);
  bar->setLeftButton(back, 0, 0);
  // The button's left edge lies 30 from the bar's edge, so its centre is at 30 plus half its
  // width, and at half the bar's height of 80.
  EXPECT_EQ(back->getPosition(), Vec2(half + 30, 40));
  bar->setLeftButton(back, 5, -2);  // the same widget again
  EXPECT_EQ(countChildren(bar, back), 1);
  // The offsets are added to the slot's place and not to the last position: 30 + 5 = 35 and 40 - 2
  // = 38.
  EXPECT_EQ(back->getPosition(), Vec2(half + 35, 38));

  auto* other = ui::Button::create();
  other->setContentSize(Size(80, 80));
  bar->setLeftButton(other, 0, 0);
  EXPECT_EQ(bar->leftButton, other);
  EXPECT_EQ(bar->getChildrenCount(), 2);  // title and the new button

  bar->setLeftButton(nullptr, 0, 0);
  EXPECT_EQ(bar->leftButton, nullptr);
  EXPECT_EQ(bar->getChildrenCount(), 1);

  auto* save = ui::Button::create();
  save->setScale9Enabled(true);
  save->setContentSize(Size(100, 60));
  bar->setRightButton(save, 0, 0);
  // Mirrors the left slot: 640 less the margin of 30 less half the button's width of 100 gives
  // 560.
  EXPECT_EQ(save->getPosition(), Vec2(640 - 30 - 50, 40));
  bar->setRightButtonVisible(false);
  EXPECT_FALSE(save->isVisible());
  bar->setLeftButtonVisible(false);  // empty slot: nothing to do
}

TEST_F(WidgetsTest, BGTextLayoutWrapsOnlyBeyondNineTenthsOfThePanel) {
  const std::string text = "Please select one camera";
  const int fontSize = 22;
  float width = textWidth(text, fontSize);
  // Panel width is the layout width less 2 x 30; the text may fill 0.9 of it.
  float fitting = width / 0.9f + 60 + 0.5f;
  // The fitting width leaves the text 0.9 * (width / 0.9 + 0.5), which is 0.45 more than it needs,
  // so it stays on one line and the requested height of 80 is kept.
  BGTextLayout* one = BGTextLayout::createInset(Size(fitting, 80), textGrey, 200, text, fontSize, 0);
  EXPECT_EQ(one->getContentSize().height, 80);
  EXPECT_FLOAT_EQ(one->panel->getContentSize().height, 64);

  // Twenty units less on the panel leave the text 18 short of its single-line width, which forces
  // a wrap.
  float narrow = width / 0.9f + 60 - 20;
  BGTextLayout* wrapped = BGTextLayout::createInset(Size(narrow, 80), textGrey, 200, text, fontSize, 6);
  float panelWidth = narrow - 60;
  // A height of 0 leaves the label free to grow, so this yields the height the text takes when
  // wrapped at nine tenths of the panel.
  float wrappedHeight = Label::createWithTTF(text, uiFontName, fontSize, Size(panelWidth * 0.9f, 0))
                            ->getContentSize()
                            .height;
  EXPECT_GT(wrappedHeight, width > 0 ? 30 : 0);
  // The last argument, 6, is added to the wrapped height along with 20 for the panel; the layout
  // around it is another 20 higher.
  EXPECT_FLOAT_EQ(wrapped->panel->getContentSize().height, 6 + wrappedHeight + 20);
  EXPECT_FLOAT_EQ(wrapped->getContentSize().height, 6 + wrappedHeight + 40);

  // The fitted form gets the same narrow size and text but keeps its height of 80 instead of
  // growing.
  BGTextLayout* fitted = BGTextLayout::createFitted(Size(narrow, 80), textGrey, 200, text, fontSize, 6);
  EXPECT_EQ(fitted->getContentSize().height, 80);
  EXPECT_FLOAT_EQ(fitted->text->getPositionX(), 4);
}

TEST_F(WidgetsTest, CurrentTimeTextForms) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 118, 2 and 5 must come out as 03/05/18.
  t.tm_year = 2018 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 4;
  t.tm_sec = 7;
  // A negative value lets mktime work out whether daylight saving applies; a fixed 0 could move
  // the hour by one in some time zones.
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  EXPECT_EQ(CurrentTimeText::formatTime(1, when), "03/05/18 09:04:07");
  EXPECT_EQ(CurrentTimeText::formatTime(0, when), "09:04:07");

  CurrentTimeText* clock = CurrentTimeText::create(uiFontName, 20);
  harness.runNode(clock);
  // A running clock would replace the string on the next frame, as the single step after resuming
  // shows.
  clock->setPaused(true);
  clock->setString("kept");
  harness.steps(3);
  EXPECT_EQ(clock->getString(), "kept");
  clock->setPaused(false);
  harness.step();
  // The text now depends on the current time, so only its length is compared.
  EXPECT_EQ(clock->getString().size(), std::string("03/05/18 09:04:07").size());
}

TEST_F(WidgetsTest, CustomTextAutoHeight) {
  CustomText* t = CustomText::create("A long line of text that must wrap at least once", uiFontName, 22);
  Size before = t->getContentSize();
  t->setFontSize(30);  // no text area yet: nothing re-measured
  EXPECT_EQ(t->getTextAreaSize().width, 0);
  t->setFontSize(22);
  EXPECT_EQ(t->getContentSize(), before);

  t->ignoreContentAdaptWithSize(false);
  t->setAutoHeight(true);
  // The height of 10 is only a placeholder: with automatic height the text replaces it by the
  // height measured at width 200.
  t->setTextAreaSize(Size(200, 10));
  float h22 = t->getContentSize().height;
  EXPECT_FLOAT_EQ(h22, t->measureHeight(200));
  EXPECT_GT(h22, 30);
  // The text area now has a width, so a new font size measures again, unlike the first change
  // above.
  t->setFontSize(30);
  EXPECT_GT(t->getContentSize().height, h22);
}

TEST_F(WidgetsTest, ListRowValueAndArrow) {
  ListItemLayout* row = ListItemLayout::create(Size(640, 90), "Timezone", "");
  ASSERT_NE(row, nullptr);
  // An empty value is shown as this placeholder text, in grey.
  EXPECT_EQ(row->valueText->getString(), "Unknow");
  EXPECT_EQ(row->valueText->getTextColor(), Color4B(textGrey, 255));
  EXPECT_EQ(row->valueText->getPositionX(), 640 - 90);
  ASSERT_NE(row->arrowImage, nullptr);
  harness.runNode(row);

  EXPECT_TRUE(harness.tap(row->arrowImage));  // no callback: nothing happens
  Ref* clicked = nullptr;
  row->clickCallback = [&clicked](Ref* sender) { clicked = sender; };
  EXPECT_TRUE(harness.tap(row->arrowImage));
  // The sender is the row itself and not the arrow that was tapped.
  EXPECT_EQ(clicked, row);

  auto* plain = new ListItemLayout();
  // initWithValue builds a row without an arrow, yet the value text stays at the same 550, so both
  // kinds of row line up in a list.
  ASSERT_TRUE(plain->initWithValue(Size(640, 90), "Version", "1.0.26"));
  plain->autorelease();
  EXPECT_EQ(plain->arrowImage, nullptr);
  EXPECT_EQ(plain->valueText->getString(), "1.0.26");
  EXPECT_EQ(plain->valueText->getPositionX(), 640 - 90);
}

TEST_F(WidgetsTest, ListRowSeparatorSpansHalfOnAWideDesign) {
  for (bool wide : {false, true}) {
    // The row reads this global while it is built, so it has to be set before create. The wide
    // value left behind by the last pass is reset when the next test's fixture is constructed.
    designSize = wide ? Size(853, 640) : Size(640, 853);
    ListItemLayout* row = ListItemLayout::create(Size(640, 90), "Title", "Value");
    // The separator has no name to look up; it is picked out among the row's children by its type.
    UITemplateLayout* line = nullptr;
    for (Node* child : row->getChildren())
      if (auto* l = dynamic_cast<UITemplateLayout*>(child)) line = l;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getContentSize().width, wide ? 320 : 640);
  }
}

TEST_F(WidgetsTest, BottomBarButtons) {
  int saves = 0;
  int deletes = 0;
  // The first caption belongs to the second button and the second caption to the main one, the
  // button named "right".
  BottomButton* bar = BottomButton::create(
      Size(640, 80), getLangString(411), getLangString(15), [&deletes](Ref*) { ++deletes; },
      [&saves](Ref*) { ++saves; });
  ASSERT_NE(bar, nullptr);
  Node* main = bar->getChildByName("right");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->getContentSize(), Size(200, 80));
  // The main button's right edge lies at 0.95 of the width: 608 less half of 200 puts its centre
  // at 508.
  EXPECT_FLOAT_EQ(main->getPositionX(), 640 * 0.95f - 100);
  Node* second = bar->getChildren().at(1);
  // Starting from the main button's left edge at 408, a gap of 20 puts the second button's right
  // edge at 388.
  EXPECT_FLOAT_EQ(second->getPositionX(),
                  main->getPositionX() - 100 - 20 - second->getContentSize().width * 0.5f);
  harness.runNode(bar);
  harness.tap(main);
  harness.tap(second);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(deletes, 1);

  bar->setMainCallback(nullptr);
  harness.tap(main);  // an empty callback does nothing
  EXPECT_EQ(saves, 1);
}

TEST_F(WidgetsTest, BottomBarWithoutMainCaption) {
  BottomButton* bar = BottomButton::create(Size(640, 80), "Skip", "", nullptr, nullptr);
  Node* main = bar->getChildByName("right");
  Size natural = ui::ImageView::create(buttonImage)->getContentSize();
  // Without a caption the main button keeps its image's own size instead of 200 x 80.
  EXPECT_EQ(main->getContentSize(), natural);
  Node* second = bar->getChildren().at(1);
  // The main button is still a child but takes no room: the second button's right edge moves to
  // 608, where the main one would end.
  EXPECT_FLOAT_EQ(second->getPositionX(), 640 * 0.95f - second->getContentSize().width * 0.5f);
}

TEST_F(WidgetsTest, PageDots) {
  BottomPaging* dots = BottomPaging::create(Size(300, 25), 3, 2);
  ASSERT_EQ(dots->dots.size(), 3u);
  // The dots stand 25 apart around 149.5, half a unit left of the middle of 300.
  const float xs[] = {124.5f, 149.5f, 174.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(dots->dots[i]->getPositionX(), xs[i]);
    EXPECT_FLOAT_EQ(dots->dots[i]->getPositionY(), 12);
    // Pages count from 1, so page 2 lights the dot at index 1.
    EXPECT_EQ(dots->dots[i]->getOpacity(), i == 1 ? 255 : 180);
  }
  EXPECT_EQ(dots->dots[0]->getColor(), Color3B::GRAY);
  dots->setCurrentPage(3);
  EXPECT_EQ(dots->dots[2]->getColor(), whiteColor3);
  EXPECT_EQ(dots->dots[1]->getOpacity(), 180);
  // Page 0 matches no dot, so all of them fade.
  dots->setCurrentPage(0);
  for (auto* dot : dots->dots) EXPECT_EQ(dot->getOpacity(), 180);
  EXPECT_TRUE(BottomPaging::create(Size(300, 25), 0, 1)->dots.empty());
}

TEST_F(WidgetsTest, StackChildrenTruncatesTheRunningSum) {
  auto* node = ui::Layout::create();
  node->setContentSize(Size(100, 0));
  for (int i = 0; i < 3; ++i) node->addChild(UITemplateLayout::createSpacer(Size(100, 10.6f)));
  UITemplateLayout::stackChildren(node);
  // The sum is cut to a whole number after each child: 10.6 becomes 10, 20.6 becomes 20 and 30.6
  // becomes 30. Cutting only once at the end would give 31.
  EXPECT_EQ(node->getContentSize().height, 30);
  // The positions run down from 30 with the same cut at each step: 19.4 becomes 19, 8.4 becomes 8,
  // and -2.6 becomes -2, since the cut goes towards zero.
  const float ys[] = {19, 8, -2};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(node->getChildren().at(i)->getPositionY(), ys[i]);
  UITemplateLayout::stackChildren(nullptr);
}

TEST_F(WidgetsTest, EllipsizeCutsWholeCharactersAndEnds) {
  EXPECT_EQ(UITemplateLayout::ellipsizeText("Camera", uiFontName, 22, 500), "Camera");
  uitest::useLanguage(LanguageManager::kJapanese);
  const std::string japanese = "カメラのリモートテストに失敗しました";
  std::string cut = UITemplateLayout::ellipsizeText(japanese, uiFontName, 22, 120);
  ASSERT_GE(cut.size(), 3u);
  ASSERT_EQ(cut.substr(cut.size() - 3), "...");
  std::string kept = cut.substr(0, cut.size() - 3);
  // What precedes the dots must be an unchanged beginning of the original text.
  EXPECT_EQ(japanese.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(kept.size() % 3, 0u);  // these characters are three bytes each
  EXPECT_FALSE(kept.empty());
  // With no room at all the dots alone remain, even though they are wider than the limit.
  EXPECT_EQ(UITemplateLayout::ellipsizeText(japanese, uiFontName, 22, 0), "...");
}

TEST_F(WidgetsTest, TextRowsGrowOnlyWhenTheTextIsWider) {
  auto* narrow = UITemplateLayout::create();
  narrow->initTextRow(Size(600, 50), "OK", 32);
  EXPECT_EQ(narrow->getContentSize(), Size(600, 50));
  EXPECT_EQ(narrow->text->getPosition(), Vec2(300, 25));

  auto* wide = UITemplateLayout::create();
  wide->initTextRow(Size(300, 50), getLangString(211), 32);
  // The row started at 50, so more than 100 shows that the long text wrapped and the row took over
  // its height.
  EXPECT_GT(wide->getContentSize().height, 100);
  EXPECT_EQ(wide->getContentSize().height, wide->text->getContentSize().height);

  auto* indented = UITemplateLayout::create();
  indented->initIndentedLeftRow(Size(600, 40), "Name", 12);
  // The indent of 12 is added to a margin of 30.
  EXPECT_EQ(indented->titleText->getPositionX(), 42);
  EXPECT_EQ(indented->titleText->getFontSize(), 40);
  indented->setTextColor(Color3B::RED);  // no text member: nothing happens
}

TEST_F(WidgetsTest, ToggleSwitchKnobFollowsTheState) {
  ToggleSwitch* s = ToggleSwitch::create();
  s->setOn(true);
  // On puts the knob in the left half and off in the right half, so swapping the two comparisons
  // would turn the switch round.
  EXPECT_LT(s->knob->getPositionX(), s->getContentSize().width * 0.5f);
  EXPECT_TRUE(s->onImage->isVisible());
  EXPECT_FALSE(s->offImage->isVisible());
  s->setOn(false);
  EXPECT_GT(s->knob->getPositionX(), s->getContentSize().width * 0.5f);
  EXPECT_FALSE(s->onImage->isVisible());
}
