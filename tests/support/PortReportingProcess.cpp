/*
 * Runs a script in a child process whose standard output is a pipe, and reads one line from it to
 * learn the port. The process id is kept so that the child can be frozen, resumed, or killed and
 * reaped.
 */
#include "support/PortReportingProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/TempDir.h"

namespace testsupport {

bool PortReportingProcess::start(const std::string& script, const std::vector<std::string>& args) {
  stop();
  port_ = 0;
  const std::string python = python3();
  std::vector<std::string> argv{python, script};
  argv.insert(argv.end(), args.begin(), args.end());
  // The argument array is built before fork, so the child needs no allocation before execv. It
  // points into argv's strings, which must not change from here on.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(python.c_str(), cargv.data());
    _exit(127);
  }
  // While the parent held this write end open, fgets would never see the end of the output of a
  // child that exits silently.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  if (!f) {
    close(out[0]);
    return false;
  }
  char line[128] = {};
  bool ready = fgets(line, sizeof line, f) && sscanf(line, "ready %d", &port_) == 1;
  fclose(f);
  return ready && port_ > 0;
}

void PortReportingProcess::freeze(bool frozen) {
  if (pid_ > 0) kill(pid_, frozen ? SIGSTOP : SIGCONT);
}

void PortReportingProcess::stop() {
  if (pid_ <= 0) return;
  // SIGKILL also ends a child frozen by SIGSTOP, so the waitpid below does not hang on it.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
