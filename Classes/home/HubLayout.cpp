#include "home/HubLayout.h"

HubLayout* HubLayout::create(const cocos2d::Size& size) {
  auto* layout = new (std::nothrow) HubLayout();
  if (layout && layout->initWithSize(size)) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

bool HubLayout::initWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0) return false;
  if (!cocos2d::ui::Layout::init()) return false;
  setName("HubLayout");
  setContentSize(size);
  return true;
}
