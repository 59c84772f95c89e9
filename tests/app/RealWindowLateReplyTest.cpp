// A scene run whose answer comes after the waiting overlay gave up: the
// overlay says so after its two minutes, the user closes its notice, and
// the answer that comes then still says the scene ran. A road of its own,
// so that its two minutes of waiting run beside the sign-in road's.
#include "RealWindowFixture.h"

class RealWindowLateReplyTest : public RealWindowFixture {};

TEST_F(RealWindowLateReplyTest, AScenesAnswerAfterTheOverlayGaveUpStillShows) {
  ASSERT_NO_FATAL_FAILURE(reachLoginAsNewcomer());
  ASSERT_NO_FATAL_FAILURE(typeCredentialsAndLogIn());
  ASSERT_NO_FATAL_FAILURE(closeNewsToHome());
  ASSERT_NO_FATAL_FAILURE(click(expected.menuButton));
  ASSERT_TRUE(waitForScreen(expected.menu, "menu")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.sceneRow));
  ASSERT_TRUE(waitForScreen(expected.sceneList, "scene-list")) << "difference " << lastDifference;
  // The stand-in's answer held: the overlay gives up after its wait and
  // says so, and the user closes the notice. The answer that comes then
  // still says the scene ran, and OK leads back to the list.
  automation->holdNextRunReply();
  ASSERT_NO_FATAL_FAILURE(click(expected.welcomeHome));
  ASSERT_TRUE(eventually([this] { return automation->runs() == std::vector<int>{32}; }, kSlowStep, kPoll));
  ASSERT_TRUE(waitForScreen(expected.sceneRunTimedOut, "scene-run-timed-out", nullptr, kOverlayGivesUp))
      << "difference " << lastDifference << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(click(expected.timedOutOk));
  ASSERT_TRUE(waitForScreen(expected.sceneList, "scene-list-after-notice")) << "difference " << lastDifference;
  ASSERT_TRUE(automation->releaseRunReply());
  ASSERT_TRUE(waitForScreen(expected.sceneRun, "scene-run-late")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.sceneRunOk));
  ASSERT_TRUE(waitForScreen(expected.sceneList, "scene-list-after-late-run")) << "difference " << lastDifference;
  EXPECT_EQ(automation->runs(), (std::vector<int>{32})) << "a run went out that the user did not ask for";
  ASSERT_NO_FATAL_FAILURE(click(expected.sceneListBack));
  ASSERT_TRUE(waitForScreen(expected.home, "home-from-scenes")) << "difference " << lastDifference;
}
