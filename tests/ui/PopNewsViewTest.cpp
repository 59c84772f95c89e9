/*
 * Opens the announcement dialog and counts which of its three answers runs. The fixture ties each
 * callback to a counter of its own, so a wrong or repeated call is visible. The dialog is found
 * under the same node name as the message box, which is why a message shown later takes its place.
 */
#include "ui/dialogs/PopNewsView.h"

#include "DialogTestFixture.h"
#include "ui/dialogs/PopListView.h"

using namespace cocos2d;

namespace {

class PopNewsViewTest : public dialogtest::DialogTest {
 protected:
  PopNewsView* openNews(const std::string& content) {
    PopNewsView::show(
        "News", content, [this] { ++later; }, [this] { ++ok; }, [this] { ++done; });
    harness.step();
    return dynamic_cast<PopNewsView*>(dialog());
  }
  int later = 0, ok = 0, done = 0;
};

TEST_F(PopNewsViewTest, EachAnswerRunsOnlyItsCallbackAndCloses) {
  struct Case {
    const char* name;
    // A pointer to member lets the table name a button before any dialog exists; it is applied to
    // the new dialog in each pass.
    ui::Button* PopNewsView::*button;
    int later, ok, done;
  };
  const Case cases[] = {
      {"OK", &PopNewsView::okButton, 0, 1, 0},
      {"Later", &PopNewsView::laterButton, 1, 0, 0},
      {"Done", &PopNewsView::doneButton, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All passes share one fixture, so the counts start again from zero.
    later = ok = done = 0;
    PopNewsView* news = openNews("A short notice");
    ASSERT_NE(news, nullptr);
    ASSERT_TRUE(harness.tap(news->*c.button));
    harness.step();
    EXPECT_EQ(later, c.later);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(dialog(), nullptr);
  }
}

TEST_F(PopNewsViewTest, TapOutsideCountsAsLaterOnce) {
  openNews("Notice");
  harness.tap(corner());
  // The second step gives a repeated callback time to show up.
  harness.steps(2);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(ok + done, 0);
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(PopNewsViewTest, AMessageBoxReplacesItWithoutCallbacks) {
  openNews("Notice");
  PopListView::showMessage("Error", "x", nullptr);
  harness.step();
  // Being replaced is not an answer: unlike a tap outside, it does not even count as Later.
  EXPECT_EQ(later + ok + done, 0);
  EXPECT_NE(dynamic_cast<PopListView*>(dialog()), nullptr);
  EXPECT_EQ(countNamed(PopListView::kNodeName), 1);
}

TEST_F(PopNewsViewTest, LongContentIsCutToTheLimitAndScrolls) {
  PopNewsView* shortOne = openNews("One line");
  float oneLine = shortOne->listView->getContentSize().height;
  EXPECT_FALSE(shortOne->listView->isBounceEnabled());
  // The height was copied before this, as the pointer must not be used after the removal.
  shortOne->removeFromParent();

  std::string lines;
  for (int i = 0; i < 80; ++i) lines += "Line of the announcement number " + std::to_string(i) + "\n";
  PopNewsView* longOne = openNews(lines);
  // The limit is the design height less 80 + 0 + 80 + 150 = 310.
  float limit = designSize.height - 80 - 0 - 80 - 150;
  EXPECT_FLOAT_EQ(longOne->listView->getContentSize().height, limit);
  // Bouncing is on only for content that was cut, so a short notice stays still.
  EXPECT_TRUE(longOne->listView->isBounceEnabled());
  EXPECT_LT(oneLine, limit);
}

}  // namespace
