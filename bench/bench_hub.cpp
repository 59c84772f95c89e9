// A hub PC relaying and recording its IP cameras: sixteen RTSP cameras at
// 1080p25 (about 4 Mbit/s each, with AAC sound), each watched by a viewer
// through the gateway and recorded continuously to the cloud store, as the
// hub mode runs it: the device controller answers the viewers' start
// requests with its relays and runs a recorder per camera, over the
// program's own gateway link. Nothing is decoded on the hub.
//
// Only the hub is in this process. The cameras (GStreamer's RTSP server
// sending a pre-encoded clip), the cloud store and the stand-in gateway
// with the viewer are processes of their own, so the CPU figure is the
// hub's alone: process CPU time over wall time, in cores, with the resident
// memory beside it. Also printed: the time from a viewer's start request to
// its stream header, to its first key unit and to its first picture (the
// first viewer of each camera, while the hub records it), and what went
// through (packets relayed and recorded, the viewer's bit rate, segments
// stored). Figures are printed, never asserted.
//
// ORVENDALE_HUB_WATCH_MINUTES=N (scripts/hub_watch.sh) then keeps the hub
// running N minutes more and prints its memory once a minute: a hub runs
// for months, and what it holds must stay flat.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <json/value.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "GatewayViewer.h"
#include "ProcessFigures.h"
#include "WaitFor.h"
#include "app/AppHooks.h"
#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/base/ByteStrings.h"
#include "core/base/HeapPolicy.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/media/MediaChunkReassembler.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "core/session/HubData.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/serve/EncryptVideoClient.h"
#include "devicehost/HubContral.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RelayHandlers.h"
#include "support/CloudStoreProcess.h"
#include "support/RtspCameraProcess.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 16;
constexpr int kFirstCamera = 101;
constexpr int kHub = 7;
constexpr int kHubUser = 43;
constexpr int kViewerUser = 44;
const std::string kMediaKey = "fedcba9876543210";
const std::string kServerKey = "0123456789abcdef";
const std::string kHubToken = "ffeeddccbbaa99887766554433221100";
const std::string kViewerToken = "00112233445566778899aabbccddeeff";
const std::string kCameraUser = "admin";
const std::string kCameraPassword = "bench:pass";
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kWarmUp = std::chrono::seconds(5);
constexpr auto kSpan = std::chrono::seconds(20);

int threadCount() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* e = readdir(tasks)) n += e->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
  }
  return n;
}

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// What the hub's process and the gateway's process share (one anonymous
// shared mapping made before the fork; lock-free atomics only).
struct Shared {
  enum Phase { kStarting, kPeerUp, kHubBound, kHubReady, kWatching, kFailed };
  std::atomic<int> phase{kStarting};
  std::atomic<bool> stop{false};
  std::atomic<int> port{0};
  std::atomic<int> hubAddr{0};
  char publicKeyPem[8192] = {};
  char socketId[256] = {};
  // Per camera, as the viewer received it.
  std::atomic<int64_t> bytes[kCameras] = {};
  std::atomic<int> headers[kCameras] = {};
  std::atomic<int> keyUnits[kCameras] = {};
  std::atomic<int64_t> askedUs[kCameras] = {};
  std::atomic<int64_t> firstHeaderUs[kCameras] = {};
  std::atomic<int64_t> firstKeyUs[kCameras] = {};
  // How long the viewer's decoder took over that first key frame (0: not
  // decoded).
  std::atomic<int64_t> firstDecodeUs[kCameras] = {};
};

// The viewer's player for each camera's first key frame: decrypted and
// decoded on a thread of its own, so that sixteen decodes in a row do not
// hold back the arrival of the other cameras' streams. A camera's first
// picture is its key unit's arrival plus its own decode.
class FirstPictures {
 public:
  explicit FirstPictures(Shared* shared) : shared_(shared), thread_([this] { run(); }) {}
  ~FirstPictures() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // The data channel's thread: a camera's stream header, then its key unit.
  void header(int i, const uint8_t* block, size_t size) {
    t_VideoHeader h;
    std::string video, audio;
    if (!StreamHeader::parse(block, size, &h, &video, &audio)) return;
    std::lock_guard<std::mutex> guard(mutex_);
    extradata_[i] = video;
  }
  void keyUnit(int i, const uint8_t* cipher, size_t size) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      waiting_.push_back(Job{i, std::string(reinterpret_cast<const char*>(cipher), size), extradata_[i]});
    }
    wake_.notify_all();
  }

 private:
  struct Job {
    int camera;
    std::string cipher;
    std::string extradata;
  };
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_ || !waiting_.empty(); });
      if (stop_) return;
      if (waiting_.empty()) continue;
      Job job = std::move(waiting_.front());
      waiting_.erase(waiting_.begin());
      lock.unlock();
      const int64_t us = decode(job);
      if (us > 0) shared_->firstDecodeUs[job.camera] = us;
      lock.lock();
    }
  }
  static int64_t decode(const Job& job) {
    const auto from = Clock::now();
    MediaChunkReassembler chain(kMediaKey);
    MediaChunkReassembler::Record record;
    if (!chain.pushKeyUnit(reinterpret_cast<const uint8_t*>(job.cipher.data()), job.cipher.size()) ||
        !chain.next(&record) || !record.header.isKeyFrame()) {
      return 0;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (!job.extradata.empty()) {
      c->extradata = static_cast<uint8_t*>(av_mallocz(job.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      memcpy(c->extradata, job.extradata.data(), job.extradata.size());
      c->extradata_size = static_cast<int>(job.extradata.size());
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    int64_t us = 0;
    if (avcodec_open2(c, codec, nullptr) == 0 && av_new_packet(packet, static_cast<int>(record.payload.size())) == 0) {
      memcpy(packet->data, record.payload.data(), record.payload.size());
      // A key frame decodes on its own: the decoder is drained for it.
      if (avcodec_send_packet(c, packet) == 0 && avcodec_send_packet(c, nullptr) == 0 &&
          avcodec_receive_frame(c, picture) == 0) {
        us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from).count();
      }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    return us;
  }

  Shared* const shared_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;                      // under mutex_
  std::vector<Job> waiting_;               // under mutex_
  std::string extradata_[kCameras];        // under mutex_
  std::thread thread_;
};

// The gateway's process: the stand-in gateway, which routes the viewer's
// requests to the hub and the hub's media to the viewer, and one viewer
// watching every camera (keep-alive every 2 s, as the program's viewer).
[[noreturn]] void runGateway(Shared* shared, const std::string& stateDir) {
  gatewaypeer::PeerOptions options;
  options.stateDir = stateDir;
  options.keepRelayedMedia = false;  // a media run: the stream is not kept
  gatewaypeer::GatewayPeer peer(options);
  if (!peer.start()) {
    shared->phase = Shared::kFailed;
    _exit(1);
  }
  const int hubAddr = peer.assignAddrId();
  gatewaypeer::RelayHandlers relay(peer, Json::Value(Json::arrayValue));
  relay.install();
  for (int i = 0; i < kCameras; ++i) {
    Json::Value record;  // what the gateway hands the hub with a start
    record["id"] = kFirstCamera + i;
    record["addr_id"] = hubAddr;
    relay.serveCamera(record);
  }
  snprintf(shared->publicKeyPem, sizeof shared->publicKeyPem, "%s", peer.publicKeyPem().c_str());
  shared->port = peer.port();
  shared->hubAddr = hubAddr;
  shared->phase = Shared::kPeerUp;

  // The hub's link is bound directly (no sign-in exchange).
  const int hubConn = waitForControlConnection(peer, hubAddr, 30000);
  if (hubConn == 0) {
    shared->phase = Shared::kFailed;
    _exit(1);
  }
  snprintf(shared->socketId, sizeof shared->socketId, "%s",
           peer.bindSession(hubConn, kHubUser, kHubToken).c_str());
  shared->phase = Shared::kHubBound;
  while (shared->phase != Shared::kHubReady && !shared->stop) usleep(5000);

  GatewayViewer viewer(peer, kViewerUser, kViewerToken);
  if (!viewer.ok()) {
    shared->phase = Shared::kFailed;
    _exit(1);
  }
  FirstPictures pictures(shared);
  viewer.setFrameListener([shared, &pictures](const gatewaypeer::PeerFrame& f) {
    if (f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET) return;
    CameraChannelPacket::Parsed p;
    if (!CameraChannelPacket::parse(f.payload, &p)) return;
    const int i = static_cast<int>(p.cameraId) - kFirstCamera;
    if (i < 0 || i >= kCameras) return;
    shared->bytes[i] += static_cast<int64_t>(f.payload.size());
    if (p.kind == CameraChannelPacket::kStreamHeader && shared->headers[i]++ == 0) {
      shared->firstHeaderUs[i] = nowUs() - shared->askedUs[i].load();
      pictures.header(i, p.payload, p.payloadSize);
    }
    if (p.kind == CameraChannelPacket::kKeyUnit && shared->keyUnits[i]++ == 0) {
      shared->firstKeyUs[i] = nowUs() - shared->askedUs[i].load();
      pictures.keyUnit(i, p.payload, p.payloadSize);
    }
  });
  for (int i = 0; i < kCameras; ++i) {
    shared->askedUs[i] = nowUs();
    viewer.signal(kFirstCamera + i, 1);
  }
  shared->phase = Shared::kWatching;
  auto keptAlive = Clock::now();
  while (!shared->stop) {
    usleep(20000);
    if (Clock::now() - keptAlive < std::chrono::seconds(2)) continue;
    keptAlive = Clock::now();
    for (int i = 0; i < kCameras; ++i) viewer.signal(kFirstCamera + i, 2);
  }
  for (int i = 0; i < kCameras; ++i) viewer.signal(kFirstCamera + i, 3);
  viewer.setFrameListener(nullptr);
  _exit(0);
}

// The hub's link: bound by the stand-in directly, no sign-in reply.
class HubLink : public LinuxNetLinkPort {
 public:
  using LinuxNetLinkPort::LinuxNetLinkPort;
  bool isLoggedIn() override { return true; }
};

// The account of a hub with its cameras, each recorded continuously to the
// S3 store stand-in.
void setUpAccount(const std::vector<int>& ports, const testsupport::CloudStoreProcess& store) {
  AccountData* session = AccountData::getInstance();
  session->setMode(kModeHub);
  session->setDeviceKey(kMediaKey);
  session->setServerKey(kServerKey);
  Json::Value modeInfo;
  modeInfo["hubInfo"]["id"] = kHub;
  modeInfo["hubInfo"]["name"] = "Hall";
  session->getHubData()->parseHubInfo(jsonToString(modeInfo));
  session->setRecordingType(kRecordingS3Local);
  session->setS3AccessKeyId(testsupport::CloudStoreProcess::kKeyId);
  session->setS3SecretAccessKey(testsupport::CloudStoreProcess::kSecret);
  session->setS3UserName("hub");
  session->setS3Bucket(testsupport::CloudStoreProcess::kBucket);
  session->setS3Region(testsupport::CloudStoreProcess::kRegion);
  std::string connectTo;
  for (const std::string& entry : store.connectTo()) connectTo += (connectTo.empty() ? "" : ",") + entry;
  setenv("ORVENDALE_S3_ENDPOINT", testsupport::CloudStoreProcess::kS3Endpoint, 1);
  setenv("ORVENDALE_CLOUD_CA", store.caFile().c_str(), 1);
  setenv("ORVENDALE_CLOUD_CONNECT_TO", connectTo.c_str(), 1);
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < kCameras; ++i) {
    Json::Value camera;
    camera["id"] = kFirstCamera + i;
    camera["type"] = HubContral::kHubCameraType;
    camera["name"] = "Camera " + std::to_string(i + 1);
    camera["username"] = kCameraUser;
    camera["password"] = kCameraPassword;
    camera["ip_address"] = "127.0.0.1";
    camera["rtsp_port"] = ports[static_cast<size_t>(i)];
    camera["hub_id"] = kHub;
    Json::Value parameters;
    parameters["cameraHubId"] = kHub;
    parameters["videoAddress"] = "test";
    parameters["recording_type"] = 1;  // continuous
    parameters["save_time"] = 24;
    camera["parameters"] = jsonToString(parameters);
    list.append(camera);
  }
  session->setCameraList(list);
}

// The UI thread's part of the hub: the gateway frames reach the controller
// through the event bus, and its own job runs on the engine's scheduler.
void runUiFor(std::chrono::milliseconds span, const std::function<bool()>& done = nullptr) {
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  auto last = Clock::now();
  const auto end = last + span;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    const auto now = Clock::now();
    const float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    abm::EventCustonListenerManager::getInstance()->updateData(dt);
    scheduler->update(dt);
    if (done && done()) return;
  }
}

struct Totals {
  int64_t relayed = 0;
  int64_t recorded = 0;
  int64_t viewerBytes = 0;
  int relaying = 0;  // cameras whose relay wrote and whose viewer got a key unit
  int recording = 0;
};

Totals totals(const Shared& shared) {
  Totals t;
  HubContral* hub = HubContral::getInstance();
  for (int i = 0; i < kCameras; ++i) {
    EncryptVideoClient* relay = hub->hubRelay(kFirstCamera + i);
    EncryptVideoB2Client* recorder = hub->hubRecorder(kFirstCamera + i);
    const int relayed = relay ? relay->packetsWritten() : 0;
    const int recorded = recorder ? recorder->packetsWritten() : 0;
    t.relayed += relayed;
    t.recorded += recorded;
    t.viewerBytes += shared.bytes[i].load();
    t.relaying += relayed > 0 && shared.keyUnits[i].load() > 0 ? 1 : 0;
    t.recording += recorded > 0 ? 1 : 0;
  }
  return t;
}

// A 1080p25 H.264 clip as a camera's main stream sends it: 4 Mbit/s, a key
// frame each second, no B-frames; two seconds, looped by the cameras.
bool makeClip(const std::string& path) {
  const std::string command =
      "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 2 -c:v libx264 -preset veryfast "
      "-tune zerolatency -b:v 4M -maxrate 4M -bufsize 4M -g 25 -bf 0 -x264-params repeat-headers=1:scenecut=0 "
      "-f h264 '" + path + "'";
  return system(command.c_str()) == 0;
}

// The hub left running for ORVENDALE_HUB_WATCH_MINUTES (none unless set):
// its memory once a minute on the error stream, and the first and last
// minute's figures as counters.
void watch(benchmark::State& state) {
  const char* asked = getenv("ORVENDALE_HUB_WATCH_MINUTES");
  const int minutes = asked ? atoi(asked) : 0;
  if (minutes <= 0) return;
  MemoryFigures first, last;
  int cameras = 0;
  for (int m = 1; m <= minutes; ++m) {
    runUiFor(std::chrono::minutes(1));
    last = MemoryFigures::now();
    if (m == 1) first = last;
    cameras = 0;
    HubContral* hub = HubContral::getInstance();
    for (int i = 0; i < kCameras; ++i) {
      EncryptVideoClient* relay = hub->hubRelay(kFirstCamera + i);
      cameras += relay && relay->isRunning() ? 1 : 0;
    }
    fprintf(stderr, "watch minute %d: rss %.1f MiB, anon %.1f MiB, heap in use %.1f MiB, held %.1f MiB, %d threads, %d relays\n",
            m, last.resident, last.residentAnon, last.heapInUse, last.heapHeld, threadCount(), cameras);
  }
  state.counters["watch_minutes"] = minutes;
  state.counters["watch_rss_first_minute_mb"] = first.resident;
  state.counters["watch_rss_last_minute_mb"] = last.resident;
  state.counters["watch_heap_first_minute_mb"] = first.heapInUse;
  state.counters["watch_heap_last_minute_mb"] = last.heapInUse;
  state.counters["watch_relays_at_end"] = cameras;
}

void BM_HubSixteenCameras1080p(benchmark::State& state) {
  // As the program's entry does before anything else.
  HeapPolicy::applyForLongRun();
  // The gateway's process is forked first, while this one has no threads.
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return state.SkipWithError("no shared memory");
  Shared* shared = new (memory) Shared();
  testsupport::TempDir dir;
  mkdir(dir.file("gateway").c_str(), 0700);
  const pid_t gateway = fork();
  if (gateway == 0) runGateway(shared, dir.file("gateway"));
  auto cleanUp = [&] {
    shared->stop = true;
    if (gateway > 0) {
      if (!bench::waitFor([&] { return waitpid(gateway, nullptr, WNOHANG) == gateway; }, std::chrono::seconds(5))) {
        kill(gateway, SIGKILL);
        waitpid(gateway, nullptr, 0);
      }
    }
    munmap(memory, sizeof(Shared));
  };
  const std::string clip = dir.file("camera.h264");
  testsupport::CloudStoreProcess store;
  std::vector<std::unique_ptr<testsupport::RtspCameraProcess>> cameras;
  std::vector<int> ports;
  mkdir(dir.file("store").c_str(), 0700);
  bool ready = gateway > 0 && makeClip(clip) && store.start(dir.file("store"));
  for (int i = 0; ready && i < kCameras; ++i) {
    cameras.push_back(std::make_unique<testsupport::RtspCameraProcess>());
    ready = cameras.back()->startClip(clip, kCameraUser, kCameraPassword, "aac");
    ports.push_back(cameras.back()->port());
  }
  ready = ready && bench::waitFor([&] { return shared->phase.load() >= Shared::kPeerUp; }, std::chrono::seconds(20)) &&
          shared->phase != Shared::kFailed;
  if (!ready) {
    cleanUp();
    return state.SkipWithError("cameras, store or gateway did not start (scripts/setup.sh installs them)");
  }

  // The hub's link to the gateway, with the program's own settings.
  AppHooks::install();
  const int port = shared->port;
  const int hubAddr = shared->hubAddr;
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverHost = "127.0.0.1";
    s.serverPort = port;
    s.defaultServerPort = port;
    s.ownAddrId = hubAddr;
    s.serverPublicKey = shared->publicKeyPem;
    s.token = kHubToken;
    s.aesKey = hexStringToBytes(kHubToken);
    s.sessionUserId = kHubUser;
    s.userId = kHubUser;
    s.mode = kModeHub;
  });
  auto link = std::make_unique<LinuxNetMgr>(LinuxNetMgr::Options());
  HubLink linkPort(link.get());
  GatewayLinkPort::install(&linkPort);
  link->Start();
  if (!bench::waitFor([&] { return shared->phase.load() >= Shared::kHubBound; }, std::chrono::seconds(30)) ||
      shared->phase == Shared::kFailed ||
      !bench::waitFor([&] { return link->GetConnectState() == CONNECT_OK; }, std::chrono::seconds(10))) {
    link->Stop();
    cleanUp();
    GatewayLinkPort::install(nullptr);
    return state.SkipWithError("the hub's link did not connect");
  }
  const std::string socketId = shared->socketId;
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  // The program's dispatcher opens the data channel on the login reply,
  // which this bound link never gets: opened here as it would be, so that
  // the viewers' first pictures do not include the channel's first connect.
  // (Without its login the relays wait for it as they would anyway.)
  link->openDataChannel();
  bench::waitFor([&] { return link->isDataChannelReady(); }, std::chrono::seconds(20));
  cocos2d::FileUtils::getInstance()->setWritablePath(dir.path() + "/");
  setUpAccount(ports, store);
  const double rssBeforeMb = residentMb();

  HubContral::setServerPort(0);
  HubContral::getInstance();
  // The hub records from the start; the viewers come once it does, as they
  // find a running hub.
  Totals t;
  const auto startedAt = Clock::now();
  runUiFor(std::chrono::duration_cast<std::chrono::milliseconds>(kStartLimit), [&] {
    t = totals(*shared);
    return t.recording == kCameras;
  });
  const double recordingSeconds = std::chrono::duration<double>(Clock::now() - startedAt).count();
  runUiFor(std::chrono::duration_cast<std::chrono::milliseconds>(kWarmUp));
  shared->phase = Shared::kHubReady;
  const auto askedAt = Clock::now();
  if (!bench::waitFor([&] { return shared->phase.load() >= Shared::kWatching; }, std::chrono::seconds(20)) ||
      shared->phase == Shared::kFailed) {
    HubContral::destroyInstance();
    link->Stop();
    GatewayLinkPort::install(nullptr);
    cleanUp();
    return state.SkipWithError("the viewer did not sign in to the gateway");
  }
  runUiFor(std::chrono::duration_cast<std::chrono::milliseconds>(kStartLimit), [&] {
    t = totals(*shared);
    return t.relaying == kCameras && t.recording == kCameras;
  });
  const double relayingSeconds = std::chrono::duration<double>(Clock::now() - askedAt).count();
  // From a viewer's start request to its stream header (the camera's
  // stream opened and described) and to its first key unit (the camera's
  // next key frame: an RTSP camera cannot be asked for one), per camera.
  std::vector<double> firstHeaderMs, firstKeyMs;
  for (int i = 0; i < kCameras; ++i) {
    if (shared->headers[i] > 0) firstHeaderMs.push_back(static_cast<double>(shared->firstHeaderUs[i].load()) / 1000.0);
    if (shared->keyUnits[i] > 0) firstKeyMs.push_back(static_cast<double>(shared->firstKeyUs[i].load()) / 1000.0);
  }
  std::sort(firstHeaderMs.begin(), firstHeaderMs.end());
  std::sort(firstKeyMs.begin(), firstKeyMs.end());

  for (auto _ : state) {
    runUiFor(std::chrono::duration_cast<std::chrono::milliseconds>(kWarmUp));
    const Totals before = totals(*shared);
    const size_t storedBefore = store.storedEntries().size();
    const double cpuBefore = processCpuSeconds();
    const auto from = Clock::now();
    runUiFor(std::chrono::duration_cast<std::chrono::milliseconds>(kSpan));
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    const Totals after = totals(*shared);
    state.SetIterationTime(wall);
    state.counters["cpu_cores"] = cpu / wall;
    const MemoryFigures memory = MemoryFigures::now();
    state.counters["rss_mb"] = memory.resident;
    state.counters["rss_anon_mb"] = memory.residentAnon;
    state.counters["heap_in_use_mb"] = memory.heapInUse;
    state.counters["heap_held_mb"] = memory.heapHeld;
    state.counters["threads"] = threadCount();
    state.counters["relayed_packets_per_s"] = static_cast<double>(after.relayed - before.relayed) / wall;
    state.counters["recorded_packets_per_s"] = static_cast<double>(after.recorded - before.recorded) / wall;
    state.counters["viewer_mbit_per_s"] = static_cast<double>(after.viewerBytes - before.viewerBytes) * 8 / wall / 1e6;
    state.counters["segments_stored"] = static_cast<double>(store.storedEntries().size() - storedBefore);
    state.counters["cameras_relayed"] = after.relaying;
    state.counters["cameras_recorded"] = after.recording;
  }
  state.counters["rss_before_hub_mb"] = rssBeforeMb;
  state.counters["all_recording_after_s"] = recordingSeconds;
  state.counters["all_relaying_after_s"] = relayingSeconds;
  if (!firstHeaderMs.empty()) {
    state.counters["first_header_median_ms"] = firstHeaderMs[firstHeaderMs.size() / 2];
    state.counters["first_header_max_ms"] = firstHeaderMs.back();
  }
  if (!firstKeyMs.empty()) {
    state.counters["first_key_unit_median_ms"] = firstKeyMs[firstKeyMs.size() / 2];
    state.counters["first_key_unit_max_ms"] = firstKeyMs.back();
  }
  // The viewer's decodes of the first key frames are done by now.
  std::vector<double> firstPictureMs;
  for (int i = 0; i < kCameras; ++i) {
    if (shared->firstDecodeUs[i] > 0) {
      firstPictureMs.push_back(static_cast<double>(shared->firstKeyUs[i] + shared->firstDecodeUs[i]) / 1000.0);
    }
  }
  std::sort(firstPictureMs.begin(), firstPictureMs.end());
  if (!firstPictureMs.empty()) {
    state.counters["first_picture_median_ms"] = firstPictureMs[firstPictureMs.size() / 2];
    state.counters["first_picture_max_ms"] = firstPictureMs.back();
  }
  watch(state);

  shared->stop = true;
  HubContral::destroyInstance();
  link->Stop();
  GatewayLinkPort::install(nullptr);
  cleanUp();
}

}  // namespace

BENCHMARK(BM_HubSixteenCameras1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
