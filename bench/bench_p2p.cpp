// P2P throughput between two network namespaces joined by a veth pair, no
// loss: a live stream of 20 KB messages from a camera end to a viewer end,
// reported as bytes per second. Needs root (ip netns); skipped otherwise.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PStreamMessage.h"

namespace {

const char* kServer = "10.77.0.254";  // never contacted: its packets are injected

// The client adds to the byte total while the benchmark loop reads it from its own thread, so the
// total is atomic.
class CountingSink : public P2PClientSink {
 public:
  explicit CountingSink(int mode) : mode_(mode) {}
  int accountMode() override { return mode_; }
  void dispatchP2PMedia(const std::string& m) override { bytes += m.size(); }
  std::atomic<size_t> bytes{0};

 private:
  int mode_;
};

// The process id keeps two runs at once apart. Within one run the names repeat whenever the
// library calls the benchmark again, so each way out has to delete both namespaces.
std::string ns(const char* host) { return "orvbench" + std::to_string(getpid()) + host; }

// The parentheses put a whole "x && y" line under the one redirection. True means the shell exited
// with 0.
bool sh(const std::string& cmd) { return system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0; }

// Changing the network namespace affects just the calling thread, so a short-lived one enters it
// and the caller stays where it was. Sockets opened and threads started by fn belong to that
// namespace for good. Returns false without running fn if the namespace can't be opened or
// entered.
template <typename F>
bool inNs(const std::string& name, F fn) {
  int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = false;
  std::thread t([&] {
    ok = setns(fd, CLONE_NEWNET) == 0;
    if (ok) fn();
  });
  t.join();
  close(fd);
  return ok;
}

P2PPacket fromServer(uint8_t type, int32_t target, const std::string& payload) {
  return P2PPacket(type, 0, target, payload);
}

void BM_P2PThroughput(benchmark::State& state) {
  std::string a = ns("a"), b = ns("b");
  // The chain stops at the first failing command, so the clean-up may find one namespace or none;
  // the ";" lets the second deletion run even if the first fails.
  if (!sh("ip netns add " + a) || !sh("ip netns add " + b) ||
      !sh("ip -n " + a + " link add eth0 type veth peer name eth0 netns " + b) ||
      !sh("ip -n " + a + " addr add 10.77.0.1/24 dev eth0 && ip -n " + a + " link set eth0 up") ||
      !sh("ip -n " + b + " addr add 10.77.0.2/24 dev eth0 && ip -n " + b + " link set eth0 up")) {
    sh("ip netns del " + a + "; ip netns del " + b);
    state.SkipWithError("cannot make network namespaces (needs root)");
    return;
  }
  CountingSink cameraSink(2), viewerSink(1);
  std::unique_ptr<P2PClient> camera, viewer;
  inNs(a, [&] {
    camera = std::make_unique<P2PClient>(kServer, 9000, 1, 2, &cameraSink, P2PClient::kBasePort, false);
    camera->openSocket();
    camera->registerToServer();  // only an end that asked takes the answer below
    camera->startRecvThread();
  });
  inNs(b, [&] {
    viewer = std::make_unique<P2PClient>(kServer, 9000, 0, 1, &viewerSink, P2PClient::kBasePort, false);
    viewer->openSocket();
    viewer->registerToServer();
    viewer->startRecvThread();
  });
  // What the rendezvous server would say to each end.
  camera->onPacket(fromServer(2, 11, P2PPacket::registerDonePayload("10.77.0.1", 41528, true)).encode(), kServer, 9000);
  // The camera end is number 11 and the viewer 22. Each is told its own address here, and the
  // other's in the address packets that follow.
  viewer->onPacket(fromServer(2, 22, P2PPacket::registerDonePayload("10.77.0.2", 41527, true)).encode(), kServer, 9000);
  camera->onPacket(fromServer(4, 0, P2PPacket::addressPayload("10.77.0.2", 41527, 22)).encode(), kServer, 9000);
  viewer->connectToPeer(11);
  viewer->onPacket(fromServer(7, 0, P2PPacket::addressPayload("10.77.0.1", 41528, 11)).encode(), kServer, 9000);
  viewer->sendRequest(11, 1, 1);
  // The request crosses the veth pair and is handled on the camera's receive thread, so its
  // session appears some time later.
  auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (camera->sendSessionCount() == 0 && std::chrono::steady_clock::now() < asked) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (camera->sendSessionCount() == 0) {
    viewer.reset();
    camera.reset();
    sh("ip netns del " + a + "; ip netns del " + b);
    state.SkipWithError("the camera end never saw the viewer's request");
    return;
  }
  camera->sendToSession(1, P2PStreamMessage::live(1, 5, std::string(700, 'h')));
  // 20000 % 1380 is 680, so the text is 20000 - 9 + 1380 - 680 = 20691 bytes. With 9 bytes in
  // front that makes 20700, exactly 15 pieces of 1380.
  std::string unit = P2PStreamMessage::live(3, 5, std::string(20000 - 9 + 1380 - (20000 % 1380), 'u'));
  size_t sent = 0;
  bool stalled = false;
  for (auto _ : state) {
    // Set anew in each iteration: 10 s limits one wait, not the whole run.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent - viewerSink.bytes > 512 * 1024 && !stalled) {
      std::this_thread::yield();
      stalled = std::chrono::steady_clock::now() > giveUp;
    }
    if (stalled) break;
    if (camera->sendToSession(1, unit)) sent += unit.size();
  }
  // No return here, so a stalled run still reaches the clean-up below.
  if (stalled) state.SkipWithError("the stream stalled for 10 s");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (viewerSink.bytes + 1380 < sent && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  state.SetBytesProcessed(static_cast<int64_t>(viewerSink.bytes.load()));
  // Looked up by the viewer's number and session 1, before the camera that holds the session is
  // destroyed.
  auto session = camera->findSendSession(P2PClient::sessionName(22, 1));
  state.counters["resent_pieces"] = session ? static_cast<double>(session->resentPieces()) : 0;
  // The clients go first, so that no socket or receive thread keeps a namespace alive after its
  // name is deleted.
  viewer.reset();
  camera.reset();
  sh("ip netns del " + a + "; ip netns del " + b);
}

}  // namespace

// Much of the work happens on the receive threads, so wall time is the measure, not this thread's
// CPU time.
BENCHMARK(BM_P2PThroughput)->UseRealTime()->MinTime(3.0);
