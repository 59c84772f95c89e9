/*
 * Creates autoreleased relative parameters, or null when allocation fails. Clones copy both names,
 * so a clone answers to the same relative name as its source.
 */
#include "ui/RelativeLayoutParameter.h"

#include <new>

namespace cocos2d {
namespace ui {

RelativeLayoutParameter* RelativeLayoutParameter::create() {
  auto* p = new (std::nothrow) RelativeLayoutParameter();
  if (p) p->autorelease();
  return p;
}

LayoutParameter* RelativeLayoutParameter::clone() {
  RelativeLayoutParameter* p = create();
  if (!p) return nullptr;
  p->margin_ = margin_;
  p->align_ = align_;
  p->relativeTo_ = relativeTo_;
  p->relativeName_ = relativeName_;
  return p;
}

}  // namespace ui
}  // namespace cocos2d
