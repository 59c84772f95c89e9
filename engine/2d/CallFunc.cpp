#include "2d/CallFunc.h"

#include <new>

namespace cocos2d {

CallFunc* CallFunc::create(const std::function<void()>& func) {
  auto* a = new (std::nothrow) CallFunc();
  if (!a) return nullptr;
  a->func_ = func;
  a->autorelease();
  return a;
}

void CallFunc::update(float t) {
  if (!func_) return;
  // Keep the action alive and the function intact: it may stop every action
  // of its node, this one included.
  retain();
  std::function<void()> keep = func_;
  keep();
  release();
}

}  // namespace cocos2d
