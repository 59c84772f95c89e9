/*
 * Keeps one process-wide set of session values, copied out or edited under a lock. Construction
 * and reset() share initialValues(), which lays the environment over the struct's defaults.
 */
#include "core/link/SessionState.h"

#include <cstdlib>
#include <string>

#include "core/base/ScopedLock.h"

SessionState* SessionState::getInstance() {
  // Never deleted, so threads still running at process exit can keep using it.
  static SessionState* instance = new SessionState();
  return instance;
}

SessionState::SessionState() : value_(initialValues()) {}

SessionSnapshot SessionState::initialValues() {
  SessionSnapshot s;
  if (const char* host = getenv("ORVENDALE_GATEWAY_HOST"); host && *host) s.defaultServerHost = host;
  if (const char* ip = getenv("ORVENDALE_GATEWAY_IP"); ip && *ip) s.defaultServerIp = ip;
  if (const char* port = getenv("ORVENDALE_GATEWAY_PORT"); port && *port) {
    long p = strtol(port, nullptr, 10);
    // Text without a leading number reads as 0, so "abc" and "70000" both keep the default port.
    if (p > 0 && p < 65536) s.defaultServerPort = static_cast<uint16_t>(p);
  }
  s.serverHost = s.defaultServerHost;
  s.serverPort = s.defaultServerPort;
  return s;
}

SessionSnapshot SessionState::get() const {
  ScopedLock guard(lock_);
  return value_;
}

void SessionState::update(const std::function<void(SessionSnapshot&)>& edit) {
  ScopedLock guard(lock_);
  edit(value_);
}

void SessionState::reset() {
  // Built before locking, so readers do not wait for the environment lookups.
  SessionSnapshot fresh = initialValues();
  ScopedLock guard(lock_);
  value_ = std::move(fresh);
}
