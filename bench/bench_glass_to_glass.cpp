// Glass to glass on loopback: this PC's camera (capture, encoder, device
// controller, its link signed in to the stand-in gateway) serves viewers
// over the LAN stream server, the gateway relay and peer to peer. Each
// capture's frame number is burnt into its picture and its capture time
// noted; a viewer decodes what it receives, reads the number back and
// takes the difference. Reported: median and 99th percentile per road, and
// the CPU the camera side spends serving eight viewers at once (three on
// the LAN, four peer to peer, one by relay: every slot it has). Numbers are
// printed, never asserted.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "SyntheticVideoSource.h"
#include "app/AppHooks.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LanStreamCutter.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PStreamMessage.h"
#include "core/session/AccountData.h"
#include "devicehost/CameraControllerInternal.h"
#include "devicehost/CameraServer.h"
#include "devicehost/HubContral.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/RelayHandlers.h"
#include "player/FrameQueue.h"
#include "player/LiveMediaReceiver.h"
#include "rendezvous/RendezvousServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using gatewaypeer::PeerFrame;

constexpr int kCameraId = 31;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrameRate = 25;
const std::string kMediaKey = "fedcba9876543210";
const std::string kDeviceToken = "ffeeddccbbaa99887766554433221100";
const std::string kViewerToken = "00112233445566778899aabbccddeeff";
// Pictures measured per road, after the first key frame arrived.
constexpr size_t kSamples = 150;
constexpr auto kRoadLimit = std::chrono::seconds(40);

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// The capture times of the last 65536 frame numbers (the counter's range).
class CaptureTimes {
 public:
  void note(uint32_t n) { times_[n & 0xFFFF].store(Clock::now().time_since_epoch().count()); }
  Clock::time_point of(int n) const { return Clock::time_point(Clock::duration(times_[n & 0xFFFF].load())); }

 private:
  std::array<std::atomic<Clock::rep>, 65536> times_{};
};

CaptureTimes gCaptured;

// The synthetic webcam, with each frame's capture time noted as the
// encoder's side receives it.
class TimedSource : public VideoSource, public CVdoFrameHandler {
 public:
  std::string name() const override { return inner_.name(); }
  std::vector<VideoSize> sizes() override { return inner_.sizes(); }
  bool open(int width, int height, int frameRate) override { return inner_.open(width, height, frameRate); }
  void close() override { inner_.close(); }
  bool isOpen() const override { return inner_.isOpen(); }
  int width() const override { return inner_.width(); }
  int height() const override { return inner_.height(); }
  void setHandler(CVdoFrameHandler* handler) override {
    handler_ = handler;
    inner_.setHandler(handler ? this : nullptr);
  }
  // On the source's thread, right after frame framesMade() - 1 was drawn.
  void onFrame(double t, const uint8_t* bytes, size_t length, int width, int height) override {
    gCaptured.note(inner_.framesMade() - 1);
    if (CVdoFrameHandler* h = handler_.load()) h->onFrame(t, bytes, length, width, height);
  }

 private:
  SyntheticVideoSource inner_;
  std::atomic<CVdoFrameHandler*> handler_{nullptr};
};

int burntInCounter(const AVFrame* f) {
  const int band = SyntheticVideoSource::counterBandHeight(f->height);
  const int cell = SyntheticVideoSource::counterCellWidth(f->width);
  int n = 0;
  for (int bit = 0; bit < SyntheticVideoSource::kCounterCells; ++bit) {
    n = (n << 1) | (f->data[0][(band / 2) * f->linesize[0] + bit * cell + cell / 2] > 128 ? 1 : 0);
  }
  return n;
}

// One viewer's end: decrypts what its road delivers, decodes the video on
// its own thread and notes, per picture, now minus the capture time of the
// number burnt into it.
class GlassViewer {
 public:
  // decode false: a viewer that only takes the bytes (and counts units), so
  // that a measurement of the camera's CPU carries little of the viewers'.
  explicit GlassViewer(bool decode = true)
      : decode_(decode), frames_(std::make_shared<FrameQueue>()), receiver_(frames_) {
    frames_->setModes(true, false);
    receiver_.beginRoute(kMediaKey);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    codec_ = avcodec_alloc_context3(codec);
    codec_->thread_count = 1;
    avcodec_open2(codec_, codec, nullptr);
    thread_ = std::thread([this] { run(); });
  }
  ~GlassViewer() {
    stop_ = true;
    frames_->wake();
    thread_.join();
    avcodec_free_context(&codec_);
  }
  void deliver(const std::string& data, bool unit) {
    if (!decode_) {
      units_ += unit ? 1 : 0;
      return;
    }
    receiver_.onStreamData(data, unit);
  }
  // Key units taken by a viewer that does not decode.
  size_t units() const { return units_.load(); }
  std::vector<double> latenciesMs() {
    std::lock_guard<std::mutex> guard(mutex_);
    return latencies_;
  }
  size_t pictures() {
    std::lock_guard<std::mutex> guard(mutex_);
    return latencies_.size();
  }

 private:
  void run() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    while (!stop_) {
      MediaFrame frame = frames_->popWait(std::chrono::milliseconds(20));
      if (frame.empty() || frame.isAudio()) continue;
      packet->data = frame.data.data();
      packet->size = static_cast<int>(frame.data.size());
      if (avcodec_send_packet(codec_, packet) < 0) continue;
      while (avcodec_receive_frame(codec_, picture) == 0) {
        auto now = Clock::now();
        double ms = std::chrono::duration<double, std::milli>(now - gCaptured.of(burntInCounter(picture))).count();
        std::lock_guard<std::mutex> guard(mutex_);
        // A number misread from a damaged picture would name a capture
        // long gone: such pictures are not samples.
        if (ms >= 0 && ms < 5000) latencies_.push_back(ms);
      }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
  }

  const bool decode_;
  std::atomic<size_t> units_{0};
  std::shared_ptr<FrameQueue> frames_;
  LiveMediaReceiver receiver_;
  AVCodecContext* codec_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> latencies_;
  std::thread thread_;
};

// The camera's link: bound by the stand-in directly (no login reply), its
// peer-to-peer messages handed to the camera's own P2P client.
class CameraLink : public LinuxNetLinkPort {
 public:
  using LinuxNetLinkPort::LinuxNetLinkPort;
  bool isLoggedIn() override { return true; }
  bool sendP2PFrame(int, const std::string& message) override {
    std::lock_guard<std::mutex> guard(mutex);
    return p2p && p2p->sendToSession(P2PStreamMessage::kLiveRequest, message);
  }
  std::mutex mutex;
  P2PClient* p2p = nullptr;
};

// The camera's P2P client reaches the controller as the application's
// hooks make it do.
class CameraP2PSink : public P2PClientSink {
 public:
  int accountMode() override { return 2; }
  void startP2PPlay() override { HubContral::withInstance([](HubContral& h) { h.startP2PPlay(); }); }
  void stopP2PPlay() override { HubContral::withInstance([](HubContral& h) { h.stopP2PPlay(); }); }
};

class ViewerP2PSink : public P2PClientSink {
 public:
  explicit ViewerP2PSink(GlassViewer* viewer) : viewer_(viewer) {}
  int accountMode() override { return 1; }
  void dispatchP2PMedia(const std::string& message) override {
    P2PStreamMessage::Parsed m;
    if (!P2PStreamMessage::parse(message, &m) || m.cameraId != kCameraId) return;
    std::string data(reinterpret_cast<const char*>(m.payload), m.payloadSize);
    if (m.kind == P2PStreamMessage::kKeyUnit) viewer_->deliver(data, true);
    if (m.kind == P2PStreamMessage::kChunk) viewer_->deliver(data, false);
  }

 private:
  GlassViewer* viewer_;
};

// "GET_VIDEO" on the camera's LAN stream server, read on its own thread.
class LanViewer {
 public:
  explicit LanViewer(int port, bool decode = true) : glass_(decode) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(fd_, "GET_VIDEO", 9, 0) == 9;
    thread_ = std::thread([this] { run(); });
  }
  ~LanViewer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  GlassViewer& glass() { return glass_; }
  bool ok() const { return ok_; }

 private:
  void run() {
    LanStreamCutter cutter;
    std::vector<LanStreamCutter::Item> items;
    char buffer[65536];
    while (!stop_ && ok_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      items.clear();
      if (!cutter.feed(buffer, static_cast<size_t>(n), &items)) return;
      for (auto& item : items) {
        if (!item.header) glass_.deliver(item.data, item.type == 2);
      }
    }
  }

  GlassViewer glass_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The camera and the servers, set up once for every benchmark below.
class Stage {
 public:
  static Stage& get() {
    static Stage* stage = new Stage();  // its threads live until the process ends
    return *stage;
  }
  bool ready() const { return ready_; }

  int lanPort() { return HubContral::getInstance()->localServerPort(); }
  RendezvousServer& rendezvous() { return rendezvous_; }
  gatewaypeer::GatewayPeer& peer() { return *peer_; }
  int32_t cameraPeerId() const { return cameraP2P_->ownPeerId(); }
  // Delivers the gateway frames that reached the camera to its controller.
  void pump() { abm::EventCustonListenerManager::getInstance()->updateData(0.1f); }

 private:
  Stage() { ready_ = setUp(); }

  bool setUp() {
    AppHooks::install();
    gatewaypeer::PeerOptions po;
    po.stateDir = "/tmp";
    po.heartbeatMs = 5000;
    peer_ = std::make_unique<gatewaypeer::GatewayPeer>(po);
    if (!peer_->start()) return false;
    relay_ = std::make_unique<gatewaypeer::RelayHandlers>(*peer_, Json::Value(Json::arrayValue));
    relay_->install();
    int cameraAddr = peer_->assignAddrId();
    Json::Value record;
    record["id"] = kCameraId;
    record["addr_id"] = cameraAddr;
    relay_->serveCamera(record);
    RendezvousServer::Options ro;
    ro.bindAddress = "127.0.0.1";
    ro.port = 0;
    ro.lanDetect = false;
    if (!rendezvous_.start(ro)) return false;

    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.serverHost = "127.0.0.1";
      s.serverPort = peer_->port();
      s.defaultServerPort = peer_->port();
      s.ownAddrId = cameraAddr;
      s.serverPublicKey = peer_->publicKeyPem();
      s.token = kDeviceToken;
      s.aesKey = hexStringToBytes(kDeviceToken);
      s.sessionUserId = 43;
      s.userId = 43;
      s.mode = 2;
    });
    LinuxNetMgr::Options options;
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 1;
    options.dataChannel.idleSleepMs = 1;
    options.dataChannel.sendLoopMs = 1;
    link_ = std::make_unique<LinuxNetMgr>(options);
    port_ = std::make_unique<CameraLink>(link_.get());
    GatewayLinkPort::install(port_.get());
    link_->Start();
    AccountData* session = AccountData::getInstance();
    session->setDeviceKey(kMediaKey);
    session->setVideoWidth(kWidth);
    session->setVideoHeight(kHeight);
    session->setLocalCameraInfo(jsonToString(record));
    if (!bindCamera(cameraAddr)) return false;

    CameraServer::getInstance()->createRelaySlot();
    CameraControllerImpl::Options co;
    co.source = std::make_unique<TimedSource>();
    controller_ = std::make_unique<CameraControllerInternal>(nullptr, std::move(co));
    session->setLocalDeviceController(controller_.get());
    controller_->setResolution(std::to_string(kWidth) + ":" + std::to_string(kHeight), 2);
    controller_->setFrameRate(kFrameRate);
    controller_->setBitrate(500'000);
    controller_->disableAudio();
    controller_->disableMotionDetection();
    if (!controller_->start()) return false;

    HubContral::setServerPort(0);
    HubContral::getInstance();
    cameraP2P_ = std::make_unique<P2PClient>("127.0.0.1", rendezvous_.port(), 1, cameraAddr, &cameraSink_, 0, true);
    {
      std::lock_guard<std::mutex> guard(port_->mutex);
      port_->p2p = cameraP2P_.get();
    }
    return waitUntil([&] { return cameraP2P_->isRegistered(); }, std::chrono::seconds(10));
  }

  bool bindCamera(int addr) {
    int id = 0;
    bool connected = waitUntil(
        [&] {
          for (const auto& c : peer_->connections()) {
            if (c.addrId == addr && !c.dataChannel) id = c.id;
          }
          return id != 0 && link_->GetConnectState() == CONNECT_OK;
        },
        std::chrono::seconds(10));
    if (!connected) return false;
    std::string socketId = peer_->bindSession(id, 43, kDeviceToken);
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
    return true;
  }

  bool ready_ = false;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer_;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay_;
  RendezvousServer rendezvous_;
  std::unique_ptr<LinuxNetMgr> link_;
  std::unique_ptr<CameraLink> port_;
  std::unique_ptr<CameraControllerInternal> controller_;
  CameraP2PSink cameraSink_;
  std::unique_ptr<P2PClient> cameraP2P_;
};

// A relay viewer: its own gateway connection and data channel; the start
// request goes through the stand-in to the camera's controller.
class RelayViewer {
 public:
  explicit RelayViewer(Stage& stage) : stage_(stage) {
    gatewaypeer::GatewayPeer& peer = stage.peer();
    addr_ = peer.assignAddrId();
    if (!control_.connect(peer.port()) || !control_.send(addr_, -1, 4, 0, "{}")) return;
    int id = 0;
    if (!waitUntil(
            [&] {
              for (const auto& c : peer.connections()) {
                if (c.addrId == addr_ && !c.dataChannel) id = c.id;
              }
              return id != 0;
            },
            std::chrono::seconds(10))) {
      return;
    }
    std::string socketId = peer.bindSession(id, 44, kViewerToken);
    control_.setKey(hexStringToBytes(kViewerToken));
    if (!data_.connect(peer.port())) return;
    data_.setKey(hexStringToBytes(kViewerToken));
    Json::Value login;
    login["userId"] = 44;
    login["token"] = kViewerToken;
    login["socketId"] = socketId;
    login["socketType"] = 1;
    data_.send(addr_, -1, FRAME_CMD_DATA_LOGIN_VIEWER, 0, jsonToString(login));
    ok_ = data_.waitFor([](const PeerFrame& f) { return f.cmd == FRAME_CMD_DATA_LOGIN_VIEWER && f.type == 1; }, 10000);
  }
  ~RelayViewer() {
    control_.close();
    data_.close();
  }
  bool ok() const { return ok_; }
  void signal(int command) {
    Json::Value body;
    body["cameraId"] = kCameraId;
    body["command"] = command;
    control_.send(addr_, -1, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0, jsonToString(body), true);
  }
  // Hands what arrived since the last call to the viewer's end.
  void poll(GlassViewer& glass) {
    std::vector<PeerFrame> all = data_.frames();
    for (; taken_ < all.size(); ++taken_) {
      const PeerFrame& f = all[taken_];
      if (f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET) continue;
      CameraChannelPacket::Parsed p;
      if (!CameraChannelPacket::parse(f.payload, &p) || p.cameraId != kCameraId) continue;
      if (p.kind == CameraChannelPacket::kStreamHeader) continue;
      glass.deliver(std::string(reinterpret_cast<const char*>(p.payload), p.payloadSize),
                    p.kind == CameraChannelPacket::kKeyUnit);
    }
  }

 private:
  Stage& stage_;
  gatewaypeer::RawGatewayClient control_;
  gatewaypeer::RawGatewayClient data_;
  int addr_ = 0;
  bool ok_ = false;
  size_t taken_ = 0;
};

class P2PViewer {
 public:
  P2PViewer(Stage& stage, uint32_t cookie, bool decode = true)
      : stage_(stage), cookie_(cookie), glass_(decode), sink_(&glass_) {
    client_ = std::make_unique<P2PClient>("127.0.0.1", stage.rendezvous().port(), 0, stage.peer().assignAddrId(),
                                          &sink_, 0, true);
    int32_t camera = stage.cameraPeerId();
    ok_ = waitUntil([&] { return client_->isRegistered(); }, std::chrono::seconds(10)) &&
          client_->connectToPeer(camera) &&
          waitUntil([&] { return client_->getPeerState(camera) == 2; }, std::chrono::seconds(10));
    if (ok_) client_->sendRequest(camera, P2PStreamMessage::kLiveRequest, cookie_);
  }
  ~P2PViewer() {
    if (ok_) client_->sendStop(stage_.cameraPeerId(), cookie_);
    client_.reset();
  }
  bool ok() const { return ok_; }
  GlassViewer& glass() { return glass_; }

 private:
  Stage& stage_;
  const uint32_t cookie_;
  GlassViewer glass_;
  ViewerP2PSink sink_;
  std::unique_ptr<P2PClient> client_;
  bool ok_ = false;
};

void report(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) {
    state.SkipWithError("no picture decoded");
    return;
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["pictures"] = static_cast<double>(ms.size());
}

// Samples taken after the first kSamples / 5 pictures: the encoder's and
// the road's start-up are not what a watching viewer sees.
std::vector<double> steadySamples(const std::vector<double>& all) {
  size_t skip = kSamples / 5;
  return all.size() > skip ? std::vector<double>(all.begin() + static_cast<long>(skip), all.end()) : all;
}

void BM_GlassToGlassLan(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  std::vector<double> all;
  for (auto _ : state) {
    LanViewer viewer(stage.lanPort());
    if (!viewer.ok()) return state.SkipWithError("LAN stream server refused");
    waitUntil([&] { return viewer.glass().pictures() >= kSamples + kSamples / 5; }, kRoadLimit);
    all = steadySamples(viewer.glass().latenciesMs());
  }
  report(state, all);
}

void BM_GlassToGlassRelay(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  std::vector<double> all;
  for (auto _ : state) {
    GlassViewer glass;
    RelayViewer viewer(stage);
    if (!viewer.ok()) return state.SkipWithError("relay viewer did not sign in");
    viewer.signal(1);
    auto keepAlive = Clock::now();
    waitUntil(
        [&] {
          stage.pump();
          viewer.poll(glass);
          if (Clock::now() - keepAlive > std::chrono::seconds(2)) {
            viewer.signal(2);
            keepAlive = Clock::now();
          }
          return glass.pictures() >= kSamples + kSamples / 5;
        },
        kRoadLimit);
    viewer.signal(3);
    stage.pump();
    all = steadySamples(glass.latenciesMs());
  }
  report(state, all);
}

void BM_GlassToGlassP2P(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  std::vector<double> all;
  for (auto _ : state) {
    P2PViewer viewer(stage, 0x6001);
    if (!viewer.ok()) return state.SkipWithError("peer to peer did not connect");
    waitUntil([&] { return viewer.glass().pictures() >= kSamples + kSamples / 5; }, kRoadLimit);
    all = steadySamples(viewer.glass().latenciesMs());
  }
  report(state, all);
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Eight viewers at once: 3 on the LAN (the server's cap), 4 peer to peer
// (the output's sessions), 1 by relay. The viewers only take the bytes; the
// camera's CPU with nobody watching, over the same span, is reported beside
// what the eight add to it.
void BM_ServeEightViewers(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  const auto span = std::chrono::seconds(5);
  double cameraCpu = 0;
  size_t pictures = 0;
  for (auto _ : state) {
    // The camera capturing and encoding with nobody watching.
    double idleStart = processCpuSeconds();
    std::this_thread::sleep_for(span);
    double idle = processCpuSeconds() - idleStart;

    std::vector<std::unique_ptr<LanViewer>> lan;
    for (int i = 0; i < 3; ++i) lan.push_back(std::make_unique<LanViewer>(stage.lanPort(), false));
    std::vector<std::unique_ptr<P2PViewer>> p2p;
    for (uint32_t i = 0; i < 4; ++i) p2p.push_back(std::make_unique<P2PViewer>(stage, 0x7000 + i, false));
    GlassViewer relayGlass(false);
    RelayViewer relay(stage);
    relay.signal(1);
    auto everyone = [&] {
      stage.pump();
      relay.poll(relayGlass);
      bool all = relayGlass.units() > 0;
      for (auto& v : lan) all &= v->glass().units() > 0;
      for (auto& v : p2p) all &= v->glass().units() > 0;
      return all;
    };
    if (!waitUntil(everyone, kRoadLimit)) return state.SkipWithError("not every viewer got pictures");
    double start = processCpuSeconds();
    auto end = Clock::now() + span;
    auto keepAlive = Clock::now();
    while (Clock::now() < end) {
      stage.pump();
      relay.poll(relayGlass);
      if (Clock::now() - keepAlive > std::chrono::seconds(2)) {
        relay.signal(2);
        keepAlive = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double serving = processCpuSeconds() - start;
    relay.signal(3);
    stage.pump();
    pictures = relayGlass.units();
    for (auto& v : lan) pictures += v->glass().units();
    for (auto& v : p2p) pictures += v->glass().units();
    // What eight viewers add over an unwatched camera; the viewers' receive
    // threads are in it too (an upper bound of the camera's share).
    cameraCpu = (serving - idle) / std::chrono::duration<double>(span).count();
    state.counters["idle_cpu_cores"] = idle / std::chrono::duration<double>(span).count();
  }
  state.counters["added_cpu_cores_upper_bound"] = cameraCpu;
  state.counters["key_units_received"] = static_cast<double>(pictures);
}

}  // namespace

BENCHMARK(BM_GlassToGlassLan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlassToGlassRelay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlassToGlassP2P)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServeEightViewers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
