// Runs actions one after the other. UI thread.
#pragma once

#include <cstddef>
#include <vector>

#include "2d/ActionInterval.h"
#include "base/CCVector.h"

namespace cocos2d {

class Sequence : public ActionInterval {
 public:
  // The list ends with nullptr, as in the engine.
  template <typename... Rest>
  static Sequence* create(FiniteTimeAction* first, Rest... rest) {
    // The closing nullptr becomes a null entry, which tells createFromList where to stop; entries
    // after it are dropped.
    std::vector<FiniteTimeAction*> list{first, rest...};
    return createFromList(list);
  }
  static Sequence* create(const Vector<FiniteTimeAction*>& actions);
  static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

  ~Sequence() override;
  Sequence* clone() const override;
  Sequence* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  bool isDone() const override;

 protected:
  Sequence() = default;
  static Sequence* createFromList(const std::vector<FiniteTimeAction*>& list);

  Vector<FiniteTimeAction*> actions_;
  // Index of the action due now; startWithTarget sets it back to 0.
  size_t current_ = 0;
  // True between that action's startWithTarget and its stop, so update starts it once per run.
  bool currentStarted_ = false;
  // Offset of that action from the start of the sequence: the durations already finished, added
  // up.
  float currentStart_ = 0;
};

}  // namespace cocos2d
