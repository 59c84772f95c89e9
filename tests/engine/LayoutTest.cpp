/*
 * Checks where the layouts put their children and how nine-slice scaling decides a widget's size.
 * The layout tests build a parent and its children without a scene, attach layout parameters, call
 * forceDoLayout() and compare bounding boxes in the parent's coordinates, where y grows upwards.
 * The relative tests cover ordinary placements with margins as a table, and names that cannot be
 * resolved as a second one. The nine-slice tests hold a SceneHarness because they load or replace
 * textures.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;
using Align = ui::RelativeLayoutParameter::RelativeAlign;

namespace {

ui::Widget* box(float w, float h, const Vec2& anchor = Vec2(0.5f, 0.5f)) {
  ui::Layout* l = ui::Layout::create();
  l->setContentSize(Size(w, h));
  l->setAnchorPoint(anchor);
  return l;
}

// The bounding box already takes the anchor into account, so the expected values below are plain
// edges whatever anchor a widget has.
Rect frameOf(Node* n) { return n->getBoundingBox(); }

}  // namespace

TEST(LinearLayout, VerticalRowsOfMixedHeightsStackFromTheTop) {
  ui::Layout* list = ui::Layout::create();
  list->setContentSize(Size(300, 400));
  list->setLayoutType(ui::Layout::Type::VERTICAL);
  float heights[] = {50, 120, 30};
  ui::Widget* rows[3];
  for (int i = 0; i < 3; ++i) {
    // The middle row gets a corner anchor on purpose: a layout that set positions without regard
    // to the anchor would shift this row against its neighbours.
    rows[i] = box(300, heights[i], i == 1 ? Vec2(0, 0) : Vec2(0.5f, 0.5f));
    auto* p = ui::LinearLayoutParameter::create();
    p->setMargin(ui::Margin(0, i == 2 ? 10 : 0, 0, 0));
    rows[i]->setLayoutParameter(p);
    list->addChild(rows[i]);
  }
  list->forceDoLayout();
  // The stack runs down from the top edge at 400: the first row ends at 400 - 50 = 350, the second
  // at 350 - 120 = 230, and the third starts 10 lower, at 220.
  EXPECT_EQ(frameOf(rows[0]).getMaxY(), 400);
  EXPECT_EQ(frameOf(rows[0]).getMinY(), 350);
  EXPECT_EQ(frameOf(rows[1]).getMaxY(), 350);
  EXPECT_EQ(frameOf(rows[1]).getMinY(), 230);
  EXPECT_EQ(frameOf(rows[2]).getMaxY(), 220);  // after its top margin
  EXPECT_EQ(frameOf(rows[0]).getMinX(), 0);
}

struct RelativeCase {
  const char* name;
  Align align;
  ui::Margin margin;
  Rect expected;  // bounding box of the 100 x 40 widget
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const RelativeCase& c, std::ostream* os) { *os << c.name; }
};

class RelativeLayoutCases : public ::testing::TestWithParam<RelativeCase> {};

// Parent 600 x 800; the sibling "account" is a 200 x 50 box centred.
TEST_P(RelativeLayoutCases, PlacesTheWidget) {
  const RelativeCase& c = GetParam();
  ui::Layout* parent = ui::Layout::create();
  parent->setContentSize(Size(600, 800));
  parent->setLayoutType(ui::Layout::Type::RELATIVE);
  ui::Widget* account = box(200, 50);
  auto* ap = ui::RelativeLayoutParameter::create();
  ap->setAlign(Align::CENTER_IN_PARENT);
  ap->setRelativeName("account");
  account->setLayoutParameter(ap);
  // The top-left anchor differs from the sibling's centred one, so the placement has to correct
  // for it.
  ui::Widget* w = box(100, 40, Vec2(0, 1));
  auto* wp = ui::RelativeLayoutParameter::create();
  wp->setAlign(c.align);
  wp->setRelativeToWidgetName("account");
  wp->setMargin(c.margin);
  w->setLayoutParameter(wp);
  parent->addChild(w);  // before its sibling: order must not matter
  parent->addChild(account);
  parent->forceDoLayout();
  // Centred in the parent: x is (600 - 200) / 2 = 200 and y is (800 - 50) / 2 = 375. The box
  // therefore spans 200 to 400 across and 375 to 425 up, the edges from which the sibling cases
  // are worked out.
  EXPECT_EQ(frameOf(account), Rect(200, 375, 200, 50));
  EXPECT_EQ(frameOf(w), c.expected) << c.name;
}

// Margins are left, top, right, bottom, and only the sides facing the reference count. Top centre
// gives y = 800 - 30 - 40 = 730. Above with right edges aligned gives x = 400 - 100 = 300 and y =
// 425 + 200 = 625. Below with a gap gives y = 375 - 5 - 40 = 330. Left of it gives x = 200 - 70 -
// 100 = 30.
INSTANTIATE_TEST_SUITE_P(
    RelativeLayout, RelativeLayoutCases,
    ::testing::Values(
        RelativeCase{"top centre with top margin", Align::PARENT_TOP_CENTER_HORIZONTAL, {0, 30, 0, 0},
                     Rect(250, 730, 100, 40)},
        RelativeCase{"centre in parent", Align::CENTER_IN_PARENT, {}, Rect(250, 380, 100, 40)},
        RelativeCase{"bottom right with margins", Align::PARENT_RIGHT_BOTTOM, {0, 0, 100, 190},
                     Rect(400, 190, 100, 40)},
        RelativeCase{"above, right edges aligned", Align::LOCATION_ABOVE_RIGHTALIGN, {0, 0, 0, 200},
                     Rect(300, 625, 100, 40)},
        RelativeCase{"above, centred", Align::LOCATION_ABOVE_CENTER, {0, 0, 0, 5}, Rect(250, 430, 100, 40)},
        RelativeCase{"below with a gap", Align::LOCATION_BELOW_CENTER, {0, 5, 0, 0}, Rect(250, 330, 100, 40)},
        RelativeCase{"below, right aligned", Align::LOCATION_BELOW_RIGHTALIGN, {0, 5, 0, 0},
                     Rect(300, 330, 100, 40)},
        RelativeCase{"left of it", Align::LOCATION_LEFT_OF_CENTER, {0, 0, 70, 0}, Rect(30, 380, 100, 40)},
        RelativeCase{"right of it", Align::LOCATION_RIGHT_OF_CENTER, {70, 0, 0, 0}, Rect(470, 380, 100, 40)}));

struct StuckCase {
  const char* name;
  const char* relativeTo;
  Vec2 position;  // where it was put, and where it must stay
};

// Each widget below is to sit below a sibling that cannot place it: one
// that does not exist, itself, or the other end of a cycle. A widget with
// a sound name in the same layout is placed all the same, so the layout
// did run (and ended).
TEST(RelativeLayout, UnknownOrCircularNamesLeaveWidgetsWhereTheyAre) {
  const StuckCase cases[] = {
      {"a", "b", Vec2(5, 5)},
      {"b", "a", Vec2(50, 50)},
      {"self", "self", Vec2(100, 100)},
      {"lost", "nobody", Vec2(150, 150)},
  };
  ui::Layout* parent = ui::Layout::create();
  parent->setContentSize(Size(600, 800));
  parent->setLayoutType(ui::Layout::Type::RELATIVE);
  std::vector<ui::Widget*> stuck;
  for (const StuckCase& c : cases) {
    ui::Widget* w = box(10, 10);
    // Each widget gets its own starting point away from the origin, so a layout that reset it to
    // zero or moved it to a sibling would show.
    w->setPosition(c.position);
    auto* p = ui::RelativeLayoutParameter::create();
    p->setAlign(Align::LOCATION_BELOW_CENTER);
    p->setRelativeName(c.name);
    p->setRelativeToWidgetName(c.relativeTo);
    w->setLayoutParameter(p);
    parent->addChild(w);
    stuck.push_back(w);
  }
  ui::Widget* anchor = box(200, 50);
  auto* ap = ui::RelativeLayoutParameter::create();
  ap->setAlign(Align::CENTER_IN_PARENT);
  ap->setRelativeName("anchor");
  anchor->setLayoutParameter(ap);
  ui::Widget* placed = box(10, 10);
  // Starts far from its target, so the final check can pass only if the layout really moved it.
  placed->setPosition(Vec2(590, 790));
  auto* pp = ui::RelativeLayoutParameter::create();
  pp->setAlign(Align::LOCATION_BELOW_CENTER);
  pp->setRelativeToWidgetName("anchor");
  placed->setLayoutParameter(pp);
  parent->addChild(placed);
  parent->addChild(anchor);

  parent->forceDoLayout();

  // stuck was filled in the order of cases, so the same index gives a widget and its expected
  // position.
  for (size_t i = 0; i < stuck.size(); ++i) {
    Vec2 at = stuck[i]->getPosition();
    EXPECT_TRUE(at == cases[i].position) << cases[i].name << " moved to " << at.x << "," << at.y;
  }
  // The anchor box spans 200 to 400 across with its bottom at 375, so a 10 x 10 widget centred
  // below it has x = 300 - 5 = 295 and y = 375 - 10 = 365.
  EXPECT_EQ(frameOf(placed), Rect(295, 365, 10, 10));
}

TEST(Scale9, SizeIsTheSetSizeOnlyWithNineSliceOn) {
  SceneHarness h;
  const std::string png = std::string(ORVENDALE_SOURCE_DIR) + "/tests/engine/data/panel_30x20.png";
  ui::Button* plain = ui::Button::create(png);
  plain->setContentSize(Size(200, 80));
  EXPECT_EQ(plain->getContentSize(), Size(30, 20));  // natural size kept
  ui::Button* nine = ui::Button::create(png);
  nine->setScale9Enabled(true);
  nine->setContentSize(Size(200, 80));
  EXPECT_EQ(nine->getContentSize(), Size(200, 80));
  ui::ImageView* image = ui::ImageView::create(png);
  EXPECT_EQ(image->getContentSize(), Size(30, 20));
  image->setScale9Enabled(true);
  // Turning nine-slice on does not change the size by itself; the next setContentSize() does. The
  // height of 12, below the image's own 20, shows that shrinking works too.
  EXPECT_EQ(image->getContentSize(), Size(30, 20));  // until given a size
  image->setContentSize(Size(300, 12));
  EXPECT_EQ(image->getContentSize(), Size(300, 12));
  EXPECT_EQ(image->getAnchorPoint(), Vec2(0.5f, 0.5f));
  // A layout's default anchor is its bottom-left corner, unlike the image's centre. Code that
  // positions one without setting an anchor relies on this.
  EXPECT_EQ(ui::Layout::create()->getAnchorPoint(), Vec2(0, 0));
}

TEST(Scale9, MissingImageShowsAPlaceholder) {
  SceneHarness h;
  ui::ImageView* image = ui::ImageView::create("no/such/image.png");
  // A missing file still yields a usable widget, so callers get a visible size instead of a null
  // pointer.
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->getTexture()->isPlaceholder());
  EXPECT_GT(image->getContentSize().width, 0);
}
