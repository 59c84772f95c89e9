// Two programs of one account meeting through the stand-in gateway: the
// built `orvendale` in camera mode on the synthetic webcam, run in a home of
// its own behind a NAT router, and a viewer (this process: the real link,
// live screen and decoder) in another home or on the camera's own LAN. The
// viewer reads the frame number the camera burnt into each picture at
// capture, after decoding, and sees it advance: by relay, peer to peer
// across the two NATs (a second viewer at the same time), and over the LAN.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "SyntheticVideoSource.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/media/MediaChunkReassembler.h"
#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PStreamMessage.h"
#include "core/session/AccountData.h"
#include "devicehost/ClipFeeder.h"
#include "gateway/GatewayPeer.h"
#include "gateway/PeerJson.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SessionHandlers.h"
#include "net/NetLab.h"
#include "net/P2PTestSupport.h"
#include "player/VideoPlayView.h"
#include "player/render/VideoPlayer2.h"
#include "rendezvous/RendezvousServer.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/QuickLink.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"

namespace {

using namespace std::chrono_literals;
using testsupport::eventually;

const char* kServerIp = "198.18.0.254";
constexpr int kUserId = 7;  // the fixture account's user
const std::string kCameraToken = "0123456789abcdef0123456789abcdef";
const std::string kViewerToken = "00112233445566778899aabbccddeeff";
// Small pictures keep the sanitizer-built camera's encoder light.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// An ASan-built program starting, signing in and opening its webcam on a
// busy machine; every wait ends as soon as its state is reached.
constexpr auto kSlowStep = 90s;
// Pictures whose numbers must be seen rising before a road counts.
constexpr int kAdvancing = 10;

std::string programPath() { return std::string(ORVENDALE_TEST_BINARY_DIR) + "/orvendale"; }

// The frame number burnt into the top band of a decoded picture.
int burntInCounter(const uint8_t* luma, int stride, int width, int height) {
  const int band = SyntheticVideoSource::counterBandHeight(height);
  const int cell = SyntheticVideoSource::counterCellWidth(width);
  int n = 0;
  for (int bit = 0; bit < SyntheticVideoSource::kCounterCells; ++bit) {
    n = (n << 1) | (luma[(band / 2) * stride + bit * cell + cell / 2] > 128 ? 1 : 0);
  }
  return n;
}

// Frame numbers in the order a viewer saw them; counts those that rose.
class CounterLog {
 public:
  void add(int n) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!seen_.empty() && n > seen_.back()) ++rises_;
    seen_.push_back(n);
  }
  int rises() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return rises_;
  }
  std::string text() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string out;
    for (size_t i = 0; i < seen_.size() && i < 40; ++i) out += std::to_string(seen_[i]) + " ";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> seen_;
  int rises_ = 0;
};

// Puts the calling thread into a lab host's network and back: the viewer's
// sockets, and the threads its link starts, belong to that host.
class ThreadNetwork {
 public:
  ThreadNetwork() : own_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {}
  ~ThreadNetwork() {
    leave();
    if (own_ >= 0) close(own_);
  }
  bool enter(const std::string& nsName) {
    int fd = open(("/var/run/netns/" + nsName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    entered_ = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered_;
  }
  // Before the lab goes: it ends every process whose main thread is in one
  // of its hosts.
  void leave() {
    if (entered_ && own_ >= 0) setns(own_, CLONE_NEWNET);
    entered_ = false;
  }

 private:
  const int own_;
  bool entered_ = false;
};

class CameraToViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!NetLab::available(&why)) GTEST_SKIP() << why;
    if (access(programPath().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
    testsupport::resetClientState();
    account = gatewaypeer::SessionHandlers::defaultAccount();
    mediaKey = gatewaypeer::fromHex(gatewaypeer::text(account, "mediaKey"));
    AccountData::getInstance()->setDeviceKey(mediaKey);
    lab = std::make_unique<NetLab>();
  }

  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    GatewayLinkPort::install(nullptr);
    viewer.reset();
    port.reset();
    p2pViewer.reset();
    if (camera.running()) {
      int status = camera.stop(SIGTERM, kSlowStep);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; log:\n" << cameraLog();
    }
    network.leave();
    if (lab) {
      lab->runIn("pub", [&] {
        if (peer) peer->stop();
        rendezvous.stop();
      });
    }
    relay.reset();
    session.reset();
    peer.reset();
    lab.reset();
    LanguageManager::destroyInstance();
  }

  // pub: the Internet with the gateway and the rendezvous server; natv and
  // natc: the routers of the viewer's and the camera's homes; neighbour: a
  // second PC on the camera's LAN.
  void buildInternet() {
    for (const char* h : {"pub", "natv", "natc", "viewer", "camera", "neighbour"}) ASSERT_TRUE(lab->addHost(h)) << h;
    ASSERT_TRUE(lab->bridge("pub", "wan", std::string(kServerIp) + "/24"));
    ASSERT_TRUE(lab->link("natv", "wan0", "198.18.0.1/24", "pub", "pv", ""));
    ASSERT_TRUE(lab->link("natc", "wan0", "198.18.0.2/24", "pub", "pc", ""));
    ASSERT_TRUE(lab->attach("pub", "pv", "wan") && lab->attach("pub", "pc", "wan"));
    ASSERT_TRUE(lab->link("viewer", "eth0", "10.0.1.2/24", "natv", "lan0", "10.0.1.1/24"));
    ASSERT_TRUE(lab->bridge("natc", "br0", "10.0.2.1/24"));
    ASSERT_TRUE(lab->link("camera", "eth0", "10.0.2.2/24", "natc", "c0", ""));
    ASSERT_TRUE(lab->link("neighbour", "eth0", "10.0.2.3/24", "natc", "n0", ""));
    ASSERT_TRUE(lab->attach("natc", "c0", "br0") && lab->attach("natc", "n0", "br0"));
    ASSERT_TRUE(lab->defaultRoute("viewer", "10.0.1.1") && lab->defaultRoute("camera", "10.0.2.1") &&
                lab->defaultRoute("neighbour", "10.0.2.1"));
    ASSERT_TRUE(lab->nat("natv", "wan0", true, "10.0.1.2", "41527-41528"));
    ASSERT_TRUE(lab->nat("natc", "wan0", true, "10.0.2.2", "41527-41528"));
  }

  // The stand-in gateway as its program runs it (sign-in, relay, and this
  // PC's camera served once a camera-mode program signs in), plus the
  // rendezvous server, both on the Internet host.
  void startServers() {
    gatewaypeer::PeerOptions po;
    po.bindAddress = kServerIp;
    po.stateDir = state.path();
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    session = std::make_unique<gatewaypeer::SessionHandlers>(*peer, account);
    session->install();
    session->acceptToken(kCameraToken, kUserId);
    relay = std::make_unique<gatewaypeer::RelayHandlers>(*peer, account["cameras"]);
    relay->install();
    session->setCameraOnlineListener([this](const Json::Value& record) {
      relay->serveCamera(record);
      cameraAddr = gatewaypeer::number(record, "addr_id");
    });
    // The camera captures small pictures: its record asks for them.
    session->setReplyEdit([](uint8_t cmd, const Json::Value& request, Json::Value& reply) {
      if (cmd != 18 || gatewaypeer::number(request, "mode") != 2) return;
      Json::Value& record = reply["modeInfo"]["cameraInfo"];
      Json::Value params = gatewaypeer::parse(gatewaypeer::text(record, "parameters"));
      params["video_bandwidth"] = 1;
      params["back_video_size"] = std::to_string(kWidth) + ":" + std::to_string(kHeight);
      params["back_video_index"] = 2;
      params["back_video_framerate"] = 9;  // 10 frames a second
      record["parameters"] = gatewaypeer::compact(params);
    });
    bool started = false;
    ASSERT_TRUE(lab->runIn("pub", [&] {
      RendezvousServer::Options o;
      o.lanDetect = false;
      started = peer->start() && rendezvous.start(o);
    }));
    ASSERT_TRUE(started) << "gateway or rendezvous server did not start";
  }

  // A home that signed in as this account's camera before: its role and
  // session token are stored, so the program signs in by itself.
  void prepareCameraHome() {
    std::string home = cameraHome.path();
    std::string settings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot>"
                           "<entry key=\"Mode\">2</entry><entry key=\"UserId\">" + std::to_string(kUserId) +
                           "</entry><entry key=\"isShowTutorial\">false</entry></userDefaultRoot>\n";
    ASSERT_TRUE(testsupport::writeFile(home + "/UserDefault.xml", settings));
    ASSERT_EQ(mkdir((home + "/secrets").c_str(), 0700), 0);
    std::string secrets = home + "/secrets/secrets.json";
    ASSERT_TRUE(testsupport::writeFile(secrets, "{\"Token\":\"" + kCameraToken + "\"}\n"));
    ASSERT_EQ(chmod(secrets.c_str(), 0600), 0);
  }

  void startCamera() {
    ASSERT_NO_FATAL_FAILURE(prepareCameraHome());
    std::vector<std::string> env = testsupport::environmentWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_*", "ORVENDALE_*", "XDG_DATA_HOME", "LANG", "LANGUAGE", "LC_*"});
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("ORVENDALE_HOME=" + cameraHome.path());
    env.push_back("ORVENDALE_CAPTURE_DEVICE=synthetic");
    env.push_back(std::string("ORVENDALE_GATEWAY_HOST=") + kServerIp);
    env.push_back(std::string("ORVENDALE_GATEWAY_IP=") + kServerIp);
    env.push_back("ORVENDALE_GATEWAY_PORT=" + std::to_string(peer->port()));
    env.push_back("LANG=C.UTF-8");
    ASSERT_TRUE(camera.spawn({"ip", "netns", "exec", lab->nsName("camera"), programPath()}, env, logs.file("camera.log")));
    // Signed in as the camera, and its peer-to-peer client registered.
    ASSERT_TRUE(eventually([this] { return cameraAddr.load() > 0 || !camera.running(); }, kSlowStep, 100ms))
        << cameraLog() << peerTrace();
    ASSERT_TRUE(camera.running()) << cameraLog();
  }
  std::string peerTrace() {
    std::string out = "frames:";
    for (const auto& f : peer->received()) out += " " + std::to_string(f.cmd) + "/" + std::to_string(f.type);
    out += "; connections:";
    for (const auto& c : peer->connections()) out += " " + std::to_string(c.addrId) + (c.dataChannel ? "d" : "");
    return out;
  }

  // This process as a viewer of the account, signed in from `host`.
  void signInViewer(const std::string& host, uint16_t lanPort) {
    ASSERT_TRUE(network.enter(lab->nsName(host)));
    // The viewer resumes its session on every connect: the gateway knows the
    // token, or it would send the viewer back to the sign-in screen.
    session->acceptToken(kViewerToken, kUserId);
    viewerAddr = peer->assignAddrId();
    testsupport::pointSessionAt({peer->port(), peer->publicKeyPem(), viewerAddr, kViewerToken, kUserId, 1, kServerIp});
    LinuxNetMgr::Options options = testsupport::quickLinkOptions();
    options.p2pBasePort = 0;  // the road under test has its own peer-to-peer client
    options.lanPort = lanPort;
    viewer = std::make_unique<LinuxNetMgr>(options);
    // As the program's link: its LAN endpoint and P2P client too.
    viewer->init();
    viewer->Start();
    port = std::make_unique<LinuxNetLinkPort>(viewer.get());
    GatewayLinkPort::install(port.get());
    // The gateway binds the resumed session a socket id of its own, the one
    // it checks the data channel's login against; the viewer takes that id
    // whenever the resume's answer reaches it. Binding the session a second
    // time here would leave two ids about, and an answer handled late would
    // put back the one the gateway no longer knows: every relay login then
    // refused.
    std::string socketId;
    ASSERT_TRUE(eventually(
        [&] {
          for (const auto& c : peer->connections()) {
            if (c.addrId == viewerAddr && !c.dataChannel && !c.socketId.empty()) socketId = c.socketId;
          }
          return !socketId.empty() && viewer->GetConnectState() == CONNECT_OK;
        },
        kSlowStep, 20ms));
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  }

  // This PC's camera as the account's list now shows it to viewers.
  CameraInfo listedCamera() {
    int id = gatewaypeer::number(account["thisPc"]["camera"], "id");
    for (const Json::Value& record : session->cameraList()) {
      if (gatewaypeer::number(record, "id") != id) continue;
      CameraInfo info;
      info.id = id;
      info.type = gatewaypeer::number(record, "type");
      info.name = gatewaypeer::text(record, "name");
      info.addr_id = gatewaypeer::number(record, "addr_id");
      info.parameters = gatewaypeer::text(record, "parameters");
      info.json = gatewaypeer::compact(record);
      return info;
    }
    return CameraInfo();
  }

  // The live screen opened on the camera, its frame numbers logged from
  // every picture it draws.
  VideoPlayView* openLiveScreen(const CameraInfo& info) {
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), info, false, 0, false);
    harness.runNode(view);
    return view;
  }
  bool watchPictures(VideoPlayView* view, CounterLog* log) {
    if (!stepUntil([&] { return view->isStreaming() && view->player(); })) return false;
    view->player()->setPictureCallback([log](const AVFrame* f) {
      if (f->width == kWidth && f->height == kHeight) log->add(burntInCounter(f->data[0], f->linesize[0], kWidth, kHeight));
    });
    return stepUntil([&] { return log->rises() >= kAdvancing; });
  }
  // Frames at the wall clock's pace: the gateway, the camera and the link's
  // threads all run on it, and the link's silence rule counts frame time.
  bool stepUntil(const std::function<bool()>& condition) {
    return eventually(
        [&] {
          harness.stepToNow();
          return condition();
        },
        kSlowStep, 5ms);
  }

  // What a peer-to-peer viewer received, decrypted and cut into video.
  clipfeeder::Collected p2pReceived(int cameraId) {
    MediaChunkReassembler reader(mediaKey);
    clipfeeder::Collected out;
    for (const std::string& m : p2pSink.messages()) {
      P2PStreamMessage::Parsed p;
      if (!P2PStreamMessage::parse(m, &p) || p.cameraId != static_cast<uint32_t>(cameraId)) continue;
      if (p.kind != P2PStreamMessage::kStreamHeader) reader.push(p.kind, p.payload, p.payloadSize);
    }
    clipfeeder::drain(reader, &out);
    return out;
  }
  // The frame numbers of an elementary stream, decoded by ffmpeg.
  std::vector<int> decodedCounters(const std::string& video) {
    std::string in = logs.file("p2p.h264"), out = logs.file("p2p.gray");
    if (!testsupport::writeFile(in, video)) return {};
    if (testsupport::runCommand("ffmpeg -hide_banner -loglevel error -y -f h264 -i '" + in +
                                "' -f rawvideo -pix_fmt gray '" + out + "'") != 0) {
      return {};
    }
    std::string raw = testsupport::readFile(out);
    std::vector<int> counters;
    const size_t size = static_cast<size_t>(kWidth) * kHeight;
    for (size_t off = 0; off + size <= raw.size(); off += size) {
      counters.push_back(burntInCounter(reinterpret_cast<const uint8_t*>(raw.data() + off), kWidth, kWidth, kHeight));
    }
    return counters;
  }

  std::string cameraLog() const { return testsupport::readFile(logs.file("camera.log")); }

  Json::Value account;
  std::string mediaKey;
  testsupport::TempDir state;
  testsupport::TempDir logs;
  testsupport::TempDir cameraHome;
  std::unique_ptr<NetLab> lab;
  ThreadNetwork network;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::SessionHandlers> session;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay;
  RendezvousServer rendezvous;
  std::atomic<int> cameraAddr{0};
  testsupport::ChildProcess camera;
  testsupport::SceneHarness harness;
  int viewerAddr = 0;
  std::unique_ptr<LinuxNetMgr> viewer;
  std::unique_ptr<LinuxNetLinkPort> port;
  RecordingSink p2pSink{1};
  std::unique_ptr<P2PClient> p2pViewer;
};

TEST_F(CameraToViewerTest, FromAnotherHomeByRelayAndPeerToPeerAtOnce) {
  ASSERT_NO_FATAL_FAILURE(buildInternet());
  ASSERT_NO_FATAL_FAILURE(startServers());
  ASSERT_NO_FATAL_FAILURE(startCamera());
  ASSERT_NO_FATAL_FAILURE(signInViewer("viewer", 0));

  // The account now lists this PC's camera at the program's address; its
  // live screen takes the relay (the camera is not on this LAN).
  CameraInfo info = listedCamera();
  ASSERT_GT(info.id, 0);
  EXPECT_EQ(info.addr_id, cameraAddr.load());
  VideoPlayView* view = openLiveScreen(info);
  ASSERT_EQ(view->route(), LiveRoute::kRelay);
  CounterLog relayed;
  ASSERT_TRUE(watchPictures(view, &relayed))
      << "relay phase " << int(view->relay().phase()) << ", numbers seen: " << relayed.text() << "; log:\n"
      << cameraLog();
  EXPECT_EQ(view->target()->receiver().stats().malformed, 0u);
  // The gateway's heartbeats kept the viewer's link up: a reconnect would
  // also have cut the data channel under the stream.
  EXPECT_EQ(viewer->connectCount(), 1u);

  // A second viewer meanwhile, peer to peer through both NAT routers.
  int32_t cameraPeer = 0;
  ASSERT_TRUE(eventually([&] { return (cameraPeer = rendezvous.peerIdOf(cameraAddr.load(), 1)) != 0; }, kSlowStep,
                         100ms))
      << "the camera never registered for peer to peer; log:\n" << cameraLog();
  p2pViewer = std::make_unique<P2PClient>(kServerIp, rendezvous.port(), 0, peer->assignAddrId(), &p2pSink);
  ASSERT_TRUE(eventually([&] { return p2pViewer->isRegistered(); }, kSlowStep, 20ms))
      << "the second viewer never registered; its local port: " << p2pViewer->localPort();
  ASSERT_TRUE(p2pViewer->connectToPeer(cameraPeer));
  ASSERT_TRUE(eventually([&] { return p2pViewer->getPeerState(cameraPeer) == 2; }, kSlowStep, 20ms));
  EXPECT_EQ(p2pViewer->getPeer(cameraPeer).address, "198.18.0.2") << "the camera home's public address";
  p2pViewer->sendRequest(cameraPeer, P2PStreamMessage::kLiveRequest, 0x5EED);
  ASSERT_TRUE(stepUntil([&] { return p2pReceived(info.id).keyRecords >= 3; }))
      << p2pSink.messages().size() << " messages; log:\n" << cameraLog();
  std::vector<int> counters = decodedCounters(p2pReceived(info.id).video);
  ASSERT_GT(counters.size(), static_cast<size_t>(kAdvancing));
  int rises = 0;
  for (size_t i = 1; i < counters.size(); ++i) rises += counters[i] > counters[i - 1] ? 1 : 0;
  EXPECT_GE(rises, kAdvancing);

  // The relayed screen went on showing new pictures all along.
  int before = relayed.rises();
  EXPECT_TRUE(stepUntil([&] { return relayed.rises() >= before + kAdvancing; }));
  EXPECT_EQ(view->target()->receiver().stats().malformed, 0u);
  EXPECT_EQ(viewer->connectCount(), 1u);
  p2pViewer->sendStop(cameraPeer, 0x5EED);
}

TEST_F(CameraToViewerTest, OnTheCamerasLanStraightFromItsStreamServer) {
  ASSERT_NO_FATAL_FAILURE(buildInternet());
  ASSERT_NO_FATAL_FAILURE(startServers());
  ASSERT_NO_FATAL_FAILURE(startCamera());
  // The neighbour hears the camera's announcements on the LAN port.
  ASSERT_NO_FATAL_FAILURE(signInViewer("neighbour", LinuxNetMgr::Options().lanPort));
  CameraInfo info = listedCamera();
  ASSERT_GT(info.id, 0);
  ASSERT_TRUE(eventually([&] { return AccountData::getInstance()->getLanDeviceBySerial(std::to_string(info.id)).fresh; },
                         kSlowStep, 50ms))
      << "no announcement heard; log:\n" << cameraLog();
  EXPECT_EQ(AccountData::getInstance()->getLanDeviceBySerial(std::to_string(info.id)).address, "10.0.2.2");

  VideoPlayView* view = openLiveScreen(info);
  ASSERT_EQ(view->route(), LiveRoute::kLan);
  CounterLog shown;
  ASSERT_TRUE(watchPictures(view, &shown)) << "numbers seen: " << shown.text() << "; log:\n" << cameraLog();
  EXPECT_EQ(view->route(), LiveRoute::kLan) << "fell back to the relay";
  EXPECT_EQ(viewer->connectCount(), 1u);
}

}  // namespace
