/*
 * Checks the list dialog as a message box, as a confirmation and as a pick list. The static show
 * calls put a box on the running scene under a shared node name, and the fixture finds or counts
 * boxes by that name. Pick lists are built by hand instead: created, filled, laid out and added
 * under a name of their own. Callbacks count into variables of the test, which shows whether each
 * ran and how often.
 */
#include "ui/dialogs/PopListView.h"

#include <functional>

#include "DialogTestFixture.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListItem.h"

using namespace cocos2d;

namespace {

class PopListViewTest : public dialogtest::DialogTest {
 protected:
  // Gives null both when no dialog is open and when the open one is of another class, since other
  // dialogs can stand under the same name.
  PopListView* shownDialog() const { return dynamic_cast<PopListView*>(dialog()); }
};

// Serves both as the live counter and as the expected result. A case that lists only three numbers
// keeps the default button type, so that type is compared only where a button callback is
// expected.
struct Calls {
  int ok = 0, cancel = 0, close = 0;
  PopListView::ButtonType lastType = PopListView::kCancelButton;
};

enum class Action { kTapOutside, kOk, kCancel };

struct CloseCase {
  const char* name;
  bool confirm;  // a confirmation (OK and Cancel) instead of a message box
  Action action;
  Calls expected;
};

TEST_F(PopListViewTest, EveryWayOfClosingRunsTheRightCallbacks) {
  // The close callback runs exactly once however the box is closed. A tap outside a confirmation
  // is neither OK nor Cancel, so both of those counts stay at 0.
  const CloseCase cases[] = {
      {"message OK", false, Action::kOk, {0, 0, 1}},
      {"message tap outside", false, Action::kTapOutside, {0, 0, 1}},
      {"confirm OK", true, Action::kOk, {1, 0, 1, PopListView::kOkButton}},
      {"confirm Cancel", true, Action::kCancel, {0, 1, 1, PopListView::kCancelButton}},
      {"confirm tap outside", true, Action::kTapOutside, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    if (c.confirm) {
      PopListView::showConfirm(
          "Delete?", "unused", nullptr,
          [&](Ref*, PopListView::ButtonType type) {
            ++calls.ok;
            calls.lastType = type;
          },
          [&](Ref*, PopListView::ButtonType type) {
            ++calls.cancel;
            calls.lastType = type;
          });
      // The box is already on the scene when showConfirm returns, so its close callback can be set
      // before the first step.
      shownDialog()->setCloseCallback([&](Ref*) { ++calls.close; });
    } else {
      PopListView::showMessage("Title", "Something went wrong", [&](Ref*) { ++calls.close; });
    }
    harness.step();
    PopListView* box = shownDialog();
    ASSERT_NE(box, nullptr);
    if (c.action == Action::kOk) {
      ASSERT_TRUE(harness.tap(box->okButton));
    }
    if (c.action == Action::kCancel) {
      ASSERT_TRUE(harness.tap(box->cancelButton));
    }
    if (c.action == Action::kTapOutside) harness.tap(corner());
    harness.step();
    EXPECT_EQ(calls.ok, c.expected.ok);
    EXPECT_EQ(calls.cancel, c.expected.cancel);
    EXPECT_EQ(calls.close, c.expected.close);
    // With no button callback expected, the type still has its starting value and would say
    // nothing.
    if (c.expected.ok + c.expected.cancel > 0) {
      EXPECT_EQ(calls.lastType, c.expected.lastType);
    }
    EXPECT_EQ(dialog(), nullptr);
  }
}

TEST_F(PopListViewTest, ConfirmationButtonsAreOkLeftCancelRight) {
  PopListView::showConfirm("Sure?", "", nullptr, nullptr, nullptr);
  harness.step();
  PopListView* box = shownDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_LT(box->okButton->getPositionX(), box->cancelButton->getPositionX());
  // The captions come from the language table, entries 4 and 5, so the check holds in whichever
  // language is set.
  EXPECT_EQ(box->okButton->getTitleRenderer()->getString(), getLangString(4));
  EXPECT_EQ(box->cancelButton->getTitleRenderer()->getString(), getLangString(5));
}

TEST_F(PopListViewTest, CloseCallbackOpeningAnotherMessageDoesNotTouchTheFreedDialog) {
  // Each path: the close callback replaces the dialog by name while it is closing.
  for (Action action : {Action::kTapOutside, Action::kOk}) {
    int second = 0;
    PopListView::showMessage("First", "one", [&](Ref*) {
      // This runs while the first box is still closing. Showing the second message removes the
      // first by name, so the closing code must not use its own box after the callback unless
      // something keeps it alive.
      PopListView::showMessage("Second", "two", [&](Ref*) { ++second; });
    });
    harness.step();
    PopListView* first = shownDialog();
    ASSERT_NE(first, nullptr);
    if (action == Action::kOk)
      ASSERT_TRUE(harness.tap(first->okButton));
    else
      harness.tap(corner());
    // The first box may be freed from here on, so its pointer is not used again and the dialog is
    // looked up anew.
    harness.steps(2);
    // Exactly one box means that the first is gone and that the rest of its closing did not remove
    // the second by their common name.
    ASSERT_EQ(countNamed(PopListView::kNodeName), 1);
    PopListView* now = shownDialog();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->messageText->getString(), "two");
    harness.tap(now->okButton);
    harness.step();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(dialog(), nullptr);
  }
}

TEST_F(PopListViewTest, MessagesReplaceEachOtherAndConfirmationsStackAbove) {
  PopListView::showMessage("A", "first", nullptr);
  PopListView::showMessage("B", "second", nullptr);
  harness.step();
  ASSERT_EQ(countNamed(PopListView::kNodeName), 1);
  EXPECT_EQ(shownDialog()->messageText->getString(), "second");

  PopListView::showConfirm("Really?", "", nullptr, nullptr, nullptr);
  harness.step();
  // Unlike a second message, a confirmation leaves the box below in place, so two nodes now share
  // the name.
  EXPECT_EQ(countNamed(PopListView::kNodeName), 2);
  std::vector<PopListView*> boxes;
  for (Node* child : scene()->getChildren())
    if (auto* box = dynamic_cast<PopListView*>(child)) boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 2u);
  // Only the confirmation has both buttons, which tells the two apart whatever their order among
  // the children.
  PopListView* confirm = boxes[0]->okButton && boxes[0]->cancelButton ? boxes[0] : boxes[1];
  PopListView* message = confirm == boxes[0] ? boxes[1] : boxes[0];
  EXPECT_EQ(confirm->getLocalZOrder(), 1000);
  EXPECT_EQ(message->getLocalZOrder(), 100);
  // A tap on the shared spot goes to the confirmation on top.
  harness.tap(confirm->cancelButton);
  harness.step();
  EXPECT_EQ(countNamed(PopListView::kNodeName), 1);
  // The tap closed only the upper box; had it reached the message as well, no dialog would be
  // left.
  EXPECT_EQ(shownDialog(), message);
}

TEST_F(PopListViewTest, EmptyTitleBecomesErrorAndEmptyMessageIsCompact) {
  PopListView::showMessage("", "Disk full", nullptr);
  harness.step();
  PopListView* box = shownDialog();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->textPanel, nullptr);
  auto texts = harness.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Error"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Disk full"), texts.end());

  // No closing is needed first, because a new message replaces the one on screen.
  PopListView::showMessage("Saved", "", nullptr);
  harness.step();
  box = shownDialog();
  // Without message text there is no panel at all, so code that reads the panel must check for
  // null.
  EXPECT_EQ(box->textPanel, nullptr);
  auto items = box->getItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FLOAT_EQ(items[0]->getContentSize().height, 26);
  EXPECT_FLOAT_EQ(items[1]->getContentSize().height, 40);
  EXPECT_FLOAT_EQ(items[2]->getContentSize().height, 20);
  // The list fits its rows and the button sits right under it.
  float listBottom = box->listView->getPositionY() - box->listView->getContentSize().height / 2;
  // The three rows add up to the list height with no gaps: 26 + 40 + 20 = 86.
  EXPECT_FLOAT_EQ(box->listView->getContentSize().height, 86);
  EXPECT_FLOAT_EQ(box->okButton->getPositionY(), listBottom - 40);
}

// A screen that has something to say as it goes away.
class LeavingScreen : public Node {
 public:
  // The autorelease gives up the reference held since new, so the caller must put the screen into
  // a parent before the pool is drained.
  static LeavingScreen* create(std::function<void()> onLeave) {
    auto* screen = new LeavingScreen();
    screen->init();
    screen->onLeave_ = std::move(onLeave);
    screen->autorelease();
    return screen;
  }
  void onExit() override {
    // The callback comes before the base call, so it speaks while the node has not yet finished
    // leaving its scene.
    if (onLeave_) onLeave_();
    Node::onExit();
  }

 private:
  std::function<void()> onLeave_;
};

// All callbacks raise the same counter, so one stray call of any kind shows up. The counter must
// outlive every box opened here.
void showEveryKind(int* calls) {
  PopListView::showMessage("x", "y", [calls](Ref*) { ++*calls; });
  PopListView::showMessageWithButton(
      "x", "y", [calls](Ref*, PopListView::ButtonType) { ++*calls; }, "Go");
  PopListView::showConfirm(
      "x", "y", nullptr, [calls](Ref*, PopListView::ButtonType) { ++*calls; },
      [calls](Ref*, PopListView::ButtonType) { ++*calls; });
}

// Without a scene on screen, whether the director has dropped its scene or
// a screen speaks while its scene leaves (the old scene is off the director
// before it exits), nothing is shown: no dialog is kept for the next scene
// and no callback runs.
TEST_F(PopListViewTest, NoRunningSceneShowsNothing) {
  int calls = 0;
  harness.director()->reset();
  ASSERT_EQ(scene(), nullptr);
  showEveryKind(&calls);
  // Nothing is said yet at this point. Running the next node replaces this screen's scene, and
  // that makes the screen exit and speak.
  harness.runNode(LeavingScreen::create([&] { showEveryKind(&calls); }));
  harness.runNode(ui::Layout::create());
  harness.steps(2);
  // The count is taken on the new scene, where a box kept back for later would have appeared
  // during the two steps.
  EXPECT_EQ(countNamed(PopListView::kNodeName), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(PopListViewTest, LongMessageWrapsAndThePanelGrows) {
  // The text has no spaces, so it can only wrap by breaking inside the word.
  std::string text(200, 'w');
  PopListView::showMessage("T", text, nullptr);
  harness.step();
  PopListView* box = shownDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_GT(box->textPanel->getContentSize().height, 80);
  // The text may fill nine tenths of the panel; the extra 1 allows for rounding.
  EXPECT_LE(box->messageText->getContentSize().width, box->textPanel->getContentSize().width * 0.9f + 1);
  // The wrapped text stays inside its panel.
  float half = box->messageText->getContentSize().height / 2;
  // The text is placed by its centre and the panel's bottom is at 0, so half the height each way
  // gives both edges.
  EXPECT_GE(box->messageText->getPositionY() - half, 0);
  EXPECT_LE(box->messageText->getPositionY() + half, box->textPanel->getContentSize().height);
}

class PickListTest : public PopListViewTest {
 protected:
  // Rows are added before the layout is updated, so that the list height can follow their number.
  // The callback may be empty, as in the test of the long list.
  PopListView* openPickList(int rows, std::function<void(Ref*)> onClose) {
    PopListView* list = PopListView::create();
    for (int i = 0; i < rows; ++i) list->addItem("Row " + std::to_string(i));
    list->setCloseCallback(onClose);
    list->updateLayout();
    scene()->addChild(list, 10, "picker");
    harness.step();
    return list;
  }
};

TEST_F(PickListTest, PickMarksTheRowAndClosesAfterAFifthOfASecond) {
  int closes = 0;
  // No row has the index -2, so this value would show that the callback never stored one.
  int picked = -2;
  std::string pickedText;
  // The sender is the list itself, which is still alive during the callback, so the selection has
  // to be read here and not after the close.
  PopListView* list = openPickList(3, [&](Ref* sender) {
    ++closes;
    auto* self = static_cast<PopListView*>(sender);
    picked = self->getSelectedIndex();
    auto* row = dynamic_cast<PopListItem*>(self->getSelectedItem());
    pickedText = row ? row->getText() : "";
  });
  // Selecting row 0 first lets the checks below show that a tap moves the mark and does not just
  // add one.
  list->setSelectedIndex(0);
  // Three rows of 70 make 210.
  EXPECT_FLOAT_EQ(list->listView->getContentSize().height, 210);
  auto items = list->getItems();
  ASSERT_TRUE(harness.tap(items[1]));
  EXPECT_TRUE(static_cast<PopListItem*>(items[1])->isSelected());
  EXPECT_FALSE(static_cast<PopListItem*>(items[0])->isSelected());
  harness.advance(0.1f);
  EXPECT_EQ(closes, 0);
  EXPECT_NE(scene()->getChildByName("picker"), nullptr);
  // The two advances add up to 0.25 s and stand on either side of the 0.2 s for which the marked
  // row stays visible.
  harness.advance(0.15f);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(pickedText, "Row 1");
  EXPECT_EQ(scene()->getChildByName("picker"), nullptr);
}

TEST_F(PickListTest, TapOutsideLeavesNoSelection) {
  int picked = -2;
  // Starts as true, so the last check fails if the callback never runs.
  bool hadItem = true;
  PopListView* list = openPickList(3, [&](Ref* sender) {
    picked = static_cast<PopListView*>(sender)->getSelectedIndex();
    hadItem = static_cast<PopListView*>(sender)->getSelectedItem() != nullptr;
  });
  list->setSelectedIndex(2);
  harness.tap(corner());
  harness.step();
  // The index set beforehand survives a tap outside, while the selected item is null. A callback
  // must therefore test the item, not the index, to tell a pick from leaving the list.
  EXPECT_EQ(picked, 2);
  EXPECT_FALSE(hadItem);
}

TEST_F(PickListTest, LongListIsCappedAndScrolls) {
  PopListView* list = openPickList(50, nullptr);
  // Fifty rows would need 50 * 70 = 3500, so the height stops at the maximum.
  EXPECT_EQ(list->listView->getContentSize().height, list->getMaxListHeight());
  EXPECT_LT(list->getMaxListHeight(), 50 * 70);
}

TEST_F(PopListViewTest, WideScreenUsesHalfTheWidth) {
  // At 1200 by 700 the dialog takes half the width, 600.
  dialogtest::setDesignMetrics(1200, 700);
  EXPECT_FLOAT_EQ(PopListView::dialogWidth(), 600);
  // A question's text wraps inside that width rather than running past
  // both edges of the box (the landscape video screen asks such).
  PopListView::showConfirm("Start to save the playing video to your device's album, with more words after it.", "",
                           nullptr, nullptr, nullptr);
  harness.step();
  PopListView* question = shownDialog();
  ASSERT_NE(question, nullptr);
  int texts = 0;
  for (ui::Widget* item : question->listView->getItems()) {
    EXPECT_LE(item->getContentSize().width, PopListView::dialogWidth());
    auto* row = dynamic_cast<UITemplateLayout*>(item);
    // Rows of another class or without text are skipped; the count after the loop proves that one
    // text really was measured.
    if (!row || !row->text) continue;
    ++texts;
    EXPECT_LE(row->text->getContentSize().width, PopListView::dialogWidth());
  }
  EXPECT_EQ(texts, 1);
  PopListView::removeFromScene();
  // Without arguments the call restores the default metrics, under which the dialog is 560 wide.
  dialogtest::setDesignMetrics();
  EXPECT_FLOAT_EQ(PopListView::dialogWidth(), 560);
}

}  // namespace
