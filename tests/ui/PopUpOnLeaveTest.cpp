// Pop-ups on the running scene whose callbacks hold a row or a screen: the
// back key (Escape) with one open over a screen that leaves on back, or the
// screen leaving by itself (a reply), and then the keys a person presses
// next. Nothing may be written into the freed screen or row (the address
// sanitizer sees it) and nothing may be taken.
#include <memory>
#include <string>

#include "UiFixture.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseLayout.h"
#include "ui/lists/ItemMutilSelectOneListStd.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ListViewForSelectList.h"
#include "ui/lists/UIEditCellButton.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

// A screen that leaves (and is freed) on back, as most screens do.
class LeavingScreen : public BaseLayout {
 public:
  static LeavingScreen* create(std::shared_ptr<bool> gone) {
    auto* s = new LeavingScreen();
    if (!s->init()) {
      delete s;
      return nullptr;
    }
    s->autorelease();
    s->gone = std::move(gone);
    s->setContentSize(designSize);
    return s;
  }
  ~LeavingScreen() override {
    if (gone) *gone = true;
  }
  void onBack(Ref*) override { removeFromParentAndCleanup(true); }

  std::string typed;  // what the screen's own text page delivered
  std::shared_ptr<bool> gone;  // outlives the screen, which may outlive a test step
};

enum class PopUp { kRowTextPage, kScreenTextPage, kSelectionBox, kOptionList };
enum class Leave { kEscape, kReply };

struct LeaveCase {
  const char* name;
  PopUp popUp;
  Leave leave;
  bool screenGoes;
};

template <class T>
T* sceneChildOf(Scene* scene) {
  for (Node* child : scene->getChildren())
    if (auto* found = dynamic_cast<T*>(child)) return found;
  return nullptr;
}

}  // namespace

class PopUpOnLeaveTest : public UiTest {};

TEST_F(PopUpOnLeaveTest, NothingWritesIntoAScreenOrRowThatLeftUnderItsPopUp) {
  const LeaveCase cases[] = {
      // The back key closes a text page as its own back button does.
      {"escape over a row's text page", PopUp::kRowTextPage, Leave::kEscape, false},
      {"escape over a screen's text page", PopUp::kScreenTextPage, Leave::kEscape, false},
      {"escape over an option list", PopUp::kOptionList, Leave::kEscape, false},
      // The box is no dialog the back key knows: the screen leaves, the box with it.
      {"escape over a selection box", PopUp::kSelectionBox, Leave::kEscape, true},
      // A reply takes the screen away while the row's pop-up is open.
      {"reply under a row's text page", PopUp::kRowTextPage, Leave::kReply, true},
      {"reply under an option list", PopUp::kOptionList, Leave::kReply, true},
      {"reply under a selection box", PopUp::kSelectionBox, Leave::kReply, true},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto gone = std::make_shared<bool>(false);
    int taken = 0;
    LeavingScreen* screen = LeavingScreen::create(gone);
    Scene* scene = harness.runNode(screen);
    ui::Widget* row = nullptr;
    switch (c.popUp) {
      case PopUp::kRowTextPage: {
        auto* edit = ItemPopEditBox::createWithText("Name", "Porch", "");
        edit->setChangedCallback([&taken](std::string) { ++taken; });
        row = edit;
        break;
      }
      case PopUp::kOptionList:
        row = ItemSelectListStd::createWithOptions("Mode", [&taken](Ref*) { ++taken; }, {"a", "b"}, 0, true);
        break;
      case PopUp::kSelectionBox:
        row = ItemMutilSelectOneListStd::createWithOptions("Alarm", [&taken](Ref*) { ++taken; }, {"a", "b"},
                                                           {{}, {}}, {1, 2}, {0});
        break;
      case PopUp::kScreenTextPage:
        break;
    }
    if (row) {
      row->setPosition(Vec2(0, 300));
      screen->addChild(row);
      harness.step();
      ASSERT_TRUE(harness.tap(row));
    } else {
      PopEditBox::show(
          [screen, &taken](std::string text) {
            screen->typed = text;
            ++taken;
          },
          "", "Password", "", true, true, true);
    }
    harness.steps(3);  // the text page opens its keyboard
    bool opened = sceneChildOf<PopEditBox>(scene) || sceneChildOf<ListViewForSelectList>(scene) ||
                  scene->getChildByName(UIEditCellButton::kListName);
    ASSERT_TRUE(opened);

    if (c.leave == Leave::kEscape) {
      harness.pressBack();
    } else {
      screen->removeFromParentAndCleanup(true);
    }
    harness.step();
    EXPECT_EQ(*gone, c.screenGoes);

    // What a person does next: types, presses Return, taps Done.
    harness.typeText("x");
    harness.pressReturn();
    if (auto* box = sceneChildOf<ListViewForSelectList>(scene)) harness.tap(box->doneButton);
    harness.advance(PopEditBox::kRemoveDelay + 0.1f);

    EXPECT_EQ(taken, 0);
    EXPECT_EQ(sceneChildOf<PopEditBox>(scene), nullptr);
    EXPECT_EQ(sceneChildOf<ListViewForSelectList>(scene), nullptr);
    EXPECT_EQ(scene->getChildByName(UIEditCellButton::kListName), nullptr);
    if (!*gone) EXPECT_EQ(screen->typed, "");
  }
}

TEST_F(PopUpOnLeaveTest, ARowRebuiltByItsOwnCallbackOutlivesTheCall) {
  // The screen's answer to a new value rebuilds its rows, this one among them.
  auto gone = std::make_shared<bool>(false);
  LeavingScreen* screen = LeavingScreen::create(gone);
  harness.runNode(screen);
  auto* edit = ItemPopEditBox::createWithText("Name", "Porch", "");
  edit->setChangedCallback([screen](std::string) { screen->removeAllChildren(); });
  edit->setPosition(Vec2(0, 300));
  screen->addChild(edit);
  harness.step();
  ASSERT_TRUE(harness.tap(edit));
  harness.steps(3);
  ASSERT_TRUE(harness.typeText("!"));
  ASSERT_TRUE(harness.pressReturn());
  harness.advance(PopEditBox::kRemoveDelay + 0.1f);
  EXPECT_EQ(sceneChildOf<PopEditBox>(harness.scene()), nullptr);
  EXPECT_FALSE(*gone);
}
