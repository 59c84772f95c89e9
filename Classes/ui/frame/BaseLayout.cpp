#include "ui/frame/BaseLayout.h"

#include "ui/dialogs/PopEditBox.h"
#include "ui/dialogs/PopListView.h"

using namespace cocos2d;

namespace {

constexpr const char* kLoadingName = "loading";
constexpr const char* kDialogName = "PopListView";
constexpr const char* kOptionListName = "UIEditCellButton::showCallback";

bool shownAlongAncestors(const Node* node) {
  for (; node; node = node->getParent())
    if (!node->isVisible()) return false;
  return true;
}

}  // namespace

BaseLayout::BaseLayout() = default;
BaseLayout::~BaseLayout() = default;

bool BaseLayout::init() {
  if (!ui::Layout::init()) return false;
  auto* keys = EventListenerKeyboard::create();
  keys->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) {
    if (!isKeyTarget()) return;
    event->stopPropagation();
    onKeyReleased(key, event);
  };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
  return true;
}

void BaseLayout::onExit() {
  box_.close();
  ui::Layout::onExit();
}

Node* BaseLayout::holdBox(Node* box) {
  box_.hold(box);
  return box;
}

bool BaseLayout::isKeyTarget() const {
  if (!isRunning() || !shownAlongAncestors(this)) return false;
  Vec2 a = convertToWorldSpace(Vec2::ZERO);
  Vec2 b = convertToWorldSpace(Vec2(getContentSize().width, getContentSize().height));
  Size win = Director::getInstance()->getWinSize();
  float left = std::max(std::min(a.x, b.x), 0.0f);
  float right = std::min(std::max(a.x, b.x), win.width);
  float bottom = std::max(std::min(a.y, b.y), 0.0f);
  float top = std::min(std::max(a.y, b.y), win.height);
  return right - left >= 1.0f && top - bottom >= 1.0f;
}

bool BaseLayout::closeTopPopUp() {
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return true;
  if (scene->getChildByName(kLoadingName)) return true;
  if (scene->getChildByName(kDialogName)) {
    PopListView::removeFromScene();
    return true;
  }
  if (Node* options = scene->getChildByName(kOptionListName)) {
    options->removeFromParentAndCleanup(true);
    return true;
  }
  // Every other dialog on the scene is a pick list under a name of its
  // opener's (a device's modes, a parameter's choices); the topmost goes
  // first, and nothing is picked.
  PopListView* top = nullptr;
  for (Node* child : scene->getChildren()) {
    auto* list = dynamic_cast<PopListView*>(child);
    // Later children of the same z-order are drawn above earlier ones.
    if (list && (!top || list->getLocalZOrder() >= top->getLocalZOrder())) top = list;
  }
  if (top) {
    top->removeFromParentAndCleanup(true);
    return true;
  }
  // The text page is no screen of its own: left to the screen under it, the
  // key would free the row the page is about to write into.
  return PopEditBox::closeOpen(scene);
}

void BaseLayout::onBackKey() {
  if (closeTopPopUp()) return;
  onBack(nullptr);
}

void BaseLayout::onKeyReleased(EventKeyboard::KeyCode key, Event* event) {
  if (key == EventKeyboard::KeyCode::KEY_ESCAPE) {
    onBackKey();
  } else if (key == EventKeyboard::KeyCode::KEY_MENU) {
    onMenuKey();
  }
}

// No script engine runs in this client, so there is nobody to hand the key to.
void BaseLayout::onKeyScriptEvent(EventKeyboard::KeyCode key, Event* event) {}
