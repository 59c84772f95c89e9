// ILock over one plain (non-recursive) mutex. Any thread may take it; a
// mutex failure is fatal because the guarded state can no longer be trusted.
#pragma once

#include <pthread.h>

#include <atomic>

#include "core/base/ILock.h"

class LinuxLock : public ILock {
 public:
  LinuxLock();
  ~LinuxLock() override;
  LinuxLock(const LinuxLock&) = delete;
  LinuxLock& operator=(const LinuxLock&) = delete;

  void lock() override;
  void unlock() override;
  // For debug assertions where a caller must already hold the lock.
  bool isHeldByCurrentThread() const;

 private:
  pthread_mutex_t mutex_;
  std::atomic<pthread_t> owner_{};
  std::atomic<bool> held_{false};
};
