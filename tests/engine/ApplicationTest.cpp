#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/MainLoopWake.h"
#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

using namespace cocos2d;

namespace {

class App : public Application {
 public:
  bool launch = true;
  int launched = 0;
  int frames = 0;
  bool applicationDidFinishLaunching() override {
    ++launched;
    if (!launch) return false;
    GLView* view = GLViewImpl::createWithRect("Orvendale", Rect(0, 0, 100, 100));
    Director::getInstance()->setOpenGLView(view);
    Director::getInstance()->setAnimationInterval(0.001f);
    Scene* s = Scene::create();
    s->schedule([this](float) {
      if (++frames == 3) Director::getInstance()->end();
    }, "count");
    Director::getInstance()->runWithScene(s);
    return true;
  }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};

}  // namespace

TEST(Application, FailedLaunchReturnsWithoutALoop) {
  App app;
  app.launch = false;
  EXPECT_EQ(Application::getInstance(), &app);
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.launched, 1);
}

TEST(Application, RunsFramesUntilTheDirectorEnds) {
  App app;
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.frames, 3);
  EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
  EXPECT_EQ(app.getTargetPlatform(), ApplicationProtocol::Platform::OS_LINUX);
}

TEST(Application, OpensOnlyWebAddressesWithTheAddressAsOneArgument) {
  testsupport::TempDir dir;
  std::string opener = dir.file("opener.sh");
  ASSERT_TRUE(testsupport::writeFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" >> " + dir.file("calls") + "\n"));
  ASSERT_EQ(testsupport::runCommand("chmod +x " + opener), 0);
  Application::setUrlOpenerForTest(opener);
  App app;
  EXPECT_TRUE(app.openURL("https://example.invalid/a b;$(touch x)"));
  EXPECT_FALSE(app.openURL("file:///etc/passwd"));
  EXPECT_FALSE(app.openURL("javascript:alert(1)"));
  EXPECT_FALSE(app.openURL(""));
  EXPECT_FALSE(app.openURL("http://x/\nrm"));
  Application::setUrlOpenerForTest("xdg-open");
  EXPECT_EQ(testsupport::readFile(dir.file("calls")), "1|https://example.invalid/a b;$(touch x)");
}

// The main loop's wait between frames ends when another thread has
// something new to show (a decoded picture), not at the end of the frame
// interval; a notice that came while a frame ran counts for the next wait.
TEST(MainLoopWake, ANoticeEndsTheWaitBetweenFrames) {
  using Clock = std::chrono::steady_clock;
  MainLoopWake& wake = MainLoopWake::instance();
  wake.waitUntil(Clock::now());  // whatever came before this test
  EXPECT_FALSE(wake.waitUntil(Clock::now() + std::chrono::milliseconds(5)));
  // A ceiling far beyond any run: only the notice can end these waits.
  const auto ceiling = std::chrono::seconds(30);
  std::thread decoder([&] { wake.notify(); });
  decoder.join();
  EXPECT_TRUE(wake.waitUntil(Clock::now() + ceiling));
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wake.notify();
  });
  EXPECT_TRUE(wake.waitUntil(Clock::now() + ceiling));
  later.join();
}
