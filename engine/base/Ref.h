// Reference counting for every engine object: retain/release, and
// autorelease into the pool drained once per frame. UI thread only (the
// count is deliberately not atomic, as in the engine it stands in for).
#pragma once

namespace cocos2d {

class Ref {
 public:
  void retain();
  // Destroys the object when the count reaches zero.
  void release();
  // Hands one reference to the current autorelease pool; it is released when
  // the pool is drained at the end of the frame.
  Ref* autorelease();
  unsigned int getReferenceCount() const { return referenceCount_; }

  virtual ~Ref();

 protected:
  Ref() = default;

 private:
  unsigned int referenceCount_ = 1;
};

using SEL_SCHEDULE = void (Ref::*)(float);
using SEL_CallFunc = void (Ref::*)();
using SEL_CallFuncN = void (Ref::*)(class Node*);
using SEL_MenuHandler = void (Ref::*)(Ref*);

}  // namespace cocos2d
