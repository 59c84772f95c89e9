// A peer of the tests written in Python (an RTSP camera, a cloud store) in a
// child process: it prints "ready <port>" once it listens, and it is killed
// and reaped when the object goes. Owned by one test thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class PortReportingProcess {
 public:
  PortReportingProcess() = default;
  PortReportingProcess(const PortReportingProcess&) = delete;
  PortReportingProcess& operator=(const PortReportingProcess&) = delete;
  ~PortReportingProcess() { stop(); }

  // Runs python3 with the script and arguments and waits for its port;
  // false when it ended or said something else first.
  bool start(const std::string& script, const std::vector<std::string>& args);
  // Ends the peer at once (a device switched off mid-stream).
  void stop();
  // Stops the peer where it stands (SIGSTOP: a device that hangs, its
  // connections kept open and silent) or lets it go on (SIGCONT).
  void freeze(bool frozen);
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
