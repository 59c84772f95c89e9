// Base of the dispatcher's listeners: bound either to a node (scene-graph
// priority, active while the node is running) or to a fixed priority.
// UI thread.
#pragma once

#include "base/Ref.h"

namespace cocos2d {

class Node;
class Event;

class EventListener : public Ref {
 public:
  enum class Type { UNKNOWN, TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, KEYBOARD, MOUSE, ACCELERATION, FOCUS, CUSTOM };

  Type getType() const { return type_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  virtual bool checkAvailable() { return true; }
  virtual EventListener* clone() = 0;

  // Dispatcher bookkeeping.
  Node* getAssociatedNode() const { return node_; }
  void setAssociatedNode(Node* node) { node_ = node; }
  int getFixedPriority() const { return fixedPriority_; }
  void setFixedPriority(int priority) { fixedPriority_ = priority; }
  bool isRegistered() const { return registered_; }
  void setRegistered(bool registered) { registered_ = registered; }
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }

 protected:
  explicit EventListener(Type type) : type_(type) {}

 private:
  Type type_;
  bool enabled_ = true;
  bool registered_ = false;
  bool paused_ = true;
  Node* node_ = nullptr;
  int fixedPriority_ = 0;
};

}  // namespace cocos2d
