#include "core/base/LinuxLock.h"

#include <cstdio>
#include <cstdlib>

namespace {

void fatal(const char* what, int rc) {
  fprintf(stderr, "LinuxLock: %s failed: %d\n", what, rc);
  abort();
}

}  // namespace

LinuxLock::LinuxLock() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Error checking: a relock by the same thread is reported, not a deadlock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  int rc = pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) fatal("init", rc);
}

LinuxLock::~LinuxLock() { pthread_mutex_destroy(&mutex_); }

void LinuxLock::lock() {
  int rc = pthread_mutex_lock(&mutex_);
  if (rc != 0) fatal("lock", rc);
  owner_ = pthread_self();
  held_ = true;
}

void LinuxLock::unlock() {
  held_ = false;
  int rc = pthread_mutex_unlock(&mutex_);
  if (rc != 0) fatal("unlock", rc);
}

// Only meaningful for the calling thread, which alone can make it true.
bool LinuxLock::isHeldByCurrentThread() const {
  return held_.load(std::memory_order_relaxed) &&
         pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self());
}
