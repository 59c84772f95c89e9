// Every dialog and settings row drawn in each language: the texts must put
// glyphs on the screen (ink that disappears when the texts are hidden).
#include <functional>

#include "DialogTestFixture.h"
#include "ui/dates/EditDateView.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/dialogs/PopListView.h"
#include "ui/dialogs/PopNewsView.h"
#include "ui/lists/ItemMutilSelectOneListStd.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/lists/ListViewForSelectList.h"
#include "ui/lists/SearchListView.h"
#include "ui/lists/UIEditCellButton.h"

using namespace cocos2d;

namespace {

// One text on the screen, with a way to switch it off and on again. It holds a bare node pointer,
// so it must not be used after the widget is removed.
struct Shown {
  Node* node;  // whose box holds the text
  std::string text;
  std::function<void(bool)> show;
};

// A node's own flag says nothing about its ancestors, and a hidden parent hides everything below
// it, so the whole chain is checked.
bool shownAlong(const Node* node) {
  for (; node; node = node->getParent())
    if (!node->isVisible()) return false;
  return true;
}

// Walks the tree for texts and button captions that are not empty and are really shown. Anything
// else, such as a plain Label, is passed over.
void collectTexts(Node* node, std::vector<Shown>& out) {
  if (auto* text = dynamic_cast<ui::Text*>(node)) {
    if (!text->getString().empty() && shownAlong(text))
      out.push_back({text, text->getString(), [text](bool on) { text->setVisible(on); }});
  }
  if (auto* button = dynamic_cast<ui::Button*>(node)) {
    // A button draws its caption with an inner renderer that getChildren does not list, so the
    // walk would miss it. The renderer may be null.
    Label* title = button->getTitleRenderer();
    std::string caption = title ? title->getString() : "";
    // Only the caption is switched, since hiding the whole button would make its background count
    // as ink. The string is captured by value because the button loses it meanwhile.
    if (!caption.empty() && shownAlong(button))
      out.push_back({button, caption, [button, caption](bool on) { button->setTitleText(on ? caption : ""); }});
  }
  for (Node* child : node->getChildren()) collectTexts(child, out);
}

// Pixels inside the node's box that differ between the two pictures.
int inkInside(const Node* node, const Image& with, const Image& without) {
  // Takes two opposite corners in world units and uses them as pixel positions, which needs a
  // picture of one pixel per design unit. The minimum and maximum below keep the box valid if a
  // negative scale swaps the corners.
  Vec2 a = node->convertToWorldSpace(Vec2::ZERO);
  Vec2 b = node->convertToWorldSpace(Vec2(node->getContentSize().width, node->getContentSize().height));
  int w = with.getWidth(), h = with.getHeight();
  // Rounds outwards and cuts at the picture's edge: a box from 10.2 to 20.7 covers columns 10 to
  // 20.
  int x0 = std::max(0, static_cast<int>(std::min(a.x, b.x))), x1 = std::min(w, static_cast<int>(std::max(a.x, b.x)) + 1);
  // Pictures are stored top row first; design y grows upwards.
  int y0 = std::max(0, static_cast<int>(std::min(a.y, b.y))), y1 = std::min(h, static_cast<int>(std::max(a.y, b.y)) + 1);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // Turns the y axis round, so y 0 is the last stored row, and steps four bytes a pixel. Three
      // of these are compared; the fourth, alpha, is left out.
      size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
      if (with.getData()[i] != without.getData()[i] || with.getData()[i + 1] != without.getData()[i + 1] ||
          with.getData()[i + 2] != without.getData()[i + 2])
        ++n;
    }
  }
  return n;
}

class DialogScreenshotTest : public dialogtest::DialogTest {
 protected:
  // The widget on top: the scene's child of the highest z-order, the last
  // added among equals. Texts under it may be covered.
  Node* topmost() const {
    Node* top = nullptr;
    for (Node* child : scene()->getChildren())
      if (!top || child->getLocalZOrder() >= top->getLocalZOrder()) top = child;
    return top;
  }
  // Takes one picture with the texts and one with all of them off, then looks for a difference
  // inside each text's own box. Two pictures are enough for any number of texts.
  void checkGlyphs(const std::string& name) {
    std::vector<Shown> texts;
    collectTexts(topmost(), texts);
    // Without this a widget that shows no text at all would pass, as the loop below would have
    // nothing to check.
    ASSERT_FALSE(texts.empty()) << name;
    Image with;
    ASSERT_TRUE(harness.screenshot(&with));
    std::string dir = std::string(ORVENDALE_TEST_BINARY_DIR) + "/screenshots";
    FileUtils::getInstance()->createDirectory(dir);
    // Saved before the texts are hidden, so the file shows the widget as a user sees it.
    harness.saveScreenshot(dir + "/dialogs_" + name + ".png");
    for (Shown& t : texts) t.show(false);
    Image without;
    ASSERT_TRUE(harness.screenshot(&without));
    // Only visible texts were collected, so turning each one on restores the state before the
    // check.
    for (Shown& t : texts) t.show(true);
    for (const Shown& t : texts) {
      // Rows scrolled out of a list and wheel labels beyond the wheel are clipped away.
      Vec2 centre = t.node->convertToWorldSpace(
          Vec2(t.node->getContentSize().width / 2, t.node->getContentSize().height / 2));
      auto* widget = dynamic_cast<ui::Widget*>(t.node);
      if (widget && !widget->isClippingParentContainsPoint(centre)) continue;
      // The clipping test knows only clipping parents; this leaves out texts whose centre is above
      // or below the screen itself.
      if (centre.y < 0 || centre.y > designSize.height) continue;
      EXPECT_GT(inkInside(t.node, with, without), 0) << name << ": no glyphs for \"" << t.text << "\"";
    }
  }
  void clearScene() {
    // Loops over a copy, because removing a child changes the scene's own list during the walk.
    // The base screen stays, as several widgets are added to it.
    for (Node* child : Vector<Node*>(scene()->getChildren()))
      if (child != screen) child->removeFromParent();
    screen->removeAllChildren();
    harness.step();
  }
};

TEST_F(DialogScreenshotTest, EveryDialogAndRowDrawsItsTextsInEachLanguage) {
  const std::pair<int, const char*> languages[] = {
      {LanguageManager::kEnglish, "en"}, {LanguageManager::kJapanese, "ja"}, {LanguageManager::kChinese, "zh"}};
  // Each entry is a function and not a finished widget, since getLangString has to run after the
  // language was set. The names become part of the picture's file name.
  std::vector<std::pair<std::string, std::function<void()>>> widgets = {
      {"message", [] { PopListView::showMessage(getLangString(551), getLangString(419), nullptr); }},
      {"confirm", [] { PopListView::showConfirm(getLangString(419), "", nullptr, nullptr, nullptr); }},
      {"picklist",
       [this] {
         auto* row = UIEditCellButton::createStyle1(Size(600, 100), getLangString(29), "", nullptr, true);
         row->setOptions({{"1", getLangString(4)}, {"2", getLangString(5)}, {"3", getLangString(16)}});
         screen->addChild(row);
         // Gives the new row a frame in the scene before the tap that opens its pick list, which
         // is the widget wanted here.
         harness.step();
         harness.tap(row->rowButton);
       }},
      {"textinput", [] { PopEditBox::show(nullptr, "value", getLangString(29), getLangString(419), true, true, true); }},
      {"news",
       [] { PopNewsView::show(getLangString(551), getLangString(419), nullptr, nullptr, nullptr); }},
      {"search",
       [this] {
         auto* view = SearchListView::create(Size(500, 600), true);
         view->addItem(getLangString(4));
         view->addItem(getLangString(5));
         view->setPosition(Vec2(70, 100));
         screen->addChild(view);
         view->rebuildItems(0);
         view->showPage();
       }},
      {"rows",
       [this] {
         float y = 750;
         // Stacks the rows downwards, 110 units apart: the five start at y 750, 640, 530, 420 and
         // 310, all in one picture.
         auto add = [&](ui::Widget* row) {
           row->setPosition(Vec2(0, y));
           y -= 110;
           screen->addChild(row);
         };
         add(UIEditCellButton::createStyle6(Size(600, 100), getLangString(29), getLangString(16), nullptr));
         add(ItemSelectListStd::createWithOptions(getLangString(29), nullptr, {getLangString(4), getLangString(5)},
                                                  0, true));
         add(ItemSwitchButtonStd::createWithTitle(getLangString(29), nullptr, true));
         add(ItemPopEditBox::createWithText(getLangString(29), getLangString(551), ""));
         add(ItemMutilSelectOneListStd::createWithOptions(getLangString(29), nullptr, {"a"}, {{}}, {1}, {}));
       }},
      {"selectbox",
       [this] {
         ListViewForSelectList::show(scene(), {getLangString(4), getLangString(5), getLangString(551)}, {{}, {}, {}},
                                     {1, 2, 3}, {0}, nullptr);
       }},
      {"timepicker",
       [this] {
         auto* picker = EditDateView::create(true);
         picker->reloadWheels();
         screen->addChild(picker);
       }},
  };
  // Runs every widget in every language, and the tag keeps the pictures apart, as in rows_ja.
  for (const auto& [language, tag] : languages) {
    LanguageManager::getInstance()->setLanguage(language);
    for (const auto& [name, build] : widgets) {
      // A leftover dialog could still be the topmost child and be checked in place of the new one.
      // For widgets added to the base screen, the screen must be topmost so that its texts are
      // found.
      clearScene();
      build();
      // Lets a few frames pass, so that the widget is laid out and drawn before its picture is
      // taken.
      harness.steps(3);
      checkGlyphs(name + "_" + tag);
    }
  }
}

}  // namespace
