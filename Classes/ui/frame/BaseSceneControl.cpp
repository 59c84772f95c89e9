/*
 * Builds a scene out of fixed parts, such as a title, a content area, a menu and a right part, and
 * slides the side parts in and out. Whether a side part is open is read from its position, so
 * every slide must end on the exact spot the open tests expect. Screens enter a part through
 * replacePartContent, which tags them so that refreshPart can find them. Emptying a part and
 * swapping the menu wait for the length of one slide, so content doesn't vanish while still in
 * view. The touch handlers close an open side part on a swipe or on a tap outside it.
 */
#include "ui/frame/BaseSceneControl.h"

#include <cmath>
#include <memory>

#include "ui/base/LayoutValues.h"
#include "ui/frame/BaseLayout.h"
#include "ui/frame/BaseSceneTouchLayout.h"

using namespace cocos2d;

namespace {

// Also the delay before a part is emptied or the menu swapped; a shorter delay there would cut the
// slide off in view.
constexpr float kSlideSeconds = 0.5f;
// A swipe: more than 30 units across while drifting less than 14 vertically.
constexpr float kSwipeMinDx = 30.0f;
constexpr float kSwipeMaxDy = 14.0f;
// A tap: less than 8 units of movement on either axis.
constexpr float kTapSlop = 8.0f;
constexpr int kContentTag = 1;
// Lets showMenuPart find and stop a swap that is still waiting.
constexpr int kMenuSwapTag = 0x6d656e75;
constexpr const char* kEmptyMenuKey = "BaseSceneControl::emptyMenu";
constexpr const char* kEmptyRightKey = "BaseSceneControl::emptyRight";
constexpr const char* kMenuViewName = "MenuLayer";

// One switch shared by all controls; while none is set, entering and leaving the scene switch
// nothing.
std::function<void(bool)> securitySwitch;

void switchSecurityModel(bool on) {
  if (securitySwitch) securitySwitch(on);
}

// Keeps a node alive for as long as a callback that uses it exists, and lets
// it go when the callback is dropped without running.
std::shared_ptr<ui::Layout> hold(ui::Layout* layout) {
  if (layout) layout->retain();
  return std::shared_ptr<ui::Layout>(layout, [](ui::Layout* l) {
    // A shared_ptr made with a deleter calls it even for a null pointer, so null is tested here as
    // well.
    if (l) l->release();
  });
}

}  // namespace

void BaseSceneControl::setSecuritySwitch(std::function<void(bool on)> fn) { securitySwitch = std::move(fn); }

// The result is autoreleased: the caller must add it to a parent or retain it, or it is freed when
// the pool is next drained.
BaseSceneControl* BaseSceneControl::create() {
  auto* control = new (std::nothrow) BaseSceneControl();
  if (control && control->init()) {
    control->autorelease();
    return control;
  }
  delete control;
  return nullptr;
}

bool BaseSceneControl::init() {
  if (!ui::Layout::init()) return false;
  setContentSize(designSize);

  BaseSceneTouchLayout* touchLayer = BaseSceneTouchLayout::create();
  if (!touchLayer) return false;
  touchLayer->control = this;
  // Lies above all the parts, whose z-orders end at 30.
  addChild(touchLayer, 50);

  auto* background = ui::ImageView::create(backgroundImage);
  background->setPosition(Vec2(screenWidth * 0.5f, screenHeight * 0.5f));
  addChild(background, -1);

  const float bodyHeight = screenHeight - topBarHeight;
  const float halfWidth = screenWidth * 0.5f;
  struct Build {
    Size size;
    Vec2 anchor;
    Vec2 position;
    int z;
  };
  // Row i becomes parts[i], so the rows must keep the order of PartIndex. The fourth starts just
  // past the right edge and the last two just past the left one, out of view until they slide in.
  const Build builds[kPartCount] = {
      {Size(screenWidth, topBarHeight), Vec2(0, 1), Vec2(0, screenHeight), 30},
      {Size(screenWidth, bodyHeight), Vec2::ZERO, Vec2::ZERO, 0},
      {Size(screenWidth, screenHeight - topBarHeight * 0.5f), Vec2::ZERO, Vec2::ZERO, 0},
      {Size(halfWidth, bodyHeight), Vec2::ZERO, Vec2(screenWidth, 0), 10},
      {Size(halfWidth, bodyHeight), Vec2::ZERO, Vec2(-halfWidth, 0), 10},
      {Size(halfWidth, bodyHeight), Vec2::ZERO, Vec2(-halfWidth, 0), 20},
  };
  for (int i = 0; i < kPartCount; ++i) {
    PartFunc* part = PartFunc::create();
    if (!part) return false;
    part->setContentSize(builds[i].size);
    part->setAnchorPoint(builds[i].anchor);
    part->setPosition(builds[i].position);
    addChild(part, builds[i].z);
    parts[i] = part;
  }
  return true;
}

void BaseSceneControl::onEnter() {
  ui::Layout::onEnter();
  switchSecurityModel(true);
}

void BaseSceneControl::onExit() {
  ui::Layout::onExit();
  switchSecurityModel(false);
}

void BaseSceneControl::slide(PartFunc* part, const Vec2& to, bool immediately) {
  if (!part) return;
  // A slide replaces the one in progress; otherwise two moves would pull the part at once. For the
  // menu this also drops a pending finishMenuSlideIn, which would put it back at 0.
  part->stopAllActions();
  if (immediately) {
    part->setPosition(to);
    return;
  }
  part->runAction(MoveTo::create(kSlideSeconds, to));
}

void BaseSceneControl::hideMenuPart(bool immediately) {
  // showMenuPart takes the menu as hidden only at or beyond minus its own width, so leftPartWidth
  // must not be smaller than that width.
  slide(parts[kMenu], Vec2(-leftPartWidth, 0), immediately);
  menuShown = false;
}

void BaseSceneControl::hideRightPart() { slide(parts[kRight], Vec2(screenWidth, 0), false); }

void BaseSceneControl::slideContentRight() { slide(parts[kContent], Vec2(leftPartWidth, 0), false); }

void BaseSceneControl::resetContentPart(bool immediately) { slide(parts[kContent], Vec2::ZERO, immediately); }

void BaseSceneControl::replacePartContent(PartFunc* part, ui::Layout* layout, const std::string& viewName) {
  // A layout that still has a parent is refused, since cocos2d can't add a node twice. The test
  // comes before the emptying, so a refusal leaves the part's old content in place.
  if (!part || !layout || layout->getParent()) return;
  part->removeAllChildren();
  part->setViewName(viewName);
  part->addChild(layout, 0, kContentTag);
}

void BaseSceneControl::refreshPart(PartFunc* part) {
  if (!part) return;
  // An empty part, or content that is no BaseLayout, is passed over.
  if (auto* screen = dynamic_cast<BaseLayout*>(part->getChildByTag(kContentTag))) screen->refresh();
}

void BaseSceneControl::refreshView(const std::string& viewName) {
  for (PartIndex i : {kTitle, kContent, kMenu, kRight, kFull}) {
    if (parts[i] && parts[i]->getViewName() == viewName) {
      refreshPart(parts[i]);
      return;
    }
  }
}

// True only at rest at x = 0; a menu still sliding either way does not count as open.
bool BaseSceneControl::isMenuOpen() const { return parts[kMenu] && parts[kMenu]->getPositionX() == 0.0f; }

bool BaseSceneControl::isRightOpen() const {
  PartFunc* right = parts[kRight];
  return right && right->getPositionX() == screenWidth - right->getContentSize().width;
}

void BaseSceneControl::setMainContent(ui::Layout* layout, const std::string& viewName, const std::string& module,
                                      bool animate) {
  // The layout may be the one shown now; emptying the part must not free it.
  std::shared_ptr<ui::Layout> keep = hold(layout);
  PartFunc* content = parts[kContent];
  content->setModuleName(module);
  parts[kFull]->removeAllChildren();
  parts[kFull]->setVisible(false);
  moduleName = module;
  content->setVisible(true);
  // Emptied before replacePartContent looks at the layout: if it is the one shown now, it must
  // first lose its parent or it would be refused.
  content->removeAllChildren();
  replacePartContent(content, layout, viewName);
  if (!animate || !isMenuOpen()) return;
  hideMenuPart(false);
  hideRightPart();
}

void BaseSceneControl::finishMenuSlideIn(const std::string& viewName) {
  // Set outright because isMenuOpen compares with exactly 0 and an animated move may end a
  // rounding error away.
  parts[kMenu]->setPosition(Vec2::ZERO);
  menuShown = viewName == kMenuViewName;
}

// A hidden menu is filled and slid in at once. One that already has this view name is left alone.
// With another view it slides out, is refilled after kSlideSeconds and slides back in.
void BaseSceneControl::showMenuPart(ui::Layout* layout, const std::string& viewName, const std::string& module) {
  PartFunc* menu = parts[kMenu];
  menu->setModuleName(module);
  // An emptying still waiting from an earlier close would otherwise wipe the new content.
  unschedule(kEmptyMenuKey);

  auto slideIn = [this, viewName]() {
    PartFunc* m = parts[kMenu];
    m->stopAllActions();
    m->runAction(Sequence::create(MoveTo::create(kSlideSeconds, Vec2::ZERO),
                                  CallFunc::create([this, viewName]() { finishMenuSlideIn(viewName); }), nullptr));
  };

  if (menu->getPositionX() <= -menu->getContentSize().width) {
    replacePartContent(menu, layout, viewName);
    slideIn();
    return;
  }
  if (menu->getViewName() == viewName) return;

  hideMenuPart(false);
  // The swap runs on the container, so it dies with it; the layout is held
  // by the callback until it runs or is dropped.
  std::shared_ptr<ui::Layout> keep = hold(layout);
  // Only the latest request counts: stopping the earlier swap drops its callback and with it the
  // layout that was held.
  stopActionByTag(kMenuSwapTag);
  Action* swap = Sequence::create(DelayTime::create(kSlideSeconds), CallFunc::create([this, keep, viewName]() {
                                    parts[kMenu]->removeAllChildrenWithCleanup(true);
                                    replacePartContent(parts[kMenu], keep.get(), viewName);
                                  }),
                                  CallFunc::create(slideIn), nullptr);
  swap->setTag(kMenuSwapTag);
  runAction(swap);
}

// The timer belongs to the container, which also owns the parts, so the raw pointer is used only
// while the container's own timers run.
void BaseSceneControl::emptyPartLater(PartFunc* part, const std::string& key) {
  scheduleOnce([part](float) { part->removeAllChildrenWithCleanup(true); }, kSlideSeconds, key);
}

// Claims a touch only while some of the menu part is showing and the touch starts outside the four
// parts tested. After false, cocos2d sends no moves or end for that touch.
bool BaseSceneControl::onTouchBegan(Touch* touch, Event* event) {
  Vec2 point = convertToNodeSpace(touch->getLocation());
  swipeValid = true;
  touchStart = point;
  for (PartIndex i : {kLeftSupport, kMenu, kRight, kTitle}) {
    if (parts[i] && parts[i]->getBoundingBox().containsPoint(point)) return false;
  }
  PartFunc* menu = parts[kMenu];
  return menu && menu->getPositionX() > -menu->getContentSize().width;
}

void BaseSceneControl::onTouchMoved(Touch* touch, Event* event) {
  Vec2 point = convertToNodeSpace(touch->getLocation());
  float dx = point.x - touchStart.x;
  float dy = point.y - touchStart.y;
  // Turning back spoils the gesture until the next touch: after moving from 100 to 140, a step of
  // -5 gives 35 * -5, which is below 0.
  if (dx * touch->getDelta().x < 0) swipeValid = false;
  if (!swipeValid || std::fabs(dx) <= kSwipeMinDx || std::fabs(dy) >= kSwipeMaxDy) return;
  // Once the slide has moved the part, isMenuOpen is false, so further moves of the same swipe
  // don't start it again.
  if (dx < 0 && isMenuOpen()) {
    hideMenuPart(false);
    emptyPartLater(parts[kMenu], kEmptyMenuKey);
    resetContentPart(false);
  }
  if (dx > 0 && isRightOpen()) {
    hideRightPart();
    emptyPartLater(parts[kRight], kEmptyRightKey);
    resetContentPart(false);
  }
}

void BaseSceneControl::onTouchEnded(Touch* touch, Event* event) {
  Vec2 point = convertToNodeSpace(touch->getLocation());
  bool tap = std::fabs(point.x - touchStart.x) < kTapSlop && std::fabs(point.y - touchStart.y) < kTapSlop;
  if (!tap) return;
  PartFunc* menu = parts[kMenu];
  // The end point is tested too, as a tap may begin just outside the menu and drift up to 8 units
  // into it.
  if (isMenuOpen() && !menu->getBoundingBox().containsPoint(point)) {
    hideMenuPart(false);
    emptyPartLater(menu, kEmptyMenuKey);
    resetContentPart(false);
  }
  PartFunc* right = parts[kRight];
  if (isRightOpen() && !right->getBoundingBox().containsPoint(point)) {
    hideRightPart();
    emptyPartLater(right, kEmptyRightKey);
    resetContentPart(false);
  }
}
