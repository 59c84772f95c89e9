// Holds an ILock for the lifetime of a stack frame.
#pragma once

#include "core/base/ILock.h"

class ScopedLock {
 public:
  explicit ScopedLock(ILock* lock) : lock_(lock) {
    if (lock_) lock_->lock();
  }
  explicit ScopedLock(ILock& lock) : ScopedLock(&lock) {}
  ~ScopedLock() {
    if (lock_) lock_->unlock();
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  ILock* lock_;
};
