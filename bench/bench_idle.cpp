// The real program in a real window (an X server of its own, Mesa's
// software GL: no GPU) signed in to the stand-in gateway, idling on one
// screen after another: the home, the side menu, a dialog, and the live
// video of one 1080p stream. Per screen: the CPU of the whole program (every
// thread: the UI thread, the GL rasteriser's threads, the network threads),
// the X server's CPU beside it, and the program's resident memory. Nothing
// moving on a screen should cost nothing; figures are printed, never
// asserted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/UserDefault.h"
#include "gateway/GatewayPeer.h"
#include "gateway/HomeHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SecurityHandlers.h"
#include "gateway/SessionHandlers.h"
#include "gateway/SyntheticCamera.h"
#include "gateway/ZWaveHandlers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// Settling after a step (the screen's own delayed builds, the first
// pictures), then the span whose CPU is counted.
constexpr auto kSettle = 4s;
constexpr auto kSpan = 10s;
// The window is 525 x 700 over a 640 x 853 design: window pixels per design
// point, and the home's widgets in design points from the top left.
constexpr double kScale = 525.0 / 640.0;
struct Point {
  double x, y;
};
constexpr Point kMenuButton{40, 40};
// The first row of tiles: 80 points of title bar, tiles of 200 x 190 from
// x = 10, centred 100 below the row's top; the second is Garden (12).
constexpr Point kGardenTile{320, 180};

std::string tempFolder() {
  char name[] = "/tmp/orvendale-idle-XXXXXX";
  return mkdtemp(name) ? name : "";
}

class Child {
 public:
  bool spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
             int keepFd = -1) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (keepFd >= 0) dup2(keepFd, 3);
      std::vector<char*> args, envp;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
      args.push_back(nullptr);
      envp.push_back(nullptr);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    return true;
  }
  ~Child() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// User plus system time of every thread of a process, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields 3.. after the name: state is field 3, utime 14, stime 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

int run(const std::string& command) { return std::system(command.c_str()); }

// The stand-in gateway, the X server and the program, signed in on the home
// (its saved session: the stand-in knows the token), started once.
class Stage {
 public:
  // Ended at exit: the program and the X server go with the benchmark.
  static Stage& get() {
    static Stage stage;
    return stage;
  }
  ~Stage() {
    program_.stop();
    xserver_.stop();
    // The peer's thread runs the handlers: it ends before they go.
    if (peer_) peer_->stop();
    if (camera_) camera_->stop();
  }
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void click(Point p) {
    run("DISPLAY=" + display_ + " xdotool mousemove --window " + window_ + " " +
        std::to_string(static_cast<int>(p.x * kScale)) + " " + std::to_string(static_cast<int>(p.y * kScale)) +
        " click 1");
  }
  // Through the X server's test extension to the focused window, as a
  // keyboard types (a key sent to a window directly is not taken).
  void key(const std::string& name) {
    run("DISPLAY=" + display_ + " xdotool windowfocus --sync " + window_ + " key " + name);
  }

  // The program's and the X server's CPU over the span (cores), and the
  // program's resident memory at its end.
  // With ORVENDALE_BENCH_SHOTS set to a folder, the screen as measured is
  // saved there as <name>.png (to see that each step showed what it should).
  void measure(benchmark::State& state, const std::string& name) {
    std::this_thread::sleep_for(kSettle);
    if (const char* shots = getenv("ORVENDALE_BENCH_SHOTS")) {
      run("ffmpeg -loglevel error -y -f x11grab -video_size 800x800 -i " + display_ + " -frames:v 1 " + shots + "/" +
          name + ".png");
    }
    const double program = cpuSeconds(program_.pid()), server = cpuSeconds(xserver_.pid());
    std::this_thread::sleep_for(kSpan);
    const double span = std::chrono::duration<double>(kSpan).count();
    state.counters["program_cpu_pct_core"] = 100 * (cpuSeconds(program_.pid()) - program) / span;
    state.counters["xserver_cpu_pct_core"] = 100 * (cpuSeconds(xserver_.pid()) - server) / span;
    state.counters["rss_mb"] = residentMbOf(program_.pid());
  }
  double residentMb() const { return residentMbOf(program_.pid()); }
  uint64_t framesSent() const { return camera_ ? camera_->framesSent() : 0; }

 private:
  Stage() { ready_ = setUp(); }

  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }

  bool setUp() {
    for (const char* tool : {"Xvfb", "xdotool", "ffmpeg"}) {
      if (run(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) return fail(std::string("no ") + tool);
    }
    folder_ = tempFolder();
    if (folder_.empty()) return fail("no temporary folder");
    if (!startXServer()) return fail("Xvfb did not start");
    if (!startGateway()) return fail("the stand-in gateway did not start");
    seedSession();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("SDL_", 0) == 0 || v.rfind("ORVENDALE_", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("DISPLAY=" + display_);
    env.push_back("ORVENDALE_HOME=" + folder_ + "/home");
    env.push_back("ORVENDALE_GATEWAY_HOST=127.0.0.1");
    env.push_back("ORVENDALE_GATEWAY_IP=127.0.0.1");
    env.push_back("ORVENDALE_GATEWAY_PORT=" + std::to_string(peer_->port()));
    const std::string program = std::string(ORVENDALE_TEST_BINARY_DIR) + "/orvendale";
    // ORVENDALE_BENCH_WRAPPER runs the program under a tool, e.g.
    // "heaptrack -o /tmp/idle" to see what holds its memory.
    std::vector<std::string> argv;
    if (const char* wrapper = getenv("ORVENDALE_BENCH_WRAPPER")) {
      std::istringstream words(wrapper);
      for (std::string w; words >> w;) argv.push_back(w);
    }
    argv.push_back(program);
    if (!program_.spawn(argv, env, folder_ + "/program.log")) return fail("the program did not start");
    const auto end = Clock::now() + 60s;
    while (Clock::now() < end && !findWindow()) std::this_thread::sleep_for(200ms);
    if (window_.empty()) return fail("no window");
    while (Clock::now() < end && session_->loginCount() < 1) std::this_thread::sleep_for(100ms);
    return session_->loginCount() >= 1 ? true : fail("no sign-in reached the stand-in");
  }

  bool startXServer() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    bool started = xserver_.spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "800x800x24", "-nolisten", "tcp"},
                                  {"PATH=/usr/bin:/bin"}, folder_ + "/xvfb.log", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + 30s;
    while (started && Clock::now() < end) {
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  bool startGateway() {
    gatewaypeer::PeerOptions options;
    options.stateDir = folder_;
    peer_ = std::make_unique<gatewaypeer::GatewayPeer>(options);
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    session_ = std::make_unique<gatewaypeer::SessionHandlers>(*peer_, account);
    session_->install();
    session_->acceptToken(kToken, account["userId"].asInt());
    // No system message: the home shows nothing over its tiles.
    Json::Value store = gatewaypeer::HomeHandlers::defaultStore();
    store["messages"] = Json::Value(Json::arrayValue);
    home_ = std::make_unique<gatewaypeer::HomeHandlers>(*peer_, account, store);
    home_->install();
    relay_ = std::make_unique<gatewaypeer::RelayHandlers>(*peer_, account["cameras"]);
    relay_->install();
    camera_ = std::make_unique<gatewaypeer::SyntheticCamera>(
        *peer_, gatewaypeer::fromHex(gatewaypeer::text(account, "mediaKey")));
    if (makeClip1080(folder_ + "/clip.ts") && camera_->load(folder_ + "/clip.ts") && camera_->start()) {
      relay_->setSyntheticCamera(camera_.get());
    }
    zwave_ = std::make_unique<gatewaypeer::ZWaveHandlers>(*peer_, account,
                                                          gatewaypeer::ZWaveHandlers::defaultStore());
    zwave_->install();
    session_->setZWaveLists(
        [this](Json::Value& controllers, Json::Value& devices) { zwave_->fillLoginLists(controllers, devices); });
    security_ = std::make_unique<gatewaypeer::SecurityHandlers>(*peer_, account);
    security_->install();
    session_->setPanelState([this] { return security_->state(); });
    return peer_->start();
  }

  // The stand-in camera's clip at 1080p25: a key frame a second, as a
  // camera sends.
  static bool makeClip1080(const std::string& path) {
    return run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i "
               "sine=frequency=440:sample_rate=8000 -t 20 -c:v libx264 -preset veryfast -tune zerolatency "
               "-profile:v baseline -pix_fmt yuv420p -g 25 -bf 0 -x264-params repeat-headers=1 -c:a aac -ar 8000 "
               "-ac 1 -b:a 24k -f mpegts " +
               path) == 0;
  }

  // The session a sign-in leaves behind: the next start signs in by itself.
  void seedSession() {
    mkdir((folder_ + "/home").c_str(), 0700);
    setenv("ORVENDALE_HOME", (folder_ + "/home").c_str(), 1);
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
    settings->setIntegerForKey("Mode", 1);
    settings->setIntegerForKey("UserId", account["userId"].asInt());
    settings->setStringForKey("Token", kToken);
    settings->setBoolForKey("isShowTutorial", false);
    settings->flush();
  }

  bool findWindow() {
    std::string out;
    FILE* p = popen(("DISPLAY=" + display_ + " xdotool search --name '^Orvendale$' 2>/dev/null").c_str(), "r");
    if (!p) return false;
    char line[64] = {};
    if (fgets(line, sizeof line, p)) out = line;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    window_ = out;
    return !window_.empty();
  }

  bool ready_ = false;
  std::string error_;
  std::string folder_;
  std::string display_;
  std::string window_;
  Child xserver_;
  Child program_;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer_;
  std::unique_ptr<gatewaypeer::SessionHandlers> session_;
  std::unique_ptr<gatewaypeer::HomeHandlers> home_;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay_;
  std::unique_ptr<gatewaypeer::SyntheticCamera> camera_;
  std::unique_ptr<gatewaypeer::ZWaveHandlers> zwave_;
  std::unique_ptr<gatewaypeer::SecurityHandlers> security_;
};

#define STAGE_OR_SKIP()                                      \
  Stage& stage = Stage::get();                               \
  if (!stage.ready()) return state.SkipWithError(stage.error().c_str())

void BM_IdleHome(benchmark::State& state) {
  STAGE_OR_SKIP();
  for (auto _ : state) stage.measure(state, "home");
}

void BM_IdleMenu(benchmark::State& state) {
  STAGE_OR_SKIP();
  for (auto _ : state) {
    stage.click(kMenuButton);
    stage.measure(state, "menu");
    stage.click(kMenuButton);
  }
}

// The back key on the home asks whether to leave: a dialog over the home;
// a second back key closes it.
void BM_IdleDialog(benchmark::State& state) {
  STAGE_OR_SKIP();
  for (auto _ : state) {
    stage.key("Escape");
    stage.measure(state, "dialog");
    stage.key("Escape");
  }
}

// The Garden camera's live video, relayed from the stand-in's 1080p25
// camera: the whole viewer's CPU and memory with one stream playing.
void BM_LiveOne1080pStream(benchmark::State& state) {
  STAGE_OR_SKIP();
  for (auto _ : state) {
    const uint64_t before = stage.framesSent();
    stage.click(kGardenTile);
    stage.measure(state, "live");
    state.counters["camera_frames_sent"] = static_cast<double>(stage.framesSent() - before);
    stage.key("Escape");
    // Back on the home: what the stream held should be given back.
    std::this_thread::sleep_for(kSettle);
    state.counters["rss_after_leaving_mb"] = stage.residentMb();
  }
}

}  // namespace

BENCHMARK(BM_IdleHome)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveOne1080pStream)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleMenu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleDialog)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
