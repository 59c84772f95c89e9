// ILock over one plain (non-recursive) mutex. Any thread may take it; a
// mutex failure is fatal because the guarded state can no longer be trusted.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cassert>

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

// Where a function runs under a lock its caller took (a comment says
// "under X"): a debug build stops at the first call without it; a release
// build compiles it away.
#ifdef NDEBUG
#define ORV_ASSERT_HELD(lock) ((void)0)
#else
#define ORV_ASSERT_HELD(lock) assert((lock).isHeldByCurrentThread())
#endif
