// How soon a hub catches up once the service is back after an outage: the
// recordings the outage left in the account's spool go to the stand-in
// gateway through the program's own path (the hub's FTP service stepped by
// the link's own 1 s worker, LinuxNetMgr's upload of command 67 with its
// real budget of 15 readings 1 s apart for the answer). Printed side by
// side: one recording, then 1,000 small ones (2.1 kB each, as an outage
// leaves from cameras sending short clips), from the worker's first step
// to the last one taken, and 1,000 again with every answer of the stand-in
// 20 ms late, as over a distant link. Nothing is asserted: the figures
// depend on the machine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "WaitFor.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/HubFtpService.h"
#include "gateway/GatewayPeer.h"
#include "support/TempDir.h"

namespace {

constexpr int kAccount = 42;
constexpr size_t kRecordingBytes = 2100;

// Recordings an outage left, as the hub's spool keeps them.
bool leaveWaiting(const std::string& spoolFolder, int count) {
  UploadSpool spool(spoolFolder, UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
  for (int i = 0; i < count; ++i) {
    CloudSegment s;
    s.cameraId = 1 + i % 16;
    s.objectName = "outage-" + std::to_string(i) + ".fm";
    s.startTime = 1'700'000'000 + 60 * i;
    s.endTime = s.startTime + 60;
    s.createdTime = s.startTime;
    s.bytes.assign(kRecordingBytes, static_cast<char>('a' + i % 26));
    if (!spool.push(s)) return false;
  }
  return true;
}

struct Drain {
  double seconds = -1;  // -1: not all were taken in time
  int taken = 0;
  int announcedAtStandIn = 0;
};

// The link and the stand-in gateway, connected; a fresh hub service with
// count recordings waiting is installed as the worker's step.
Drain drain(int count, int answerDelayMs) {
  Drain result;
  testsupport::TempDir root;
  gatewaypeer::PeerOptions po;
  po.stateDir = root.file("gateway");
  po.heartbeatMs = 5000;
  gatewaypeer::GatewayPeer peer(po);
  if (!peer.start()) return result;
  peer.setReplyDelayMs(answerDelayMs);
  const int addrId = peer.assignAddrId();
  SessionState::getInstance()->reset();
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverHost = "127.0.0.1";
    s.serverPort = peer.port();
    s.defaultServerPort = peer.port();
    s.ownAddrId = addrId;
    s.serverPublicKey = peer.publicKeyPem();
  });
  LinuxNetMgr::Options options;  // the program's own budgets
  options.reconnectPauseMs = 20;
  LinuxNetMgr link(options);
  link.Start();
  const bool connected = bench::waitFor(
      [&] { return link.GetConnectState() == CONNECT_OK && peer.connections().size() == 1; }, std::chrono::seconds(10));
  if (!connected) return result;

  const std::string folder = root.file("uploads");
  if (!leaveWaiting(folder + "-unsent/" + std::to_string(kAccount), count)) return result;
  auto taken = std::make_shared<std::atomic<int>>(0);
  HubFtpService::Hooks h;
  h.isHub = [] { return true; };
  h.localAddress = [] { return std::string(); };  // no camera uploads meanwhile
  h.accountId = [] { return kAccount; };
  h.converter.upload = [&link, taken](const std::string& path, int camera, int64_t start, int64_t end) {
    const FileUploadReply reply = link.offerFile(path, camera, start, end);
    if (reply == FileUploadReply::kTaken) ++*taken;
    return reply;
  };
  auto service = std::make_shared<HubFtpService>(folder, std::move(h));
  struct FirstStep {
    std::mutex mutex;
    bool seen = false;
    std::chrono::steady_clock::time_point at;
  };
  auto first = std::make_shared<FirstStep>();
  link.setWorkerStep([service, first] {
    {
      std::lock_guard<std::mutex> lock(first->mutex);
      if (!first->seen) first->at = std::chrono::steady_clock::now();
      first->seen = true;
    }
    service->step();
  });
  const bool all = bench::waitFor([&] { return taken->load() == count; }, std::chrono::minutes(30));
  const auto end = std::chrono::steady_clock::now();
  result.taken = taken->load();
  if (all) {
    std::lock_guard<std::mutex> lock(first->mutex);
    result.seconds = std::chrono::duration<double>(end - first->at).count();
  }
  // The service and its drain go before the link they send through.
  link.setWorkerStep(nullptr);
  service.reset();
  for (const gatewaypeer::PeerFrame& f : peer.received()) {
    result.announcedAtStandIn += f.cmd == 67 && f.payload.size() > 4 && f.payload[2] == 0 && f.payload[3] == 0;
  }
  link.Stop();
  return result;
}

void BM_BacklogDrainOnceTheServiceIsBack(benchmark::State& state) {
  for (auto _ : state) {
    const Drain one = drain(1, 0);
    const Drain backlog = drain(1000, 0);
    const Drain distant = drain(1000, 20);
    std::printf("recordings waiting, sent once the service is back    %9s %12s %8s %10s\n", "wall s", "per record ms",
                "taken", "announced");
    auto row = [](const char* name, const Drain& d, int count) {
      std::printf("  %-50s %9.2f %12.2f %4d/%-4d %10d\n", name, d.seconds, d.seconds * 1000.0 / count, d.taken,
                  count, d.announcedAtStandIn);
    };
    row("1 recording", one, 1);
    row("1,000 recordings of 2.1 kB", backlog, 1000);
    row("1,000 recordings, each answer 20 ms late", distant, 1000);
    std::fflush(stdout);
    state.counters["one_s"] = one.seconds;
    state.counters["thousand_s"] = backlog.seconds;
    state.counters["thousand_20ms_s"] = distant.seconds;
  }
}
BENCHMARK(BM_BacklogDrainOnceTheServiceIsBack)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
