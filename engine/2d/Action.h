// Base of the actions a node runs over time: bound to a target when it
// starts, stepped by the action manager once per frame. UI thread.
#pragma once

#include "base/Ref.h"

namespace cocos2d {

class Node;

class Action : public Ref {
 public:
  static const int INVALID_TAG = -1;

  virtual Action* clone() const = 0;
  virtual Action* reverse() const { return nullptr; }
  virtual bool isDone() const { return true; }
  virtual void startWithTarget(Node* target) { target_ = originalTarget_ = target; }
  virtual void stop() { target_ = nullptr; }
  virtual void step(float dt) {}
  // t runs from 0 to 1 over the action's duration.
  virtual void update(float t) {}

  Node* getTarget() const { return target_; }
  void setTarget(Node* target) { target_ = target; }
  Node* getOriginalTarget() const { return originalTarget_; }
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 protected:
  Action() = default;
  Node* target_ = nullptr;
  Node* originalTarget_ = nullptr;
  int tag_ = INVALID_TAG;
};

}  // namespace cocos2d
