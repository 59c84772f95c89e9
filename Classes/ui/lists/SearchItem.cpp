#include "ui/lists/SearchItem.h"

using namespace cocos2d;

SearchItem* SearchItem::create(const Size& size, const std::string& str) {
  auto* item = new (std::nothrow) SearchItem();
  if (!item || !item->initWithSize(size)) {
    delete item;
    return nullptr;
  }
  item->autorelease();
  item->text->setString(str);
  return item;
}

bool SearchItem::initWithSize(const Size& size) {
  if (!PopListItem::initWithSize(size)) return false;
  // Unlike a pick-list row, a search row reports its own clicks: the
  // search list is a plain scroll view, not a list that reports rows.
  background->addClickEventListener([this](Ref*) {
    retain();
    if (clickCallback) clickCallback(this);
    release();
  });
  return true;
}
