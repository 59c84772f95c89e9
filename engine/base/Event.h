// Base of every event the dispatcher delivers; a listener may stop its
// propagation. UI thread.
#pragma once

#include "base/Ref.h"

namespace cocos2d {

class Node;

class Event : public Ref {
 public:
  enum class Type { TOUCH, KEYBOARD, ACCELERATION, MOUSE, FOCUS, GAME_CONTROLLER, CUSTOM };

  explicit Event(Type type) : type_(type) {}
  Type getType() const { return type_; }
  void stopPropagation() { stopped_ = true; }
  bool isStopped() const { return stopped_; }
  // The node of the listener running now (scene-graph listeners).
  Node* getCurrentTarget() const { return currentTarget_; }
  void setCurrentTarget(Node* target) { currentTarget_ = target; }

 private:
  Type type_;
  bool stopped_ = false;
  Node* currentTarget_ = nullptr;
};

}  // namespace cocos2d
