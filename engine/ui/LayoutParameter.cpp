/*
 * Creates autoreleased layout parameters, or null when allocation fails, and clones them by
 * copying the margin into a fresh object.
 */
#include "ui/LayoutParameter.h"

#include <new>

namespace cocos2d {
namespace ui {

const Margin Margin::ZERO{};

LayoutParameter* LayoutParameter::create() {
  auto* p = new (std::nothrow) LayoutParameter();
  if (p) p->autorelease();
  return p;
}

LayoutParameter* LayoutParameter::clone() {
  LayoutParameter* p = create();
  if (p) p->margin_ = margin_;
  return p;
}

}  // namespace ui
}  // namespace cocos2d
