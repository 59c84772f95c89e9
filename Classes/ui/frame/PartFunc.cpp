/*
 * Builds an autoreleased panel, or null when allocation or init fails.
 */
#include "ui/frame/PartFunc.h"

PartFunc* PartFunc::create() {
  auto* part = new (std::nothrow) PartFunc();
  if (part && part->init()) {
    part->autorelease();
    return part;
  }
  delete part;
  return nullptr;
}
