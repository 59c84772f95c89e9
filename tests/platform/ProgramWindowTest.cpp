// The program as a user starts it: on a virtual X display it opens its
// window, draws the first screen, and ends cleanly (no leak reported, exit
// status 0) when the window is closed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
constexpr auto kStartBudget = 60s;  // ASan start-up on a slow machine

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The given variables replace inherited ones of the same name (the test
  // script's SDL_VIDEODRIVER=dummy among them).
  auto overridden = [&](const std::string& entry) {
    for (const std::string& e : extraEnv) {
      if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// Reaps the process once it has ended; false while it still runs after limit.
bool reaped(pid_t pid, std::chrono::milliseconds limit, int* rawStatus) {
  return testsupport::eventually([&] { return waitpid(pid, rawStatus, WNOHANG) == pid; }, limit, 20ms);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A private X server on a display number it picks itself.
class VirtualDisplay {
 public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x800x24", "-nolisten", "tcp"}, {},
                 &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }
  ~VirtualDisplay() { stop(pid_); }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Windows come and go while the program starts (the video layer probes with
// a window of its own): a request on a vanished one is not a failure.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

Window findWindow(Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) return parent;
  }
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = findWindow(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// Distinct colours in the window's pixels (a sample grid).
size_t distinctColours(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  std::set<unsigned long> colours;
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) colours.insert(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return colours.size();
}

TEST(ProgramWindow, StartsShowsTheFirstScreenAndClosesCleanly) {
  const std::string program = std::string(ORVENDALE_TEST_BINARY_DIR) + "/orvendale";
  if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built: " << program;
  VirtualDisplay xvfb;
  if (!xvfb.start()) GTEST_SKIP() << "Xvfb cannot start here";

  testsupport::TempDir home, state;
  gatewaypeer::PeerOptions options;
  options.stateDir = state.path();
  gatewaypeer::GatewayPeer peer(options);
  ASSERT_TRUE(peer.start());

  pid_t child = spawn({program}, {"DISPLAY=" + xvfb.name(), "SDL_VIDEODRIVER=x11", "ORVENDALE_HOME=" + home.path(),
                                  "ORVENDALE_GATEWAY_HOST=127.0.0.1", "ORVENDALE_GATEWAY_IP=127.0.0.1",
                                  "ORVENDALE_GATEWAY_PORT=" + std::to_string(peer.port()),
                                  // The desktop bus library keeps a buffer for the process's life.
                                  // Xvfb has no GPU: Mesa's software GL driver would be loaded and
                                  // unloaded again, leaving blocks no leak report can name.
                                  "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0",
                                  "LSAN_OPTIONS=suppressions=" + std::string(ORVENDALE_SOURCE_DIR) +
                                      "/tests/platform/lsan.supp"});
  ASSERT_GT(child, 0);

  // Whatever happens below, the program does not outlive the test.
  struct Reaper {
    pid_t pid;
    ~Reaper() { stop(pid); }
  } reaper{child};
  XSetErrorHandler(ignoreXError);
  Display* display = nullptr;
  testsupport::eventually([&] { return (display = XOpenDisplay(xvfb.name().c_str())) != nullptr; }, kStartBudget,
                          50ms);
  ASSERT_NE(display, nullptr);

  Window window = 0;
  size_t colours = 0;
  XWindowAttributes attrs{};
  testsupport::eventually(
      [&] {
        if (!window) window = findWindow(display, DefaultRootWindow(display), "Orvendale");
        if (!window || !XGetWindowAttributes(display, window, &attrs) || attrs.map_state != IsViewable) return false;
        colours = distinctColours(display, window, attrs.width, attrs.height);
        return colours > 2;  // more than a cleared window: the screen is drawn
      },
      kStartBudget, 100ms);
  int status = 0;
  if (!window || colours <= 2) {
    XCloseDisplay(display);
    FAIL() << "no drawn window titled Orvendale (window " << window << ", colours " << colours << ")";
  }
  EXPECT_EQ(attrs.width, 525);
  EXPECT_EQ(attrs.height, 700);

  // Close it as a window manager would.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);

  if (!reaped(child, 30s, &status)) {
    XCloseDisplay(display);
    FAIL() << "the program did not end after its window was closed";
  }
  reaper.pid = -1;
  XCloseDisplay(display);
  // A leak or a thread still running at exit would make the sanitizers fail
  // the process.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
