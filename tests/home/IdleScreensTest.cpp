// A screen where nothing moves draws nothing: the main loop draws a frame
// only when the engine's revision moved, so a screen that marks its frame
// changed while nothing changes costs a whole redraw every frame (half a
// core under a software GL). Each case brings a screen up, lets what moves
// on the way there settle, and then expects a second of frames to leave the
// revision where it was.
#include <gtest/gtest.h>

#include <functional>

#include "HomeFixture.h"
#include "renderer/Renderer.h"

using namespace hometest;

namespace {

// Past every slide, fade and delayed build of these screens.
constexpr float kSettleSeconds = 2.0f;
constexpr float kIdleSeconds = 1.0f;

}  // namespace

TEST_F(HomeTest, IdleScreensLeaveTheFrameAlone) {
  struct Case {
    const char* what;
    std::function<void(Main*)> bringUp;
  } cases[] = {
      {"the home", [](Main*) {}},
      {"the side menu over the home", [](Main* main) { main->onMenuKey(); }},
      {"a dialog over the home", [](Main*) { PopListView::showMessage("note", "", nullptr); }},
      {"the exit question", [](Main* main) { main->onBackKey(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Main* main = showHome();
    ASSERT_NE(main, nullptr);
    c.bringUp(main);
    harness.advance(kSettleSeconds);
    const uint64_t settled = cocos2d::Renderer::revision();
    harness.advance(kIdleSeconds);
    EXPECT_EQ(cocos2d::Renderer::revision(), settled) << "a frame was marked changed with nothing new to show";
  }
}
