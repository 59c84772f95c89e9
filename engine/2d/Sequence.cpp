/*
 * Plays a list of actions back to back inside one interval whose duration is the sum of theirs.
 * The factories all end in createFromList; startWithTarget only rewinds the position, and update
 * starts, advances and stops the children as their time comes. A current_ equal to the list size
 * means nothing is left to run, whether the sequence finished or was stopped.
 */
#include "2d/Sequence.h"

#include <new>

namespace cocos2d {

Sequence* Sequence::createFromList(const std::vector<FiniteTimeAction*>& list) {
  auto* s = new (std::nothrow) Sequence();
  if (!s) return nullptr;
  float total = 0;
  for (FiniteTimeAction* a : list) {
    if (!a) break;  // the terminating nullptr
    s->actions_.pushBack(a);
    total += a->getDuration();
  }
  s->initWithDuration(total);
  s->autorelease();
  return s;
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions) {
  std::vector<FiniteTimeAction*> list(actions.begin(), actions.end());
  return createFromList(list);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
  return createFromList({one, two});
}

Sequence::~Sequence() = default;

Sequence* Sequence::clone() const {
  std::vector<FiniteTimeAction*> list;
  for (FiniteTimeAction* a : actions_) list.push_back(a->clone());
  return createFromList(list);
}

Sequence* Sequence::reverse() const {
  std::vector<FiniteTimeAction*> list;
  for (auto it = actions_.raw().rbegin(); it != actions_.raw().rend(); ++it) {
    FiniteTimeAction* r = (*it)->reverse();
    // One action that cannot be reversed makes the whole result null.
    if (!r) return nullptr;
    list.push_back(r);
  }
  return createFromList(list);
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  current_ = 0;
  currentStarted_ = false;
  currentStart_ = 0;
}

void Sequence::stop() {
  // Earlier actions were already stopped by update and later ones have not started, so at most one
  // needs stopping.
  if (current_ < actions_.size() && currentStarted_) actions_.at(current_)->stop();
  current_ = actions_.size();
  ActionInterval::stop();
}

bool Sequence::isDone() const { return ActionInterval::isDone() && current_ >= actions_.size(); }

// Every action before the one due now is finished (update(1) and stop) in
// order, so a callback in the middle is never skipped by a long frame.
void Sequence::update(float t) {
  // Durations 1 and 2 with t 0.5 give now 1.5: the first action is finished and the second gets
  // (1.5 - 1) / 2 = 0.25.
  float now = t * duration_;
  while (current_ < actions_.size()) {
    // A stop() from inside a callback ends the sequence.
    Node* target = target_;
    if (!target) return;
    FiniteTimeAction* a = actions_.at(current_);
    if (!currentStarted_) {
      a->startWithTarget(target);
      currentStarted_ = true;
    }
    float end = currentStart_ + a->getDuration();
    // At t 1 the remaining actions finish even if rounding in the summed durations leaves now just
    // below end.
    if (now < end && t < 1.0f) {
      float d = a->getDuration();
      a->update(d > 0 ? (now - currentStart_) / d : 1.0f);
      return;
    }
    a->update(1.0f);
    if (current_ >= actions_.size()) return;  // stopped inside the callback
    a->stop();
    currentStart_ = end;
    currentStarted_ = false;
    ++current_;
  }
}

}  // namespace cocos2d
