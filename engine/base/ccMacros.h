// The engine's helper macros the program writes: selectors, bound callbacks,
// the two-phase create function, safe retain/release.
#pragma once

#include <climits>
#include <functional>

// A repeat of n means n + 1 runs; one below UINT_MAX, that sum still fits instead of wrapping to
// 0.
#define CC_REPEAT_FOREVER (UINT_MAX - 1)

// Takes a qualified name such as Class::method. The cast picks the matching overload and fails to
// compile on a wrong signature.
#define CC_SCHEDULE_SELECTOR(_SELECTOR) static_cast<cocos2d::SEL_SCHEDULE>(&_SELECTOR)
#define schedule_selector(_SELECTOR) CC_SCHEDULE_SELECTOR(_SELECTOR)
#define CC_CALLFUNC_SELECTOR(_SELECTOR) static_cast<cocos2d::SEL_CallFunc>(&_SELECTOR)
#define CC_CALLFUNCN_SELECTOR(_SELECTOR) static_cast<cocos2d::SEL_CallFuncN>(&_SELECTOR)
#define CC_MENU_SELECTOR(_SELECTOR) static_cast<cocos2d::SEL_MenuHandler>(&_SELECTOR)

// The digit is the number of arguments taken from the caller; extra ones are bound after them, so
// CC_CALLBACK_1(A::f, this, 7) called with x runs f(x, 7). The target pointer is stored without a
// retain and must outlive the callback.
#define CC_CALLBACK_0(__selector__, __target__, ...) std::bind(&__selector__, __target__, ##__VA_ARGS__)
#define CC_CALLBACK_1(__selector__, __target__, ...) \
  std::bind(&__selector__, __target__, std::placeholders::_1, ##__VA_ARGS__)
#define CC_CALLBACK_2(__selector__, __target__, ...) \
  std::bind(&__selector__, __target__, std::placeholders::_1, std::placeholders::_2, ##__VA_ARGS__)
#define CC_CALLBACK_3(__selector__, __target__, ...)                                     \
  std::bind(&__selector__, __target__, std::placeholders::_1, std::placeholders::_2, \
            std::placeholders::_3, ##__VA_ARGS__)

// Allocates, runs init, autoreleases; null (object destroyed) when init fails.
#define CREATE_FUNC(__TYPE__)              \
  static __TYPE__* create() {              \
    __TYPE__* pRet = new (std::nothrow) __TYPE__(); \
    if (pRet && pRet->init()) {            \
      pRet->autorelease();                 \
      return pRet;                         \
    }                                      \
    delete pRet;                           \
    return nullptr;                        \
  }

// Names its argument twice, so pass a plain variable without side effects. The do/while makes the
// macro one statement, which keeps it usable in an unbraced if/else.
#define CC_SAFE_DELETE(p) \
  do {                    \
    delete (p);           \
    (p) = nullptr;        \
  } while (0)
// Leaves the pointer as it was; use the _NULL form when the variable lives on.
#define CC_SAFE_RELEASE(p) \
  do {                     \
    if (p) (p)->release(); \
  } while (0)
#define CC_SAFE_RELEASE_NULL(p) \
  do {                          \
    if (p) {                    \
      (p)->release();           \
      (p) = nullptr;            \
    }                           \
  } while (0)
#define CC_SAFE_RETAIN(p) \
  do {                    \
    if (p) (p)->retain(); \
  } while (0)

// The factor is pi / 180, so 180 gives about 3.14159.
#define CC_DEGREES_TO_RADIANS(__ANGLE__) ((__ANGLE__) * 0.01745329252f)
#define CC_RADIANS_TO_DEGREES(__ANGLE__) ((__ANGLE__) * 57.29577951f)

#define CCLOG(...) cocos2d::log(__VA_ARGS__)
#define CCLOGERROR(...) cocos2d::log(__VA_ARGS__)
// Evaluates cond, then carries on whatever its result; msg is dropped unevaluated.
#define CCASSERT(cond, msg) ((void)(cond))

#define USING_NS_CC using namespace cocos2d
#define NS_CC_BEGIN namespace cocos2d {
#define NS_CC_END }
