#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "cocos2d.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace cocos2d;

namespace {

// An X server of our own; the display number comes back through -displayfd.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The read end may itself be fd 3: close it before 3 is filled.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("800x800x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    int n = -1;
    if (in && fscanf(in, "%d", &n) == 1) display_ = ":" + std::to_string(n);
    if (in) fclose(in);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace

TEST(Window, OpensWithTitleAndSizeAndShowsTheScene) {
  Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb could not start here";
#if defined(__SANITIZE_ADDRESS__)
  // The X and desktop-bus client libraries keep per-process state that is
  // never freed; this test's allocations are not leak-checked.
  __lsan_disable();
#endif
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  Director* d = Director::getInstance();
  d->reset();
  GLView* view = GLViewImpl::createWithRect("Orvendale", Rect(0, 0, 525, 700));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->isHeadless());
  view->setDesignResolutionSize(640, 853.33f, ResolutionPolicy::SHOW_ALL);
  d->setOpenGLView(view);
  Scene* scene = Scene::create();
  LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255), 320, 853);
  scene->addChild(red);
  d->runWithScene(scene);
  d->mainLoop(1.0f / 60);
  d->drawScene();
  view->pollEvents();
  Image shot;
  ASSERT_TRUE(view->readPixels(&shot));
  EXPECT_EQ(shot.getWidth(), 525);
  EXPECT_EQ(shot.getHeight(), 700);
  const unsigned char* left = shot.getData() + (static_cast<size_t>(350) * 525 + 100) * 4;
  const unsigned char* right = shot.getData() + (static_cast<size_t>(350) * 525 + 450) * 4;
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(right[0], 0);

  std::string tree;
  int rc = testsupport::runCommand("xwininfo -root -tree -display " + x.display(), &tree);
  if (rc == 0) {
    EXPECT_NE(tree.find("\"Orvendale\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("525x700"), std::string::npos) << tree;
  }
  // Turned to landscape: the X window, what is drawn and what is read back
  // all take the new size.
  view->setFrameSize(700, 525);
  view->setDesignResolutionSize(853.33f, 640, ResolutionPolicy::SHOW_ALL);
  view->pollEvents();
  d->mainLoop(1.0f / 60);
  d->drawScene();
  ASSERT_TRUE(view->readPixels(&shot));
  EXPECT_EQ(shot.getWidth(), 700);
  EXPECT_EQ(shot.getHeight(), 525);
  // The red layer is 320 of 853.33 points wide: 262 of 700 pixels.
  EXPECT_EQ(shot.getData()[(static_cast<size_t>(260) * 700 + 200) * 4], 255);
  EXPECT_EQ(shot.getData()[(static_cast<size_t>(260) * 700 + 400) * 4], 0);
  if (testsupport::runCommand("xwininfo -root -tree -display " + x.display(), &tree) == 0) {
    // Turned about its centre, it stays on the 800 x 800 screen.
    const size_t at = tree.find("700x525+");
    ASSERT_NE(at, std::string::npos) << tree;
    int left = -1, top = -1;
    ASSERT_EQ(sscanf(tree.c_str() + at, "700x525+%d+%d", &left, &top), 2) << tree;
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + 700, 800);
    EXPECT_LE(top + 525, 800);
  }
  d->reset();
  d->setOpenGLView(nullptr);
  AutoreleasePool::getInstance()->clear();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

// A display named in the environment that does not answer (here a number no
// X server of this machine holds): the view draws off-screen and says why,
// after asking the display again, instead of SDL handing it a window on its
// own off-screen driver that nobody sees and that no log line mentions.
TEST(Window, ADisplayThatDoesNotAnswerLeavesTheViewOffScreenAndSaysSo) {
  const int number = 50000 + getpid() % 10000;
  if (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) GTEST_SKIP() << "display in use";
  const char* display = getenv("DISPLAY");
  const char* driver = getenv("SDL_VIDEODRIVER");
  std::string keptDisplay = display ? display : "", keptDriver = driver ? driver : "";
  setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  testsupport::LogCapture log;
  GLView* view = GLViewImpl::createWithRect("Orvendale", Rect(0, 0, 525, 700));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isHeadless());
  EXPECT_EQ(log.matching({"GLView: display :" + std::to_string(number) + " did not answer", "try 1 of"}).size(), 1u);
  EXPECT_EQ(log.matching({"drawing off-screen"}).size(), 1u);
  AutoreleasePool::getInstance()->clear();
  for (auto [name, value, had] : {std::tuple{"DISPLAY", keptDisplay, display != nullptr},
                                  std::tuple{"SDL_VIDEODRIVER", keptDriver, driver != nullptr}}) {
    if (had) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
}
