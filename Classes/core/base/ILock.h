// The lock interface every guarded field group is held through.
#pragma once

class ILock {
 public:
  virtual ~ILock() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};
