/*
 * Keeps one list of registered listeners and delivers touch and key events to them; an event of
 * another type passes through dispatchEvent without effect. Both registration calls end in add(),
 * and each way of removing ends in removeEventListener(), so the reference held and the registered
 * flag change together. A dispatch works on a sorted, retained snapshot from ordered() and asks
 * live() again before it turns to each listener. Callbacks may therefore add, remove or pause
 * listeners while an event is being delivered.
 */
#include "base/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventKeyboard.h"
#include "base/EventListenerKeyboard.h"
#include "base/EventListenerTouchAllAtOnce.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/EventTouch.h"
#include "base/Log.h"

namespace cocos2d {

namespace {

// Draw order of the running scene: children below zero, the node, the rest.
void numberDrawOrder(Node* node, std::unordered_map<const Node*, int>& order, int& next) {
  // The two loops below split the children at the first local z of zero or more, so they rely on
  // sorted children. With children at z -1, 0 and 2, and no grandchildren, the child at -1 gets
  // number 0, the node 1, and the others 2 and 3.
  node->sortAllChildren();
  const auto& kids = node->getAllChildren();
  size_t i = 0;
  for (; i < kids.size() && kids.at(i)->getLocalZOrder() < 0; ++i) {
    numberDrawOrder(kids.at(i), order, next);
  }
  order[node] = next++;
  for (; i < kids.size(); ++i) numberDrawOrder(kids.at(i), order, next);
}

// Climbs the parent chain starting at the node itself, so a node counts as its own descendant. A
// null ancestor matches nothing.
bool isDescendant(const Node* node, const Node* ancestor) {
  for (const Node* n = node; n; n = n->getParent()) {
    if (n == ancestor) return true;
  }
  return false;
}

// Gives back the references ordered() took when the scope ends, on an early return too. Do not
// copy one: each copy would release the same listeners again.
struct Retained {
  std::vector<EventListener*> list;
  ~Retained() {
    for (EventListener* l : list) l->release();
  }
};

}  // namespace

EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

// Takes the one reference that removeEventListener() later releases. The registered flag keeps a
// listener from being in the list twice.
void EventDispatcher::add(EventListener* listener) {
  if (!listener || listener->isRegistered()) {
    log("EventDispatcher: listener missing or already registered");
    return;
  }
  // Asked only here, so the callbacks a listener type requires must be set before it is
  // registered.
  if (!listener->checkAvailable()) {
    log("EventDispatcher: listener has no callback; ignored");
    return;
  }
  listener->retain();
  listener->setRegistered(true);
  listeners_.push_back(listener);
}

// The node is kept as a bare pointer, so its listeners must be removed before it is destroyed. The
// paused flag is taken from the node's state now; later changes have to come through the pause and
// resume calls.
void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (!node) return;
  if (listener) {
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setPaused(!node->isRunning());
  }
  add(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
  if (fixedPriority == 0) {
    log("EventDispatcher: fixed priority 0 is reserved; ignored");
    return;
  }
  if (listener) {
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    // Listeners are constructed paused, and with no node nothing would resume this one later.
    listener->setPaused(false);
  }
  add(listener);
}

// Compares pointers only, so a null or unregistered listener is ignored. Clearing the registered
// flag makes live() reject the listener in a dispatch already under way. The release comes last
// because it may destroy the listener.
void EventDispatcher::removeEventListener(EventListener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  listener->setRegistered(false);
  listener->setAssociatedNode(nullptr);
  listener->release();
}

// Matches are collected first because removeEventListener() erases from listeners_, which would
// invalidate the loop's iterators. Fixed-priority listeners have no node and never match.
void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
  std::vector<EventListener*> gone;
  for (EventListener* l : listeners_) {
    Node* n = l->getAssociatedNode();
    if (n && (n == target || (recursive && isDescendant(n, target)))) gone.push_back(l);
  }
  for (EventListener* l : gone) removeEventListener(l);
}

void EventDispatcher::removeEventListenersForType(EventListener::Type type) {
  std::vector<EventListener*> gone;
  for (EventListener* l : listeners_) {
    if (l->getType() == type) gone.push_back(l);
  }
  for (EventListener* l : gone) removeEventListener(l);
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<EventListener*> gone = listeners_;
  for (EventListener* l : gone) removeEventListener(l);
}

// Changes flags only, so it can walk listeners_ directly. A dispatch in progress sees the new
// state at its next live() check.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
  for (EventListener* l : listeners_) {
    Node* n = l->getAssociatedNode();
    if (n && (n == target || (recursive && isDescendant(n, target)))) l->setPaused(true);
  }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
  for (EventListener* l : listeners_) {
    Node* n = l->getAssociatedNode();
    if (n && (n == target || (recursive && isDescendant(n, target)))) l->setPaused(false);
  }
}

bool EventDispatcher::hasEventListenerForTarget(Node* target) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [target](EventListener* l) { return l->getAssociatedNode() == target; });
}

// Numbers the whole running scene afresh on each call, so changes of z order or parent count from
// the next dispatch. Without a running scene the map stays empty and only fixed-priority listeners
// are returned.
std::vector<EventListener*> EventDispatcher::ordered(EventListener::Type type) const {
  std::unordered_map<const Node*, int> drawOrder;
  int next = 0;
  if (Scene* scene = Director::getInstance()->getRunningScene()) numberDrawOrder(scene, drawOrder, next);

  struct Item {
    EventListener* listener;
    int group;  // 0: fixed < 0, 1: scene graph, 2: fixed > 0
    int key;
    size_t arrival;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < listeners_.size(); ++i) {
    EventListener* l = listeners_[i];
    if (l->getType() != type) continue;
    if (Node* n = l->getAssociatedNode()) {
      auto it = drawOrder.find(n);
      if (it == drawOrder.end()) continue;  // not in the running scene
      // The draw number is negated so that an ascending sort puts the node drawn last first:
      // numbers 0 and 5 become keys 0 and -5, and -5 is served first.
      items.push_back({l, 1, -it->second, i});
    } else {
      int p = l->getFixedPriority();
      items.push_back({l, p < 0 ? 0 : 2, p, i});
    }
  }
  // Fixed priorities sort by their plain value, -10 before -1. Listeners with equal keys, such as
  // two on one node, keep the order in which they were registered.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.key != b.key) return a.key < b.key;
    return a.arrival < b.arrival;
  });
  std::vector<EventListener*> out;
  for (const Item& it : items) {
    it.listener->retain();
    out.push_back(it.listener);
  }
  return out;
}

void EventDispatcher::dispatchEvent(Event* event) {
  if (!enabled_ || !event) return;
  // Holds the event until delivery ends, even if a callback drops the last other reference. The
  // casts below trust the type tag, so an event tagged TOUCH or KEYBOARD must be of the matching
  // class.
  event->retain();
  if (event->getType() == Event::Type::TOUCH) {
    dispatchTouch(static_cast<EventTouch*>(event));
  } else if (event->getType() == Event::Type::KEYBOARD) {
    dispatchKeyboard(static_cast<EventKeyboard*>(event));
  }
  event->release();
}

namespace {

bool live(EventListener* l) { return l->isRegistered() && !l->isPaused() && l->isEnabled(); }

}  // namespace

// Offers each touch to the one-by-one listeners first, then hands the touches that were not
// swallowed to the all-at-once listeners as one group. If touch A is claimed by a swallowing
// listener and B is not, the second group receives only B. Claims are matched by pointer, so a
// touch must keep the same Touch object from began to ended or cancelled.
void EventDispatcher::dispatchTouch(EventTouch* event) {
  using Code = EventTouch::EventCode;
  Retained oneByOne{ordered(EventListener::Type::TOUCH_ONE_BY_ONE)};
  std::vector<Touch*> remaining;
  for (Touch* touch : event->getTouches()) {
    bool swallowed = false;
    for (EventListener* base : oneByOne.list) {
      auto* l = static_cast<EventListenerTouchOneByOne*>(base);
      if (!live(l)) continue;
      event->setCurrentTarget(l->getAssociatedNode());
      auto& claimed = l->claimedTouches();
      bool isClaimed = false;
      if (event->getEventCode() == Code::BEGAN) {
        isClaimed = l->onTouchBegan && l->onTouchBegan(touch, event);
        // The callback may have removed its own listener; then no claim is recorded, since no
        // later phase would reach it.
        if (isClaimed && l->isRegistered()) claimed.push_back(touch);
      } else {
        auto pos = std::find(claimed.begin(), claimed.end(), touch);
        isClaimed = pos != claimed.end();
        if (isClaimed) {
          // The claim ends before the callback runs, so pos is not used after code that could
          // change the list. A moved touch stays claimed.
          if (event->getEventCode() != Code::MOVED) claimed.erase(pos);
          switch (event->getEventCode()) {
            case Code::MOVED:
              if (l->onTouchMoved) l->onTouchMoved(touch, event);
              break;
            case Code::ENDED:
              if (l->onTouchEnded) l->onTouchEnded(touch, event);
              break;
            case Code::CANCELLED:
              if (l->onTouchCancelled) l->onTouchCancelled(touch, event);
              break;
            default:
              break;
          }
        }
      }
      // Applies to later phases too: a claimed touch stays hidden from the listeners below while
      // it moves and when it ends.
      if (isClaimed && l->isSwallowTouches()) {
        swallowed = true;
        break;
      }
      if (event->isStopped()) break;
    }
    if (!swallowed) remaining.push_back(touch);
  }
  if (remaining.empty()) return;
  Retained allAtOnce{ordered(EventListener::Type::TOUCH_ALL_AT_ONCE)};
  for (EventListener* base : allAtOnce.list) {
    auto* l = static_cast<EventListenerTouchAllAtOnce*>(base);
    if (!live(l)) continue;
    event->setCurrentTarget(l->getAssociatedNode());
    EventListenerTouchAllAtOnce::TouchesCallback* cb = nullptr;
    switch (event->getEventCode()) {
      case Code::BEGAN: cb = &l->onTouchesBegan; break;
      case Code::MOVED: cb = &l->onTouchesMoved; break;
      case Code::ENDED: cb = &l->onTouchesEnded; break;
      case Code::CANCELLED: cb = &l->onTouchesCancelled; break;
    }
    if (cb && *cb) {
      // The copy keeps the function alive if the callback replaces or clears its own member while
      // running.
      auto keep = *cb;
      keep(remaining, event);
    }
    if (event->isStopped()) break;
  }
}

void EventDispatcher::dispatchKeyboard(EventKeyboard* event) {
  Retained list{ordered(EventListener::Type::KEYBOARD)};
  for (EventListener* base : list.list) {
    auto* l = static_cast<EventListenerKeyboard*>(base);
    if (!live(l)) continue;
    event->setCurrentTarget(l->getAssociatedNode());
    // Copied for the same reason as in dispatchTouch: the member may be reassigned during the
    // call.
    auto keep = event->isPressed() ? l->onKeyPressed : l->onKeyReleased;
    if (keep) keep(event->getKeyCode(), event);
    if (event->isStopped()) break;
  }
}

}  // namespace cocos2d
