/*
 * Counts references from an initial one and deletes the object when release() reaches zero, so
 * objects must come from new. autorelease() passes on a reference the caller already holds.
 */
#include "base/Ref.h"

#include <cassert>

#include "base/AutoreleasePool.h"
#include "base/Log.h"

namespace cocos2d {

Ref::~Ref() = default;

void Ref::retain() {
  assert(referenceCount_ > 0 && "retain of a destroyed object");
  ++referenceCount_;
}

void Ref::release() {
  assert(referenceCount_ > 0 && "release of a destroyed object");
  if (referenceCount_ == 0) {
    log("Ref::release: object %p released more often than retained", static_cast<void*>(this));
    return;
  }
  if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::getInstance()->addObject(this);
  return this;
}

}  // namespace cocos2d
