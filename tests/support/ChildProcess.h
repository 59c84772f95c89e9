// One child process of a test (the program, an X server, a tool): its output
// goes to a log file, and it is killed and reaped when the object goes,
// whatever the test did, or by the kernel when the test process itself dies
// (the signal goes when the thread that spawned it ends, so spawn from the
// test's own thread). Owned and used by one test thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { kill(9); }

  // stdout and stderr go to logPath; fd 3 of the child is extraFd when >= 0,
  // and closeFd (the other end of its pipe) is not inherited.
  bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath,
             int extraFd = -1, int closeFd = -1);
  bool running();
  // Sends sig and waits (bounded) for the end; the wait status, or -1 when
  // it had to be killed.
  int stop(int sig, std::chrono::milliseconds limit);
  void kill(int sig);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// This process's environment without the named variables ("NAME_*" drops
// every name with that start).
std::vector<std::string> environmentWithout(const std::vector<std::string>& names);

}  // namespace testsupport
