// Delivers touch and key events to listeners: fixed priorities below zero
// first, then listeners bound to nodes from the top-most drawn node down,
// then fixed priorities above zero. UI thread.
#pragma once

#include <vector>

#include "base/EventListener.h"
#include "base/Ref.h"

namespace cocos2d {

class Event;
class EventTouch;
class EventKeyboard;
class Node;

class EventDispatcher : public Ref {
 public:
  EventDispatcher() = default;
  ~EventDispatcher() override;

  // The listener is active while the node is running.
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
  // priority 0 is reserved for scene-graph listeners.
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  void removeEventListener(EventListener* listener);
  void removeEventListenersForTarget(Node* target, bool recursive = false);
  void removeEventListenersForType(EventListener::Type type);
  void removeAllEventListeners();
  void pauseEventListenersForTarget(Node* target, bool recursive = false);
  void resumeEventListenersForTarget(Node* target, bool recursive = false);
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  bool hasEventListenerForTarget(Node* target) const;

  void dispatchEvent(Event* event);

 private:
  void add(EventListener* listener);
  // Listeners of one type in delivery order, each retained by the caller.
  std::vector<EventListener*> ordered(EventListener::Type type) const;
  void dispatchTouch(EventTouch* event);
  void dispatchKeyboard(EventKeyboard* event);

  std::vector<EventListener*> listeners_;  // one reference each
  bool enabled_ = true;
};

}  // namespace cocos2d
