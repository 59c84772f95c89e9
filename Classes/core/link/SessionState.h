// Owns the process-wide SessionSnapshot behind one lock. Any thread: readers
// take a copy, writers edit in place under the lock, so nobody ever sees a
// half-written text.
#pragma once

#include <functional>

#include "core/base/LinuxLock.h"
#include "core/link/SessionSnapshot.h"

class SessionState {
 public:
  static SessionState* getInstance();

  SessionSnapshot get() const;
  // The edit runs under the lock: it must not call out or block.
  void update(const std::function<void(SessionSnapshot&)>& edit);
  // Back to the values of a fresh process (environment applied again).
  void reset();

 private:
  SessionState();
  static SessionSnapshot initialValues();

  mutable LinuxLock lock_;
  SessionSnapshot value_;
};
