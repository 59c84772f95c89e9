// Holds one engine reference to an object for as long as it (or a copy of
// it) lives: what a queued request's callback captures so that the fetcher
// it answers cannot be freed before it runs. UI thread only, like every
// reference count of the engine.
#pragma once

#include "cocos2d.h"

template <typename T>
class RetainedRef {
 public:
  explicit RetainedRef(T* object) : object_(object) {
    if (object_) object_->retain();
  }
  RetainedRef(const RetainedRef& other) : RetainedRef(other.object_) {}
  RetainedRef& operator=(const RetainedRef&) = delete;
  ~RetainedRef() {
    if (object_) object_->release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* object_;
};
