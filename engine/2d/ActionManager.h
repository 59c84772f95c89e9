// Steps every running action once per frame, per target, and finishes
// (stops and releases) those that are done. UI thread.
#pragma once

#include <sys/types.h>

#include <unordered_map>
#include <vector>

#include "base/Ref.h"

namespace cocos2d {

class Action;
class Node;

class ActionManager : public Ref {
 public:
  ActionManager() = default;
  ~ActionManager() override;

  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsFromTarget(Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, const Node* target) const;
  ssize_t getNumberOfRunningActionsInTarget(const Node* target) const;
  void pauseTarget(Node* target);
  void resumeTarget(Node* target);

  void update(float dt);

 private:
  // The target is held while it has actions, as the engine does: a node
  // removed by its own action's callback stays valid until the step ends.
  struct Entry {
    Node* target = nullptr;        // one reference
    std::vector<Action*> actions;  // one reference each
    bool paused = false;
  };
  void detach(Entry& entry, size_t index);

  std::unordered_map<const Node*, Entry> targets_;
  std::vector<const Node*> order_;  // targets in the order they got actions
};

}  // namespace cocos2d
