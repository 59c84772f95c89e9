#include "support/RtspCameraProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/TempDir.h"

namespace testsupport {

bool RtspCameraProcess::start(const std::string& user, const std::string& password, const std::string& audio) {
  stop();
  const std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rtsp/rtsp_camera.py";
  const std::string python = python3();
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
    execl(python.c_str(), python.c_str(), script.c_str(), "0", user.c_str(), password.c_str(), audio.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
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

void RtspCameraProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
