#include "2d/RepeatForever.h"

#include <cmath>
#include <new>

namespace cocos2d {

RepeatForever* RepeatForever::create(ActionInterval* action) {
  if (!action) return nullptr;
  auto* a = new (std::nothrow) RepeatForever();
  if (!a) return nullptr;
  a->inner_ = action;
  action->retain();
  a->initWithDuration(action->getDuration());
  a->autorelease();
  return a;
}

RepeatForever::~RepeatForever() {
  if (inner_) inner_->release();
}

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

RepeatForever* RepeatForever::reverse() const {
  ActionInterval* r = inner_->reverse();
  return r ? create(r) : nullptr;
}

void RepeatForever::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void RepeatForever::step(float dt) {
  Node* target = target_;
  inner_->step(dt);
  if (!target_ || !inner_->isDone()) return;
  float over = inner_->getElapsed() - inner_->getDuration();
  if (inner_->getDuration() > 0 && over > inner_->getDuration()) {
    over = std::fmod(over, inner_->getDuration());
  }
  inner_->startWithTarget(target);
  // The first step of a fresh start only arms it; the second carries the
  // time that ran past the end of the previous round.
  inner_->step(0.0f);
  inner_->step(over);
}

}  // namespace cocos2d
