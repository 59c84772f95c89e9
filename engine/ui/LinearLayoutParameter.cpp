/*
 * Creates autoreleased linear parameters, or null when allocation fails, and clones margin and
 * gravity; type_ needs no copying because the constructor sets it.
 */
#include "ui/LinearLayoutParameter.h"

#include <new>

namespace cocos2d {
namespace ui {

LinearLayoutParameter* LinearLayoutParameter::create() {
  auto* p = new (std::nothrow) LinearLayoutParameter();
  if (p) p->autorelease();
  return p;
}

LayoutParameter* LinearLayoutParameter::clone() {
  LinearLayoutParameter* p = create();
  if (!p) return nullptr;
  p->margin_ = margin_;
  p->gravity_ = gravity_;
  return p;
}

}  // namespace ui
}  // namespace cocos2d
