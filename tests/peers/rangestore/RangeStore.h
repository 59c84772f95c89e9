// Runs range_store.py (the cloud-store stand-in) as a child process on an
// ephemeral loopback port and flips its fault switches. Owned by one test
// thread; the child is killed and reaped by the destructor.
#pragma once

#include <string>
#include <sys/types.h>

class RangeStore {
 public:
  // tlsFolder: where its test authority and certificate go; "" for HTTP.
  // port 0: an ephemeral one.
  RangeStore(const std::string& folder, const std::string& tlsFolder, int port = 0);
  ~RangeStore();
  RangeStore(const RangeStore&) = delete;
  RangeStore& operator=(const RangeStore&) = delete;

  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // scheme://127.0.0.1:port
  std::string host() const;
  std::string url(const std::string& name) const { return host() + "/" + name; }
  // The authority that signed the server certificate ("" without TLS).
  std::string caFile() const;

  // mode: none, short, reset, stall, whole, shifted, folded; count 0 = every
  // reply.
  bool setFault(const std::string& mode, int count = 0);
  // The raw JSON of /__control/stats.
  std::string stats();
  int connections();
  int requests();

 private:
  std::string control(const std::string& path);

  std::string tlsFolder_;
  pid_t pid_ = -1;
  int port_ = 0;
};
