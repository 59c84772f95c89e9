// The scripted Internet gateway device of tests/peers/igd on loopback: an
// SSDP responder on a UDP port and the WANIPConnection calls over HTTP, well
// or badly as the mode says; every SOAP body it received is in log(). The
// process is ended when this goes. Test thread only.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

struct ScriptedGateway {
  TempDir dir;
  FILE* pipe = nullptr;
  int udp = 0, http = 0, pid = 0;
  bool start(const std::string& mode) {
    std::string cmd = testsupport::python3() + " " + std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/igd/igd_responder.py --mode " +
                      mode + " --log " + dir.file("soap.log");
    pipe = popen(cmd.c_str(), "r");
    char line[64] = "";
    return pipe && fgets(line, sizeof line, pipe) && sscanf(line, "ready %d %d %d", &udp, &http, &pid) == 3;
  }
  std::string log() { return readFile(dir.file("soap.log")); }
  ~ScriptedGateway() {
    if (!pipe) return;
    if (pid > 0) kill(pid, SIGTERM);
    pclose(pipe);
  }
};

}  // namespace testsupport
