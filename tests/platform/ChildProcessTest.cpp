// A test that is killed (a time-out, a crash) never runs its destructors: the
// programs it started must end with it, or they keep their ports, namespaces
// and files and disturb the tests that come after.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Running, not merely waiting to be reaped: whoever inherits an orphan (init
// or a container's first process) may reap it late or never.
bool alive(pid_t pid) {
  std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(ChildProcessTest, AChildEndsWithAKilledParent) {
  testsupport::TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // The dying parent: starts a long sleeper, tells its pid and is killed
    // without unwinding.
    close(pipeFds[0]);
    testsupport::ChildProcess sleeper;
    pid_t pid = sleeper.spawn({"sleep", "300"}, testsupport::environmentWithout({}), dir.file("sleep.log"))
                    ? sleeper.pid()
                    : -1;
    if (write(pipeFds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
    pause();
    _exit(0);
  }
  close(pipeFds[1]);
  pid_t sleeper = -1;
  ASSERT_EQ(read(pipeFds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
  close(pipeFds[0]);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(alive(sleeper));
  ::kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  // The sleeper was the dead parent's child: init reaps it once it ends.
  EXPECT_TRUE(testsupport::eventually([&] { return !alive(sleeper); }, 30000ms, 20ms));
}

TEST(ChildProcessTest, OutputGoesToTheLogAndAnUnknownProgramFails) {
  testsupport::TempDir dir;
  testsupport::ChildProcess echo;
  ASSERT_TRUE(echo.spawn({"sh", "-c", "echo out; echo err >&2"}, testsupport::environmentWithout({}),
                         dir.file("echo.log")));
  int status = echo.stop(0, 30000ms);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testsupport::readFile(dir.file("echo.log")), "out\nerr\n");

  testsupport::ChildProcess missing;
  EXPECT_FALSE(missing.spawn({"no-such-program-here"}, {}, dir.file("missing.log")));
}

}  // namespace
