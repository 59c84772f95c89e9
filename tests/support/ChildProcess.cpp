#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Eventually.h"

extern char** environ;

namespace testsupport {

using namespace std::chrono_literals;

bool ChildProcess::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& logPath, int extraFd, int closeFd) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The pipe's other end may itself be fd 3: close it before 3 is filled.
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&fa, closeFd);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, extraFd, 3);
  int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) pid_ = -1;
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
