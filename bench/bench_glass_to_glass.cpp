// Glass to glass on loopback at 720p25 (ORVENDALE_G2G_FPS=30 for 720p30): this PC's camera (capture, encoder,
// device controller, its link signed in to the stand-in gateway) serves
// viewers over the LAN stream server, the gateway relay and peer to peer.
// Each capture's frame number is burnt into its picture and its capture
// time noted; a viewer is the program's own live player (frame queue, push
// playback, decoder, the picture drawn on the engine's main loop, paced and
// woken as in the window), and a picture counts as seen when the frame that
// drew it is done. Reported per road: median and 99th percentile, and the
// median of each stage (capture to encoded, encoded to sent, sent to
// received, received to decoded, decoded to drawn) from the program's trace
// points; and the CPU the camera side spends serving eight viewers at once
// (three on the LAN, four peer to peer, one by relay: every slot it has).
// Numbers are printed, never asserted.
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
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "GatewayViewer.h"
#include "ProcessFigures.h"
#include "WaitFor.h"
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
#include "devicehost/capture/CameraControllerInternal.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/HubContral.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RelayHandlers.h"
#include "base/MainLoopWake.h"
#include "cocos2d.h"
#include "core/media/LiveTrace.h"
#include "core/session/CameraInfo.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/LiveMediaReceiver.h"
#include "player/render/VideoPlayer2.h"
#include "rendezvous/RendezvousServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using gatewaypeer::PeerFrame;

constexpr int kCameraId = 31;
// 720p25, as a camera of the account streams.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// 25 pictures a second unless ORVENDALE_G2G_FPS asks for another rate
// (the camera's setting offers 5 to 30).
int frameRate() {
  static const int rate = [] {
    const char* asked = getenv("ORVENDALE_G2G_FPS");
    const int n = asked ? atoi(asked) : 0;
    return n >= 5 && n <= 30 ? n : 25;
  }();
  return rate;
}
const std::string kMediaKey = "fedcba9876543210";
const std::string kDeviceToken = "ffeeddccbbaa99887766554433221100";
const std::string kViewerToken = "00112233445566778899aabbccddeeff";
// Pictures measured per road, after the first key frame arrived.
constexpr size_t kSamples = 150;
constexpr auto kRoadLimit = std::chrono::seconds(40);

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

// The number burnt into a picture's luma plane by the synthetic webcam.
int burntInCounter(const uint8_t* luma, int stride, int width, int height) {
  const int band = SyntheticVideoSource::counterBandHeight(height);
  const int cell = SyntheticVideoSource::counterCellWidth(width);
  int n = 0;
  for (int bit = 0; bit < SyntheticVideoSource::kCounterCells; ++bit) {
    n = (n << 1) | (luma[(band / 2) * stride + bit * cell + cell / 2] > 128 ? 1 : 0);
  }
  return n;
}

uint64_t hashOf(const uint8_t* bytes, size_t size) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return h ^ size;
}

// Where each picture was when: the program's own trace points (encoded,
// sent, received, decoded) and the bench's (captured, drawn), per frame
// number. Access units are told apart by their bytes; which frame an
// encoded unit holds is read back afterwards by decoding the units in order.
class RoadTrace {
 public:
  enum Point { kCaptured, kEncoded, kSent, kReceived, kDecoded, kDrawn, kPoints };

  static RoadTrace& get() {
    static RoadTrace* trace = new RoadTrace();
    return *trace;
  }
  void begin() {
    std::lock_guard<std::mutex> guard(mutex_);
    clearLocked();
    LiveTrace::listen(&RoadTrace::onUnit, &RoadTrace::onPicture);
  }
  // A long watch notes no trace points and keeps no record per frame (both
  // would grow with the run): only the capture-to-drawn latency of the
  // pictures drawn within [firstFrom, firstTo) and within the last `recent`
  // of the run.
  void beginLong(Clock::time_point firstFrom, Clock::time_point firstTo, Clock::duration recent) {
    std::lock_guard<std::mutex> guard(mutex_);
    clearLocked();
    long_ = true;
    firstFrom_ = firstFrom;
    firstTo_ = firstTo;
    recentSpan_ = recent;
    first_.reserve(static_cast<size_t>(std::chrono::duration<double>(firstTo - firstFrom).count() * frameRate() * 2));
  }
  // The long watch's latencies, sorted: its first span, and the span before end.
  std::vector<double> longFirst() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<double> out = first_;
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<double> longLast(Clock::time_point end) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<double> out;
    for (const auto& [at, ms] : recent_) {
      if (at >= end - recentSpan_ && at < end) out.push_back(ms);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  void end() { LiveTrace::listen(nullptr, nullptr); }
  void drawn(int number, Clock::time_point at) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (long_) return noteLongLocked(number, at);
    }
    noteFrame(number, kDrawn, at);
  }
  size_t drawnCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t n = 0;
    for (auto& [number, times] : frames_) n += times[kDrawn] != Clock::time_point() ? 1 : 0;
    return n;
  }

  // Per stage the median of its share; the whole road's median and p99.
  void report(benchmark::State& state, size_t skipFirst) {
    end();
    resolveUnits();
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::array<Clock::time_point, kPoints>> rows;
    for (auto& [number, times] : frames_) {
      if (times[kDrawn] == Clock::time_point()) continue;
      times[kCaptured] = gCaptured.of(number);
      rows.push_back(times);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[kDrawn] < b[kDrawn]; });
    if (rows.size() > skipFirst) rows.erase(rows.begin(), rows.begin() + static_cast<long>(skipFirst));
    auto ms = [](Clock::time_point a, Clock::time_point b) {
      return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::vector<double> total;
    for (const auto& r : rows) {
      double t = ms(r[kCaptured], r[kDrawn]);
      if (t >= 0 && t < 5000) total.push_back(t);
    }
    if (total.empty()) return state.SkipWithError("no picture drawn");
    std::sort(total.begin(), total.end());
    state.counters["median_ms"] = total[total.size() / 2];
    state.counters["p99_ms"] = total[std::min(total.size() - 1, total.size() * 99 / 100)];
    state.counters["pictures"] = static_cast<double>(total.size());
    const char* names[] = {"", "1_capture_to_encoded_ms", "2_encoded_to_sent_ms", "3_sent_to_received_ms",
                           "4_received_to_decoded_ms", "5_decoded_to_drawn_ms"};
    for (int p = kEncoded; p < kPoints; ++p) {
      std::vector<double> share;
      for (const auto& r : rows) {
        if (r[p] == Clock::time_point() || r[p - 1] == Clock::time_point()) continue;
        share.push_back(ms(r[p - 1], r[p]));
      }
      if (share.empty()) continue;
      std::sort(share.begin(), share.end());
      state.counters[names[p]] = share[share.size() / 2];
    }
  }

 private:
  struct Unit {
    std::vector<uint8_t> bytes;
    uint64_t hash;
  };

  static void onUnit(LiveTrace::Stage stage, const uint8_t* bytes, size_t size) {
    const auto now = Clock::now();
    RoadTrace& t = get();
    const uint64_t h = hashOf(bytes, size);
    std::lock_guard<std::mutex> guard(t.mutex_);
    if (stage == LiveTrace::Stage::kEncoded) t.units_.push_back(Unit{std::vector<uint8_t>(bytes, bytes + size), h});
    const int point = stage == LiveTrace::Stage::kEncoded ? kEncoded
                      : stage == LiveTrace::Stage::kSent  ? kSent
                                                          : kReceived;
    auto& times = t.unitTimes_[h];
    if (times[point] == Clock::time_point()) times[point] = now;
  }
  static void onPicture(const uint8_t* luma, int stride, int width, int height) {
    get().noteFrame(burntInCounter(luma, stride, width, height), kDecoded, Clock::now());
  }
  void noteFrame(int number, Point point, Clock::time_point at) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto& times = frames_[number];
    if (times[point] == Clock::time_point()) times[point] = at;
  }

  // The frame number in each encoded unit, by decoding them in order (no
  // B frames: each unit gives its own picture at once).
  void resolveUnits() {
    std::vector<Unit> units;
    std::map<uint64_t, std::array<Clock::time_point, kPoints>> unitTimes;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      units.swap(units_);
      unitTimes = unitTimes_;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(c, codec, nullptr) < 0) return;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    for (Unit& u : units) {
      packet->data = u.bytes.data();
      packet->size = static_cast<int>(u.bytes.size());
      if (avcodec_send_packet(c, packet) < 0) continue;
      while (avcodec_receive_frame(c, picture) == 0) {
        int number = burntInCounter(picture->data[0], picture->linesize[0], picture->width, picture->height);
        const auto& times = unitTimes[u.hash];
        std::lock_guard<std::mutex> guard(mutex_);
        auto& frame = frames_[number];
        for (int p : {kEncoded, kSent, kReceived}) {
          if (frame[p] == Clock::time_point()) frame[p] = times[p];
        }
      }
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&c);
  }

  void clearLocked() {
    units_.clear();
    unitTimes_.clear();
    frames_.clear();
    long_ = false;
    first_.clear();
    recent_.clear();
  }
  void noteLongLocked(int number, Clock::time_point at) {
    const double ms = std::chrono::duration<double, std::milli>(at - gCaptured.of(number)).count();
    if (ms < 0 || ms >= 5000) return;
    if (at >= firstFrom_ && at < firstTo_) first_.push_back(ms);
    recent_.emplace_back(at, ms);
    while (!recent_.empty() && recent_.front().first < at - recentSpan_) recent_.pop_front();
  }

  std::mutex mutex_;  // every field below
  bool long_ = false;
  Clock::time_point firstFrom_;
  Clock::time_point firstTo_;
  Clock::duration recentSpan_{};
  std::vector<double> first_;
  std::deque<std::pair<Clock::time_point, double>> recent_;
  std::vector<Unit> units_;
  std::map<uint64_t, std::array<Clock::time_point, kPoints>> unitTimes_;
  std::map<int, std::array<Clock::time_point, kPoints>> frames_;
};

// The program's UI thread as it runs in the window: the engine's main loop
// paced at its frame interval and woken early by a new picture; what a
// frame hands to the renderer counts as drawn once the frame is done.
class UiLoop {
 public:
  static UiLoop& get() {
    static UiLoop* loop = new UiLoop();
    return *loop;
  }
  // Runs frames until done() (called once a frame) or the limit.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    cocos2d::Director* director = cocos2d::Director::getInstance();
    const auto budget = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<float>(director->getAnimationInterval()));
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      const auto start = Clock::now();
      if (done()) return true;
      director->mainLoop();
      const auto drawnAt = Clock::now();
      for (int number : handedOver_) RoadTrace::get().drawn(number, drawnAt);
      handedOver_.clear();
      cocos2d::MainLoopWake::instance().waitUntil(start + budget);
    }
    return done();
  }
  cocos2d::Node* root() { return cocos2d::Director::getInstance()->getRunningScene(); }
  void handedOver(int number) { handedOver_.push_back(number); }

 private:
  UiLoop() {
    // An off-screen surface of the same renderer: the bench opens no window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    cocos2d::Director* d = cocos2d::Director::getInstance();
    cocos2d::GLView* view = cocos2d::GLViewImpl::createWithRect("bench", cocos2d::Rect(0, 0, 640, 360));
    view->retain();
    view->setDesignResolutionSize(640, 360, cocos2d::ResolutionPolicy::SHOW_ALL);
    view->setRenderEveryFrame(true);
    d->setOpenGLView(view);
    d->runWithScene(cocos2d::Scene::create());
    d->mainLoop();
  }
  std::vector<int> handedOver_;
};

// One viewer's end: decrypts what its road delivers into the frame queue
// of the program's live player, which decodes it and draws it on the UI
// loop's frames.
class GlassViewer {
 public:
  // play false: a viewer that only takes the bytes (and counts units), so
  // that a measurement of the camera's CPU carries little of the viewers'.
  explicit GlassViewer(bool play = true)
      : play_(play), frames_(std::make_shared<FrameQueue>()), receiver_(frames_) {
    frames_->setModes(true, false);
    receiver_.beginRoute(kMediaKey);
    if (!play_) return;
    CameraInfo camera;
    camera.id = kCameraId;
    player_ = VideoPlayer2::create(camera);
    player_->retain();
    player_->setContentSize(cocos2d::Size(640, 360));
    player_->setPictureCallback([this](const AVFrame* f) {
      ++drawn_;
      UiLoop::get().handedOver(burntInCounter(f->data[0], f->linesize[0], f->width, f->height));
    });
    UiLoop::get().root()->addChild(player_);
    PushStreamInfo info;
    info.videoCodec = AV_CODEC_ID_H264;
    info.width = kWidth;
    info.height = kHeight;
    player_->startPush(info, frames_, true);
  }
  ~GlassViewer() {
    receiver_.endRoute();
    if (!player_) return;
    player_->stop();
    player_->removeFromParent();
    player_->release();
  }
  void deliver(const std::string& data, bool unit) {
    if (!play_) {
      units_ += unit ? 1 : 0;
      return;
    }
    receiver_.onStreamData(data, unit);
  }
  // Key units taken by a viewer that does not play.
  size_t units() const { return units_.load(); }
  size_t drawn() const { return drawn_; }

 private:
  const bool play_;
  std::atomic<size_t> units_{0};
  std::shared_ptr<FrameQueue> frames_;
  LiveMediaReceiver receiver_;
  VideoPlayer2* player_ = nullptr;
  size_t drawn_ = 0;  // UI thread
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
// The server keeps one stream session per client address (a newer request
// from an address takes its session over), so viewers watching at once
// each come from a loopback address of their own: host 1 is 127.0.0.1,
// host 2 is 127.0.0.2, and so on.
class LanViewer {
 public:
  explicit LanViewer(int port, bool decode = true, int host = 1) : glass_(decode) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + static_cast<uint32_t>(host));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
          connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(fd_, "GET_VIDEO", 9, 0) == 9;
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
    // The relayed stream passes through the stand-in for minutes on end.
    po.keepRelayedMedia = false;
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
    controller_->setFrameRate(frameRate());
    controller_->setBitrate(2'000'000);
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
    return bench::waitFor([&] { return cameraP2P_->isRegistered(); }, std::chrono::seconds(10));
  }

  bool bindCamera(int addr) {
    int id = 0;
    bool connected = bench::waitFor(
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
  explicit RelayViewer(Stage& stage) : viewer_(stage.peer(), 44, kViewerToken) {}
  bool ok() const { return viewer_.ok(); }
  void signal(int command) { viewer_.signal(kCameraId, command); }
  // The viewer's keep-alive, every 2 s of the stream.
  void keepAlive() {
    if (Clock::now() - lastKeepAlive_ < std::chrono::seconds(2)) return;
    signal(2);
    lastKeepAlive_ = Clock::now();
  }
  // From now on what arrives goes to the viewer's end on the data
  // channel's own thread, as the program's data channel hands it over.
  void deliverTo(GlassViewer& glass) {
    viewer_.setFrameListener([&glass](const PeerFrame& f) {
      if (f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET) return;
      CameraChannelPacket::Parsed p;
      if (!CameraChannelPacket::parse(f.payload, &p) || p.cameraId != kCameraId) return;
      if (p.kind == CameraChannelPacket::kStreamHeader) return;
      glass.deliver(std::string(reinterpret_cast<const char*>(p.payload), p.payloadSize),
                    p.kind == CameraChannelPacket::kKeyUnit);
    });
  }

 private:
  GatewayViewer viewer_;
  Clock::time_point lastKeepAlive_ = Clock::now();
};

class P2PViewer {
 public:
  P2PViewer(Stage& stage, uint32_t cookie, bool decode = true)
      : stage_(stage), cookie_(cookie), glass_(decode), sink_(&glass_) {
    client_ = std::make_unique<P2PClient>("127.0.0.1", stage.rendezvous().port(), 0, stage.peer().assignAddrId(),
                                          &sink_, 0, true);
    int32_t camera = stage.cameraPeerId();
    ok_ = bench::waitFor([&] { return client_->isRegistered(); }, std::chrono::seconds(10)) &&
          client_->connectToPeer(camera) &&
          bench::waitFor([&] { return client_->getPeerState(camera) == 2; }, std::chrono::seconds(10));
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

// Pictures counted after the first kSamples / 5 drawn: the encoder's and
// the road's start-up are not what a watching viewer sees.
constexpr size_t kSkip = kSamples / 5;

bool enoughDrawn() { return RoadTrace::get().drawnCount() >= kSamples + kSkip; }

void BM_GlassToGlassLan(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    RoadTrace::get().begin();
    LanViewer viewer(stage.lanPort());
    if (!viewer.ok()) return state.SkipWithError("LAN stream server refused");
    UiLoop::get().runUntil(enoughDrawn, kRoadLimit);
  }
  RoadTrace::get().report(state, kSkip);
}

void BM_GlassToGlassRelay(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    RoadTrace::get().begin();
    GlassViewer glass;
    RelayViewer viewer(stage);
    if (!viewer.ok()) return state.SkipWithError("relay viewer did not sign in");
    viewer.deliverTo(glass);
    viewer.signal(1);
    UiLoop::get().runUntil(
        [&] {
          stage.pump();
          viewer.keepAlive();
          return enoughDrawn();
        },
        kRoadLimit);
    viewer.signal(3);
    stage.pump();
  }
  RoadTrace::get().report(state, kSkip);
}

void BM_GlassToGlassP2P(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    RoadTrace::get().begin();
    P2PViewer viewer(stage, 0x6001);
    if (!viewer.ok()) return state.SkipWithError("peer to peer did not connect");
    UiLoop::get().runUntil(enoughDrawn, kRoadLimit);
  }
  RoadTrace::get().report(state, kSkip);
}

// From the viewer's first step (connecting, asking for the stream) to its
// first picture drawn: what a tap on the camera costs before the picture.
void BM_TapToFirstPictureLan(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    const auto tap = Clock::now();
    LanViewer viewer(stage.lanPort());
    if (!viewer.ok()) return state.SkipWithError("LAN stream server refused");
    if (!UiLoop::get().runUntil([&] { return viewer.glass().drawn() > 0; }, kRoadLimit)) {
      return state.SkipWithError("no picture");
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - tap).count());
  }
}

// The first moment of each step of a tap on the way to its first picture,
// from the program's trace points: the first key frame encoded (the one a
// joining reader asks for), the first unit an output sent, the first one
// received, the first picture decoded.
class TapTrace {
 public:
  enum Step { kKeyEncoded, kSent, kReceived, kDecoded, kSteps };
  static TapTrace& get() {
    static TapTrace* trace = new TapTrace();
    return *trace;
  }
  void begin() {
    for (auto& t : at_) t.store(0);
    LiveTrace::listen(&TapTrace::onUnit, &TapTrace::onPicture);
  }
  void end() { LiveTrace::listen(nullptr, nullptr); }
  Clock::time_point at(Step step) const { return Clock::time_point(Clock::duration(at_[step].load())); }
  bool seen(Step step) const { return at_[step].load() != 0; }

 private:
  void first(Step step) {
    Clock::rep none = 0;
    at_[step].compare_exchange_strong(none, Clock::now().time_since_epoch().count());
  }
  static void onUnit(LiveTrace::Stage stage, const uint8_t* bytes, size_t size) {
    if (stage == LiveTrace::Stage::kEncoded && CameraServer::isKeyFrame(bytes, size)) get().first(kKeyEncoded);
    if (stage == LiveTrace::Stage::kSent) get().first(kSent);
    if (stage == LiveTrace::Stage::kReceived) get().first(kReceived);
  }
  static void onPicture(const uint8_t*, int, int, int) { get().first(kDecoded); }
  std::array<std::atomic<Clock::rep>, kSteps> at_{};
};

// Per step the mean over the iterations of the time since the step before.
class TapSplit {
 public:
  void add(const char* name, Clock::time_point from, Clock::time_point to) {
    if (from == Clock::time_point() || to == Clock::time_point()) return;
    sums_[name] += std::chrono::duration<double, std::milli>(to - from).count();
    counts_[name] += 1;
  }
  void report(benchmark::State& state) {
    for (auto& [name, sum] : sums_) state.counters[name] = sum / counts_[name];
  }

 private:
  std::map<std::string, double> sums_;
  std::map<std::string, int> counts_;
};

void BM_TapToFirstPictureRelay(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  TapSplit split;
  for (auto _ : state) {
    // The camera's relay of an earlier viewer is over before this one taps.
    UiLoop::get().runUntil([] { return false; }, std::chrono::milliseconds(300));
    const auto tap = Clock::now();
    GlassViewer glass;
    RelayViewer viewer(stage);
    if (!viewer.ok()) return state.SkipWithError("relay viewer did not sign in");
    const auto signedIn = Clock::now();
    TapTrace::get().begin();
    viewer.deliverTo(glass);
    viewer.signal(1);
    // The camera's controller gets the start request from the program's
    // own event-bus job on this loop, as in the window.
    bool shown = UiLoop::get().runUntil([&] { return glass.drawn() > 0; }, kRoadLimit);
    const auto drawn = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(drawn - tap).count());
    TapTrace& t = TapTrace::get();
    t.end();
    split.add("1_sign_in_ms", tap, signedIn);
    split.add("2_start_to_key_encoded_ms", signedIn, t.at(TapTrace::kKeyEncoded));
    split.add("3_key_encoded_to_first_sent_ms", t.at(TapTrace::kKeyEncoded), t.at(TapTrace::kSent));
    split.add("4_sent_to_received_ms", t.at(TapTrace::kSent), t.at(TapTrace::kReceived));
    split.add("5_received_to_decoded_ms", t.at(TapTrace::kReceived), t.at(TapTrace::kDecoded));
    split.add("6_decoded_to_drawn_ms", t.at(TapTrace::kDecoded), drawn);
    viewer.signal(3);
    stage.pump();
    if (!shown) return state.SkipWithError("no picture");
  }
  split.report(state);
}

// A long watch of one road (ORVENDALE_LONG_SECONDS, ten minutes unless
// set): the latency of the last minute against the first (after the
// start-up), and the process's memory at both ends (MemoryFigures). The
// bench keeps nothing per picture and the stand-in gateway no relayed
// media, so what grows is the program's. Printed only.
void watchLong(benchmark::State& state, const std::function<void()>& step) {
  const char* asked = getenv("ORVENDALE_LONG_SECONDS");
  const auto span = std::chrono::seconds(asked ? std::max(120, atoi(asked)) : 600);
  const auto minute = std::chrono::seconds(60);
  const auto warm = std::chrono::seconds(10);
  const auto start = Clock::now();
  RoadTrace::get().beginLong(start + warm, start + warm + minute, minute);
  MemoryFigures atMinute;
  bool noted = false;
  UiLoop::get().runUntil(
      [&] {
        step();
        if (!noted && Clock::now() - start > warm + minute) {
          atMinute = MemoryFigures::now();
          noted = true;
        }
        return Clock::now() - start >= span;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(span + minute));
  const auto end = Clock::now();
  auto median = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() / 2]; };
  std::vector<double> first = RoadTrace::get().longFirst();
  std::vector<double> last = RoadTrace::get().longLast(end);
  if (first.empty() || last.empty()) return state.SkipWithError("no pictures at one end of the watch");
  state.counters["first_minute_median_ms"] = median(first);
  state.counters["last_minute_median_ms"] = median(last);
  state.counters["creep_ms"] = median(last) - median(first);
  auto p99 = [](const std::vector<double>& v) { return v[std::min(v.size() - 1, v.size() * 99 / 100)]; };
  state.counters["first_minute_p99_ms"] = p99(first);
  state.counters["last_minute_p99_ms"] = p99(last);
  const MemoryFigures atEnd = MemoryFigures::now();
  state.counters["rss_after_1min_mb"] = atMinute.resident;
  state.counters["rss_end_mb"] = atEnd.resident;
  state.counters["rss_anon_after_1min_mb"] = atMinute.residentAnon;
  state.counters["rss_anon_end_mb"] = atEnd.residentAnon;
  state.counters["heap_after_1min_mb"] = atMinute.heapInUse;
  state.counters["heap_end_mb"] = atEnd.heapInUse;
  state.counters["heap_held_after_1min_mb"] = atMinute.heapHeld;
  state.counters["heap_held_end_mb"] = atEnd.heapHeld;
  state.counters["minutes"] = std::chrono::duration<double>(end - start).count() / 60;
}

void BM_TenMinutesLan(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    LanViewer viewer(stage.lanPort());
    if (!viewer.ok()) return state.SkipWithError("LAN stream server refused");
    watchLong(state, [] {});
  }
}

void BM_TenMinutesRelay(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    GlassViewer glass;
    RelayViewer viewer(stage);
    if (!viewer.ok()) return state.SkipWithError("relay viewer did not sign in");
    viewer.deliverTo(glass);
    viewer.signal(1);
    watchLong(state, [&] {
      stage.pump();
      viewer.keepAlive();
    });
    viewer.signal(3);
    stage.pump();
  }
}

void BM_TenMinutesP2P(benchmark::State& state) {
  Stage& stage = Stage::get();
  if (!stage.ready()) return state.SkipWithError("camera stage did not start");
  for (auto _ : state) {
    P2PViewer viewer(stage, 0x6101);
    if (!viewer.ok()) return state.SkipWithError("peer to peer did not connect");
    watchLong(state, [] {});
  }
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
    for (int i = 0; i < 3; ++i) lan.push_back(std::make_unique<LanViewer>(stage.lanPort(), false, 2 + i));
    std::vector<std::unique_ptr<P2PViewer>> p2p;
    for (uint32_t i = 0; i < 4; ++i) p2p.push_back(std::make_unique<P2PViewer>(stage, 0x7000 + i, false));
    GlassViewer relayGlass(false);
    RelayViewer relay(stage);
    relay.deliverTo(relayGlass);
    relay.signal(1);
    auto everyone = [&] {
      stage.pump();
      bool all = relayGlass.units() > 0;
      for (auto& v : lan) all &= v->glass().units() > 0;
      for (auto& v : p2p) all &= v->glass().units() > 0;
      return all;
    };
    if (!bench::waitFor(everyone, kRoadLimit)) return state.SkipWithError("not every viewer got pictures");
    double start = processCpuSeconds();
    auto end = Clock::now() + span;
    while (Clock::now() < end) {
      stage.pump();
      relay.keepAlive();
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
BENCHMARK(BM_TapToFirstPictureLan)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapToFirstPictureRelay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeEightViewers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenMinutesLan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenMinutesRelay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenMinutesP2P)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
