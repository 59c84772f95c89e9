/*
 * Keeps one entry per target node in a map, plus a vector that fixes the order in which targets
 * are stepped. Adding an action takes a reference on it, and on the node when its entry is made;
 * removal gives them back. A step may call back in to add or remove actions, so update() walks
 * copies and checks the live entry before each step.
 */
#include "2d/ActionManager.h"

#include <algorithm>

#include "2d/Action.h"
#include "2d/Node.h"

namespace cocos2d {

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  auto it = targets_.find(target);
  if (it == targets_.end()) {
    it = targets_.emplace(target, Entry{}).first;
    // The paused argument counts only for a new entry; a target already known keeps its own state.
    it->second.paused = paused;
    it->second.target = target;
    target->retain();
    order_.push_back(target);
  }
  // Adding an action its target already has does nothing, and does not restart it.
  if (std::find(it->second.actions.begin(), it->second.actions.end(), action) !=
      it->second.actions.end()) {
    return;
  }
  action->retain();
  it->second.actions.push_back(action);
  action->startWithTarget(target);
}

// Leaves an emptied entry in place; the sweep at the end of update() drops it.
void ActionManager::detach(Entry& entry, size_t index) {
  Action* action = entry.actions[index];
  entry.actions.erase(entry.actions.begin() + static_cast<ptrdiff_t>(index));
  action->release();
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  // Looked up by the original target, which stop() leaves set, so update() can remove an action it
  // has just stopped.
  Node* target = action->getOriginalTarget();
  auto it = targets_.find(target);
  if (it == targets_.end()) return;
  auto& list = it->second.actions;
  auto pos = std::find(list.begin(), list.end(), action);
  if (pos == list.end()) return;
  detach(it->second, static_cast<size_t>(pos - list.begin()));
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  auto it = targets_.find(target);
  if (it == targets_.end()) return;
  auto& list = it->second.actions;
  // Only the first action with the tag is removed.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->getTag() == tag) {
      detach(it->second, i);
      return;
    }
  }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  auto it = targets_.find(target);
  if (it == targets_.end()) return;
  // The entry goes too: a node created later at the same address must not
  // inherit its paused state.
  std::vector<Action*> list;
  list.swap(it->second.actions);
  Node* held = it->second.target;
  targets_.erase(it);
  std::erase(order_, target);
  for (Action* a : list) a->release();
  held->release();
}

void ActionManager::removeAllActions() {
  std::vector<Action*> all;
  std::vector<Node*> held;
  // Both containers are emptied before the first release, as a release may run a destructor that
  // calls back in.
  for (auto& [target, entry] : targets_) {
    all.insert(all.end(), entry.actions.begin(), entry.actions.end());
    entry.actions.clear();
    held.push_back(entry.target);
  }
  targets_.clear();
  order_.clear();
  for (Action* a : all) a->release();
  for (Node* n : held) n->release();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  auto it = targets_.find(target);
  if (it == targets_.end()) return nullptr;
  for (Action* a : it->second.actions) {
    if (a->getTag() == tag) return a;
  }
  return nullptr;
}

ssize_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  auto it = targets_.find(target);
  return it == targets_.end() ? 0 : static_cast<ssize_t>(it->second.actions.size());
}

void ActionManager::pauseTarget(Node* target) {
  auto it = targets_.find(target);
  if (it != targets_.end()) it->second.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  auto it = targets_.find(target);
  if (it != targets_.end()) it->second.paused = false;
}

void ActionManager::update(float dt) {
  std::vector<const Node*> targets = order_;
  // These pointers serve only as map keys, so a target removed earlier in the frame is just not
  // found.
  for (const Node* target : targets) {
    auto it = targets_.find(target);
    if (it == targets_.end() || it->second.paused) continue;
    Node* held = it->second.target;
    // Keeps the node valid if a step removes its entry and with it the manager's reference.
    held->retain();
    // Actions started during this frame wait for the next one.
    std::vector<Action*> list = it->second.actions;
    for (Action* a : list) a->retain();
    for (Action* a : list) {
      // An earlier step may have dropped the whole entry (break) or just this action (continue).
      // Pausing is not checked again here, so it takes effect next frame.
      auto again = targets_.find(target);
      if (again == targets_.end()) break;
      auto& live = again->second.actions;
      if (std::find(live.begin(), live.end(), a) == live.end()) continue;
      a->step(dt);
      if (!a->isDone()) continue;
      a->stop();
      removeAction(a);
    }
    for (Action* a : list) a->release();
    held->release();
  }
  // Forget targets without actions.
  std::vector<Node*> done;
  // Nodes are released only after the sweep, since destroying one could change these containers
  // midway.
  std::erase_if(order_, [this, &done](const Node* t) {
    auto it = targets_.find(t);
    if (it == targets_.end()) return true;
    if (!it->second.actions.empty()) return false;
    done.push_back(it->second.target);
    targets_.erase(it);
    return true;
  });
  for (Node* n : done) n->release();
}

}  // namespace cocos2d
