#include "support/ChildProcess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Eventually.h"

extern char** environ;

namespace testsupport {

using std::chrono_literals::operator""ms;

namespace {

// The program's file as execvp would find it, looked up before the fork: the
// child may only make calls that are safe between fork and exec.
std::string resolveProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

bool ChildProcess::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& logPath, int extraFd, int closeFd) {
  if (argv.empty()) return false;
  std::string program = resolveProgram(argv[0]);
  if (program.empty()) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || devNull < 0) {
    if (log >= 0) close(log);
    if (devNull >= 0) close(devNull);
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // A test process that is killed (a CTest time-out, a crash) never runs
    // this object's destructor: the kernel ends the child with it, so no
    // program of a test outlives the test and keeps its ports or namespace.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // The pipe's other end may itself be fd 3: close it before 3 is filled.
    if (closeFd >= 0) close(closeFd);
    if (extraFd >= 0 && extraFd != 3 && dup2(extraFd, 3) < 0) _exit(127);
    if (extraFd == 3) fcntl(3, F_SETFD, 0);
    if (dup2(devNull, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  close(log);
  close(devNull);
  pid_ = pid > 0 ? pid : -1;
  return pid_ > 0;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    status_ = status;
    return false;
  }
  return true;
}

int ChildProcess::stop(int sig, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return status_;
  ::kill(pid_, sig);
  if (eventually([this] { return !running(); }, limit, 50ms)) return status_;
  kill(SIGKILL);
  return -1;
}

void ChildProcess::kill(int sig) {
  if (pid_ <= 0) return;
  ::kill(pid_, sig);
  waitpid(pid_, &status_, 0);
  pid_ = -1;
}

std::vector<std::string> environmentWithout(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& n : names) drop |= name == n || (n.back() == '*' && name.rfind(n.substr(0, n.size() - 1), 0) == 0);
    if (!drop) out.push_back(entry);
  }
  return out;
}

}  // namespace testsupport
