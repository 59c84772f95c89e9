/*
 * Shows and removes message boxes through one interface, whichever dialog the build has. If the
 * PopListView header is found at compile time the calls go straight to it; otherwise a plain box
 * is built here and found again by its node name.
 */
#include "ui/PopListAdapter.h"

#include "cocos2d.h"
#include "ui/LayoutValues.h"
#include "ui/LanguageManager.h"

#if __has_include("ui/PopListView.h")
#include "ui/PopListView.h"
#define ORV_HAS_POP_LIST_VIEW 1
#endif

using namespace cocos2d;

namespace {

constexpr const char* kDialogName = "PopListView";
constexpr int kMessageZOrder = 100;

#ifndef ORV_HAS_POP_LIST_VIEW
// Until the full dialog is part of the build, a plain box: the title and
// message centred on a panel; any tap closes it.
void showPlainMessage(const std::string& title, const std::string& message) {
  Scene* scene = Director::getInstance()->getRunningScene();
  // Without a running scene there is nothing to attach the box to, and the message is dropped.
  if (!scene) return;
  // Removes an earlier box first, so that plain messages replace each other and do not pile up.
  scene->removeChildByName(kDialogName, true);

  auto* box = ui::Layout::create();
  box->setContentSize(designSize);
  box->setName(kDialogName);
  auto* panel = ui::ImageView::create("res/pub_bu_white.png");
  panel->setScale9Enabled(true);
  panel->setContentSize(Size(designSize.width * 0.8f, 220));
  panel->setColor(Color3B(48, 56, 66));
  panel->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f));
  box->addChild(panel);

  // Texts sit on the box, above the panel: the panel's tint would dye them.
  const Vec2 centre = panel->getPosition();
  auto* caption = ui::Text::create(title.empty() ? "Error" : title, uiFontName, uiSmallFontSize + 2);
  caption->setTextColor(Color4B(textGrey, 255));
  caption->setPosition(centre + Vec2(0, 75));
  box->addChild(caption);
  auto* text = ui::Text::create(message, uiFontName, uiFontSize);
  text->setTextColor(whiteColor4);
  text->ignoreContentAdaptWithSize(false);
  text->setTextAreaSize(Size(panel->getContentSize().width - 2 * marginX, 120));
  text->setTextHorizontalAlignment(TextHAlignment::CENTER);
  text->setTextVerticalAlignment(TextVAlignment::CENTER);
  // The 120 high text area is centred 20 below the panel's middle and so spans +40 to -80. That
  // keeps it under the caption at +75 and inside the 220 high panel, which reaches from +110 to
  // -110.
  text->setPosition(centre - Vec2(0, 20));
  box->addChild(text);

  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // Returning true claims the touch; with swallowing on, it does not reach the screen below.
  listener->onTouchBegan = [](Touch*, Event*) { return true; };
  listener->onTouchEnded = [box](Touch*, Event*) { box->removeFromParentAndCleanup(true); };
  // Bound to the box as a scene graph listener, it goes away together with the box.
  box->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, box);
  scene->addChild(box, kMessageZOrder);
}
#endif

}  // namespace

void PopListAdapter::removeFromScene() {
#ifdef ORV_HAS_POP_LIST_VIEW
  PopListView::removeFromScene();
#else
  Scene* scene = Director::getInstance()->getRunningScene();
  if (scene) scene->removeChildByName(kDialogName, true);
#endif
}

void PopListAdapter::showMessage(const std::string& title, const std::string& message) {
#ifdef ORV_HAS_POP_LIST_VIEW
  PopListView::showMessage(title, message, nullptr);
#else
  showPlainMessage(title, message);
#endif
}
