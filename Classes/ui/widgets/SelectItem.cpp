/*
 * Builds a selectable item from an invisible button, two icons stacked at one spot and, in the
 * left-aligned form, a caption. The button catches the touch and onClick reports it to the
 * callback, but a click does not change the selection. The owner does that through setSelected,
 * which updates the icons. isTouchOutsideNode stands apart from the class and tests a touch
 * against the bounds of any node.
 */
#include "ui/widgets/SelectItem.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {

constexpr float kLineHeight = 60;  // the left form lays out on y = 30 whatever its final height
constexpr float kTouchSlackY = 5;

// Either hands the new item to the autorelease pool or deletes it. After a null result the
// caller's own pointer is no longer valid, so both creators return at once.
template <class T>
T* finishCreate(T* item, bool ok) {
  if (item && ok) {
    item->autorelease();
    return item;
  }
  delete item;
  return nullptr;
}

}  // namespace

SelectItem* SelectItem::create(const Size& size, const std::string& captionText, bool flushLeft,
                               const std::string& normalIconFile, const std::string& selectedIconFile) {
  auto* item = new (std::nothrow) SelectItem();
  if (!finishCreate(item, item && item->init())) return nullptr;
  item->setupLeft(size, captionText, flushLeft, normalIconFile, selectedIconFile);
  return item;
}

SelectItem* SelectItem::createCentered(const Size& size, const std::string& normalIconFile,
                                       const std::string& selectedIconFile) {
  auto* item = new (std::nothrow) SelectItem();
  if (!finishCreate(item, item && item->init())) return nullptr;
  item->setupCentered(size, normalIconFile, selectedIconFile);
  return item;
}

// Clears the state before a setup method fills it; the methods below test these pointers because
// they are null until then.
bool SelectItem::init() {
  if (!ui::Layout::init()) return false;
  button = nullptr;
  normalIcon = nullptr;
  selectedIcon = nullptr;
  caption = nullptr;
  selected = false;
  swapIcons = false;
  return true;
}

void SelectItem::setupLeft(const Size& size, const std::string& captionText, bool flushLeft,
                           const std::string& normalIconFile, const std::string& selectedIconFile) {
  Size line(designSize.width * 0.8f, kLineHeight);
  setContentSize(line);
  float y = line.height * 0.5f;
  float x = flushLeft ? 0 : static_cast<float>(marginX);

  button = ui::Button::create();
  button->setAnchorPoint(Vec2(0, 0.5f));
  button->setScale9Enabled(true);
  button->setTouchEnabled(true);
  button->setContentSize(line);
  button->setPosition(Vec2(x, y));
  // Keeps the button from scaling when pressed.
  button->setZoomScale(0);
  button->addClickEventListener([this](Ref* sender) { onClick(sender); });
  addChild(button);

  normalIcon = ui::ImageView::create(normalIconFile);
  normalIcon->setAnchorPoint(Vec2(0, 0.5f));
  normalIcon->setPosition(Vec2(x, y));
  addChild(normalIcon);
  selectedIcon = ui::ImageView::create(selectedIconFile);
  selectedIcon->setAnchorPoint(Vec2(0, 0.5f));
  // Added after the normal icon and at the same position, so it is drawn over it when shown.
  selectedIcon->setPosition(normalIcon->getPosition());
  selectedIcon->setVisible(false);
  addChild(selectedIcon);

  caption = ui::Text::create(captionText, uiFontName, uiSmallFontSize);
  caption->setTextColor(whiteColor4);
  caption->setAnchorPoint(Vec2(0, 0.5f));
  // The gap is a tenth of the icon's width: with x = 0 and an icon 40 wide the caption starts at
  // 44.
  caption->setPosition(Vec2(x + normalIcon->getContentSize().width * 1.1f, y));
  addChild(caption);

  // The children were placed on the 60 unit line and keep those positions when the real size is
  // applied. The button is anchored at its middle, so its height changes evenly around y = 30.
  setContentSize(size);
  button->setContentSize(size);
}

void SelectItem::setupCentered(const Size& size, const std::string& normalIconFile,
                               const std::string& selectedIconFile) {
  setContentSize(size);
  Vec2 centre(size.width * 0.5f, size.height * 0.5f);
  button = ui::Button::create();
  button->setAnchorPoint(Vec2(0.5f, 0.5f));
  button->setScale9Enabled(true);
  button->setTouchEnabled(true);
  button->setContentSize(size);
  button->setPosition(centre);
  button->setZoomScale(0);
  button->addClickEventListener([this](Ref* sender) { onClick(sender); });
  addChild(button);

  normalIcon = ui::ImageView::create(normalIconFile);
  normalIcon->setAnchorPoint(Vec2(0.5f, 0.5f));
  normalIcon->setPosition(centre);
  addChild(normalIcon);
  selectedIcon = ui::ImageView::create(selectedIconFile);
  selectedIcon->setAnchorPoint(Vec2(0.5f, 0.5f));
  selectedIcon->setPosition(centre);
  selectedIcon->setVisible(false);
  addChild(selectedIcon);
}

void SelectItem::onClick(Ref*) {
  // The callback may remove the item (a dialog closing itself).
  retain();
  if (clickCallback) clickCallback(this);
  release();
}

void SelectItem::setSelected(bool flag) {
  // Icons are refreshed on a real change of state, so repeating the current value does nothing.
  if (flag == selected) return;
  selected = flag;
  refreshIcons();
}

// By default the selected icon is laid over the normal one, which stays visible. With swapIcons
// the normal icon is hidden while the item is selected, which suits images that would show through
// each other.
void SelectItem::refreshIcons() {
  if (selectedIcon) selectedIcon->setVisible(selected);
  if (swapIcons && normalIcon) normalIcon->setVisible(!selected);
}

void SelectItem::setIconGray() {
  if (normalIcon) normalIcon->setColor(Color3B::GRAY);
}

// White is the neutral tint, so this undoes setIconGray and shows the image in its own colours.
void SelectItem::setIconWhite() {
  if (normalIcon) normalIcon->setColor(Color3B::WHITE);
}

void SelectItem::resetTouch() {
  if (!button) return;
  // Turning touch off removes the button's touch listener, and turning it on registers a new one.
  // Setting true alone would change nothing on a button that is already enabled.
  button->setTouchEnabled(false);
  button->setTouchEnabled(true);
}

// Reports true for a missing node or touch, so callers need no null check of their own. The touch
// is converted to the node's own space, where the node spans from 0 to its content size.
bool isTouchOutsideNode(Node* node, Touch* touch) {
  if (!node || !touch) return true;
  Vec2 p = node->convertTouchToNodeSpace(touch);
  const Size& size = node->getContentSize();
  // For a node 100 wide and 50 high, y from -5 to 55 and x from 0 to 100 count as inside, limits
  // included; the slack is vertical.
  return p.y < -kTouchSlackY || p.y > size.height + kTouchSlackY || p.x < 0 || p.x > size.width;
}
