// The rendezvous stand-in as a program, for trying the peer client by hand:
//   rendezvous_peer [--bind ADDR] [--port 9000] [--cone observe|1|0] [--no-lan-detect]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "rendezvous/RendezvousServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  RendezvousServer::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--bind" && hasValue) {
      options.bindAddress = argv[++i];
    } else if (arg == "--port" && hasValue) {
      options.port = static_cast<uint16_t>(atoi(argv[++i]));
    } else if (arg == "--cone" && hasValue) {
      std::string v = argv[++i];
      options.cone = v == "1"   ? RendezvousServer::ConeMode::kCone
                     : v == "0" ? RendezvousServer::ConeMode::kSymmetric
                                : RendezvousServer::ConeMode::kObserve;
    } else if (arg == "--no-lan-detect") {
      options.lanDetect = false;
    } else {
      fprintf(stderr, "usage: %s [--bind ADDR] [--port N] [--cone observe|1|0] [--no-lan-detect]\n",
              argv[0]);
      return 2;
    }
  }
  RendezvousServer server;
  if (!server.start(options)) {
    fprintf(stderr, "cannot bind UDP %u and %u\n", options.port, options.port + 1);
    return 1;
  }
  printf("rendezvous on UDP %u and %u\n", server.port(), server.port() + 1);
  fflush(stdout);
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.stop();
  return 0;
}
