/*
 * Wraps one wheel and gives it the holder's full size. The wheel is made in init(), so setup() and
 * the callback setter may use it unchecked once create() has succeeded.
 */
#include "ui/dates/EditDateCell.h"

#include "ui/dates/EditCellScrollView.h"

using namespace cocos2d;

EditDateCell* EditDateCell::create() {
  auto* cell = new (std::nothrow) EditDateCell();
  if (!cell || !cell->init()) {
    delete cell;
    return nullptr;
  }
  cell->autorelease();
  return cell;
}

bool EditDateCell::init() {
  if (!Node::init()) return false;
  wheel = EditCellScrollView::create();
  if (!wheel) return false;
  addChild(wheel);
  return true;
}

void EditDateCell::setup(const Size& size) {
  setContentSize(size);
  wheel->setup(size);
  wheel->setPosition(Vec2::ZERO);
}

void EditDateCell::setValueChangedCallback(const std::function<void(Ref*)>& callback) {
  wheel->setValueChangedCallback(callback);
}
