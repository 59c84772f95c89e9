/*
 * Tests list views, scroll views and a slider with simulated touches in a running scene.
 * ListFixture builds a 400 x 300 list at (100, 100), so its view spans 100 to 500 across and 100
 * to 400 up, and touch points are chosen from that. Item events and button clicks go into one
 * shared log, which lets a test check their order. Scroll tests read the inner container's
 * position: at the top y is the view height minus the content height, and at the bottom it is 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "renderer/Renderer.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

// A row: a full-size background button without a click listener, as pick
// lists build them, plus an optional inner button that has one.
ui::Layout* row(float h, const std::string& name, std::vector<std::string>* log, bool innerButton) {
  ui::Layout* r = ui::Layout::create();
  r->setContentSize(Size(400, h));
  r->setName(name);
  ui::Button* bg = ui::Button::create();
  bg->setScale9Enabled(true);
  bg->setContentSize(Size(400, h));
  bg->setPosition(Vec2(200, h / 2));
  bg->setName("bg");
  r->addChild(bg);
  if (innerButton) {
    ui::Button* b = ui::Button::create();
    b->setScale9Enabled(true);
    b->setContentSize(Size(60, h - 10));
    b->setPosition(Vec2(360, h / 2));
    b->setName("edit");
    // Captures the log pointer and a copy of the name, since the row() arguments are gone by the
    // time a click arrives.
    b->addClickEventListener([log, name](Ref*) { log->push_back(name + ":edit"); });
    r->addChild(b);
  }
  return r;
}

struct ListFixture {
  // Comes before the harness so that it is destroyed after it; the rows' click handlers and the
  // list's listener write into it.
  std::vector<std::string> log;
  SceneHarness h;
  ui::ListView* list = nullptr;

  // A 400 x 300 list at (100, 100) with rows of the given heights.
  explicit ListFixture(const std::vector<float>& heights, bool innerButtons = false) {
    h.run(Scene::create());
    list = ui::ListView::create();
    list->setContentSize(Size(400, 300));
    list->setPosition(Vec2(100, 100));
    list->setName("list");
    for (size_t i = 0; i < heights.size(); ++i) {
      list->pushBackCustomItem(row(heights[i], "row" + std::to_string(i), &log, innerButtons));
    }
    // Logs the index the list holds at the time of the event, so "end:1" also proves that the
    // selection was already updated.
    list->addEventListener([this](Ref* sender, ui::ListView::EventType type) {
      auto* lv = static_cast<ui::ListView*>(sender);
      log.push_back((type == ui::ListView::EventType::ON_SELECTED_ITEM_END ? "end:" : "start:") +
                    std::to_string(lv->getCurSelectedIndex()));
    });
    h.scene()->addChild(list);
    h.step();
  }
  // Takes the node's lower left corner in world coordinates and its unscaled size, which is exact
  // only while nothing above it is scaled or rotated.
  Rect worldBox(Node* n) const {
    Vec2 a = n->convertToWorldSpace(Vec2::ZERO);
    return Rect(a, n->getContentSize());
  }
};

}  // namespace

TEST(ListView, RowsOfMixedHeightsStackFromTheTopAndShortListsStayThere) {
  ListFixture f({50, 120, 30});
  EXPECT_EQ(f.worldBox(f.list->getItem(0)), Rect(100, 350, 400, 50));
  EXPECT_EQ(f.worldBox(f.list->getItem(1)), Rect(100, 230, 400, 120));
  EXPECT_EQ(f.worldBox(f.list->getItem(2)), Rect(100, 200, 400, 30));
  f.list->setItemsMargin(10);
  f.h.step();
  // Two gaps of 10 lie above the third row, so its bottom moves from 200 to 180.
  EXPECT_EQ(f.worldBox(f.list->getItem(2)), Rect(100, 180, 400, 30));
  // The rows and gaps need only 220, but the container never gets smaller than the view; that is
  // what keeps a short list at the top.
  EXPECT_EQ(f.list->getInnerContainerSize(), Size(400, 300));
}

// Laying a list out sets its container's size; the same size set again is
// no change. Were it one, each frame that drew the list would mark the next
// one changed, and a still list would be drawn again and again.
TEST(ListView, ALaidOutListLeavesTheFrameAlone) {
  struct Case {
    const char* what;
    std::vector<float> heights;
  } cases[] = {
      {"shorter than the view", {50, 120}},
      {"taller than the view", {200, 200, 200}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListFixture f(c.heights);
    // Lets the first layouts finish, so that the revision taken next belongs to a list at rest.
    f.h.steps(3);
    const uint64_t settled = Renderer::revision();
    f.h.steps(30);
    EXPECT_EQ(Renderer::revision(), settled);
    // A real change still marks it.
    f.list->setItemsMargin(7);
    f.h.step();
    EXPECT_NE(Renderer::revision(), settled);
  }
}

TEST(ListView, TapOnARowReportsItEvenWhenItsButtonTookTheTouch) {
  ListFixture f({100, 100, 100}, true);
  // Rows of 100 hang from 400, so row 1 covers 200 to 300. Its background button takes the touch
  // but has no listener, which leaves only the list's two entries.
  f.h.tap(Vec2(200, 250));  // row 1, on its background button
  EXPECT_EQ(f.log, (std::vector<std::string>{"start:1", "end:1"}));
  f.log.clear();
  // The edit button is 60 wide around x = 360 in the row, which is 430 to 490 in the world.
  f.h.tap(Vec2(460, 350));  // row 0, on its own edit button
  // The list hears the end before the button's click runs.
  EXPECT_EQ(f.log, (std::vector<std::string>{"start:0", "end:0", "row0:edit"}));
}

TEST(ListView, DragCancelsTheClickAndScrolls) {
  ListFixture f(std::vector<float>(10, 60.0f), true);
  Node* first = f.list->getItem(0);
  float before = first->convertToWorldSpace(Vec2::ZERO).y;
  f.h.drag(Vec2(460, 370), Vec2(460, 470), 10);  // starts on row 0's edit button
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "row0:edit"), 0);
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "end:0"), 0);
  // The finger travels 100; the check asks for only half of that, so it does not depend on how
  // much the drag threshold swallows.
  EXPECT_GT(first->convertToWorldSpace(Vec2::ZERO).y, before + 50);
  // A short wobble below the threshold still clicks.
  f.log.clear();
  // The finger moves less than 4 units in all. The three entries are the list's start and end and
  // the button's click.
  f.h.drag(Vec2(460, 200), Vec2(462, 203), 2);
  EXPECT_EQ(f.log.size(), 3u);
}

TEST(ListView, DraggingToTheEndReportsTheBottomOncePerDrag) {
  ListFixture f(std::vector<float>(10, 60.0f));
  int bottoms = 0;
  // The qualified call reaches the scroll view's own listener, which the list's overload for item
  // events would otherwise hide. The fixture's listener stays in place.
  f.list->ScrollView::addEventListener([&](Ref*, ui::ScrollView::EventType t) {
    if (t == ui::ScrollView::EventType::SCROLL_TO_BOTTOM) ++bottoms;
  });
  // Not far enough (600 - 300 to go), and held still before lifting so it
  // does not glide on.
  f.h.touchDown(Vec2(300, 150));
  for (int i = 1; i <= 5; ++i) {
    f.h.touchMove(Vec2(300, 150 + 20.0f * i));
    f.h.step();
  }
  f.h.steps(10);
  f.h.touchUp(Vec2(300, 250));
  f.h.steps(30);
  EXPECT_EQ(bottoms, 0);
  // The container starts at 300 - 600 = -300, and five moves of 20 bring it to -200.
  EXPECT_EQ(f.list->getInnerContainerPosition().y, -200);
  f.h.drag(Vec2(300, 120), Vec2(300, 390), 10);
  EXPECT_EQ(bottoms, 1);
  EXPECT_EQ(f.list->getInnerContainerPosition().y, 0);  // clamped at the bottom
  // The list is already at the bottom and cannot move, yet a new drag against the end reports it
  // once more.
  f.h.drag(Vec2(300, 200), Vec2(300, 300), 4);
  EXPECT_EQ(bottoms, 2);
  f.list->jumpToTop();
  EXPECT_EQ(f.list->getInnerContainerPosition().y, -300);
}

TEST(ListView, AQuickReleaseGlidesOnUntilItSlowsDownOrReachesTheEnd) {
  ListFixture f(std::vector<float>(30, 60.0f));  // 1800 high: 1500 to scroll
  std::vector<ui::ScrollView::EventType> events;
  f.list->ScrollView::addEventListener([&](Ref*, ui::ScrollView::EventType t) {
    if (t == ui::ScrollView::EventType::SCROLL_TO_BOTTOM || t == ui::ScrollView::EventType::AUTOSCROLL_ENDED) {
      events.push_back(t);
    }
  });
  f.h.drag(Vec2(300, 150), Vec2(300, 250), 5);
  float released = f.list->getInnerContainerPosition().y;
  // 30 rows of 60 start at 300 - 1800 = -1500, and the drag adds 100. What comes after this point
  // is the glide alone.
  EXPECT_EQ(released, -1400);
  f.h.advance(0.2f);
  float gliding = f.list->getInnerContainerPosition().y;
  EXPECT_GT(gliding, released + 50);
  f.h.advance(3);
  float stopped = f.list->getInnerContainerPosition().y;
  EXPECT_GT(stopped, gliding);
  EXPECT_LT(stopped, 0);  // slowed down before the end
  // The glide died out on the way, so its end is reported without a bottom event.
  EXPECT_EQ(events, std::vector<ui::ScrollView::EventType>{ui::ScrollView::EventType::AUTOSCROLL_ENDED});
  f.h.advance(1);
  EXPECT_EQ(f.list->getInnerContainerPosition().y, stopped);

  // A fast flick runs into the end: stops there and reports the bottom once.
  events.clear();
  // Covers 280 units in 4 steps, against 100 in 5 before, so the release is much faster and the
  // glide has enough speed for the remaining way.
  f.h.drag(Vec2(300, 110), Vec2(300, 390), 4);
  f.h.advance(3);
  EXPECT_EQ(f.list->getInnerContainerPosition().y, 0);
  // The order counts: the bottom is reported first, then the end of the glide that reached it.
  EXPECT_EQ(events, (std::vector<ui::ScrollView::EventType>{ui::ScrollView::EventType::SCROLL_TO_BOTTOM,
                                                            ui::ScrollView::EventType::AUTOSCROLL_ENDED}));
}

TEST(ListView, ATouchStopsTheGlideAndNoGlideWithoutInertia) {
  ListFixture f(std::vector<float>(30, 60.0f));
  f.h.drag(Vec2(300, 150), Vec2(300, 250), 5);
  f.h.advance(0.1f);
  f.h.touchDown(Vec2(300, 200));
  f.h.step();
  float caught = f.list->getInnerContainerPosition().y;
  f.h.advance(1);
  EXPECT_EQ(f.list->getInnerContainerPosition().y, caught);
  // Lifting a finger that has not moved must not bring the old glide's speed back.
  f.h.touchUp(Vec2(300, 200));
  f.h.advance(1);
  EXPECT_EQ(f.list->getInnerContainerPosition().y, caught);

  f.list->setInertiaScrollEnabled(false);
  f.h.drag(Vec2(300, 150), Vec2(300, 250), 5);
  // Without inertia the list follows the finger exactly, 100 further, and stays there after the
  // release.
  EXPECT_EQ(f.list->getInnerContainerPosition().y, caught + 100);
  f.h.advance(1);
  EXPECT_EQ(f.list->getInnerContainerPosition().y, caught + 100);
}

TEST(ScrollView, SidewaysContentScrollsAndReportsItsEnds) {
  SceneHarness h;
  h.run(Scene::create());
  ui::ScrollView* view = ui::ScrollView::create();
  view->setDirection(ui::ScrollView::Direction::HORIZONTAL);
  view->setContentSize(Size(300, 100));
  // 900 of content in a view of 300 leaves 600 to scroll, so x runs from 0 at the left end to -600
  // at the right.
  view->setInnerContainerSize(Size(900, 100));
  view->setPosition(Vec2(100, 100));
  view->setInertiaScrollEnabled(false);
  std::vector<ui::ScrollView::EventType> ends;
  view->addEventListener([&](Ref*, ui::ScrollView::EventType t) {
    if (t == ui::ScrollView::EventType::SCROLL_TO_LEFT || t == ui::ScrollView::EventType::SCROLL_TO_RIGHT) {
      ends.push_back(t);
    }
  });
  h.scene()->addChild(view);
  h.step();
  EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));  // starts at its left end
  h.drag(Vec2(350, 150), Vec2(150, 170), 5);                 // sideways only
  // The drag also rises by 20, but only its sideways part of -200 is applied.
  EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-200, 0));
  EXPECT_TRUE(ends.empty());
  // One drag must stay inside the view, so it covers 280 at most. The first goes from -200 to
  // -480; the second would reach -760 and is clamped, so the right end is reported once.
  h.drag(Vec2(390, 150), Vec2(110, 150), 7);
  h.drag(Vec2(390, 150), Vec2(110, 150), 7);
  EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-600, 0));  // clamped at the right end
  EXPECT_EQ(ends, std::vector<ui::ScrollView::EventType>{ui::ScrollView::EventType::SCROLL_TO_RIGHT});
  // The percentage is of the 600 that can be scrolled, not of the content width: half of it is
  // -300.
  view->jumpToPercentHorizontal(50);
  EXPECT_EQ(view->getInnerContainerPosition().x, -300);
  // Two drags again: -300 + 280 stops at -20, just short of the end, and the second one reaches
  // it.
  h.drag(Vec2(110, 150), Vec2(390, 150), 7);
  h.drag(Vec2(110, 150), Vec2(390, 150), 7);
  EXPECT_EQ(view->getInnerContainerPosition().x, 0);
  EXPECT_EQ(ends.back(), ui::ScrollView::EventType::SCROLL_TO_LEFT);
}

TEST(ListView, InsertRemoveAndIndexesCountEveryItem) {
  std::vector<std::string> log;
  ListFixture f({40, 40});
  ui::Widget* spacer = ui::Layout::create();
  spacer->setContentSize(Size(400, 10));
  f.list->insertCustomItem(spacer, 0);
  EXPECT_EQ(f.list->getIndex(spacer), 0);
  EXPECT_EQ(f.list->getItems().size(), 3u);
  f.list->removeChildByName("row0");
  EXPECT_EQ(f.list->getItems().size(), 2u);
  // With the spacer still at index 0, removing row0 by name moves row1 up to index 1, so the
  // list's items follow a removal made through the node's children.
  EXPECT_EQ(f.list->getItem(1)->getName(), "row1");
  f.h.step();
  // Only the spacer of 10 is left above row1, so its top is at 400 - 10 = 390.
  EXPECT_EQ(f.worldBox(f.list->getItem(1)).getMaxY(), 390);
  f.list->removeAllItems();
  EXPECT_TRUE(f.list->getItems().empty());
  EXPECT_EQ(f.list->getChildrenCount(), 0);
  EXPECT_EQ(f.h.find("list/row1"), nullptr);
}

TEST(ListView, RowsOutsideTheViewTakeNoTouch) {
  ListFixture f(std::vector<float>(10, 60.0f), true);
  Node* last = f.list->getItem(9);
  // Ten rows of 60 hang down from 400, so the last covers -200 to -140, well outside the view.
  Vec2 hidden = SceneHarness::centreOf(last);
  EXPECT_LT(hidden.y, 100);  // below the list's bottom edge
  // Uses the x of the edit buttons, so a touch that got through would leave a click in the log as
  // well as the list's own entries.
  f.h.tap(Vec2(460, hidden.y));
  EXPECT_TRUE(f.log.empty());
}

TEST(Slider, TapAndDragReportPercentAndEvents) {
  std::vector<std::string> log;
  SceneHarness h;
  h.run(Scene::create());
  ui::Slider* s = ui::Slider::create();
  s->setScale9Enabled(true);
  s->setContentSize(Size(230, 4));
  s->setAnchorPoint(Vec2(0, 0.5f));
  s->setPosition(Vec2(100, 400));
  // 230 units for 23 percent steps make 10 units a step, so a tap 100 units from the left end
  // gives 10.
  s->setMaxPercent(23);
  s->addEventListener([&](Ref* sender, ui::Slider::EventType t) {
    log.push_back(std::to_string(static_cast<int>(t)) + "@" +
                  std::to_string(static_cast<ui::Slider*>(sender)->getPercent()));
  });
  s->addClickEventListener([&](Ref*) { log.push_back("click"); });
  h.scene()->addChild(s);
  h.step();
  h.tap(Vec2(200, 401));
  // The first entry already carries the new percent, so the value is set before the listener is
  // told. The click then comes ahead of the two closing slider events.
  EXPECT_EQ(log, (std::vector<std::string>{"1@10", "click", "0@10", "2@10"}));
  log.clear();
  h.drag(Vec2(200, 400), Vec2(500, 400), 2);  // past the end: clamps
  // The slider ends at x = 330; a touch at 500 would be step 40 without the clamp.
  EXPECT_EQ(s->getPercent(), 23);
  EXPECT_EQ(log.back(), "2@23");
  s->setTouchEnabled(false);
  log.clear();
  h.tap(Vec2(150, 400));
  EXPECT_TRUE(log.empty());
}
