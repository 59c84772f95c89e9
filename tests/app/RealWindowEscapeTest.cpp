// Escape with the text page open over a screen that leaves on back: the
// camera's settings from its video screen, its name row's page, Escape, then
// typing and Return as a person would. The program lives on, the page is
// gone, the settings screen is still there and takes nothing typed.
#include "RealWindowFixture.h"

class RealWindowEscapeTest : public RealWindowFixture {
 protected:
  void signIn() {
    ASSERT_NO_FATAL_FAILURE(reachLoginAsNewcomer());
    ASSERT_NO_FATAL_FAILURE(typeCredentialsAndLogIn());
    ASSERT_NO_FATAL_FAILURE(closeNewsToHome());
  }

};

TEST_F(RealWindowEscapeTest, EscapeOverTheNamePageClosesItAndTypingAfterwardsTakesNothing) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_NO_FATAL_FAILURE(click(expected.cameraTile));
  ASSERT_TRUE(waitForScreen(expected.video, "video", &expected.videoNameBand)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.videoSettings));
  ASSERT_TRUE(waitForScreen(expected.cameraSettings, "camera-settings")) << "difference " << lastDifference;

  // The name row opens its text page over the whole window.
  ASSERT_NO_FATAL_FAILURE(click(expected.cameraNameRow));
  ASSERT_TRUE(eventually(
      [this] {
        Image live;
        if (!capture(&live)) return false;
        lastShot = std::move(live);
        return meanDifference(lastShot, expected.cameraSettings, 0, 0, lastShot.getWidth(), lastShot.getHeight()) >
               kSameScreen;
      },
      kSlowStep, kPoll))
      << "the name page did not open; log:\n" << programLog();
  lastShot.saveToFile(artifactDir() + "/window-name-page.png", false);

  // Escape closes the page as its back button does; the settings stay.
  ASSERT_EQ(x("xdotool key --window " + window + " Escape"), 0);
  EXPECT_TRUE(waitForScreen(expected.cameraSettings, "after-escape")) << "difference " << lastDifference;
  ASSERT_EQ(x("xdotool type --delay 30 'Front door'"), 0);
  ASSERT_EQ(x("xdotool key --window " + window + " Return"), 0);
  // The row still shows the camera's own name, as laid out here.
  EXPECT_TRUE(waitForScreen(expected.cameraSettings, "after-typing", &expected.cameraNameRow))
      << "difference " << lastDifference;
  ASSERT_TRUE(program.running()) << "the program ended; log:\n" << programLog();

  // Done saves what the screen holds: the name as it was.
  ASSERT_NO_FATAL_FAILURE(click(expected.settingsDone));
  ASSERT_TRUE(eventually([this] { return homeSide->cameraEdits(kLiveCameraAddr).size() == 1; }, kSlowStep, kPoll))
      << programLog();
  EXPECT_EQ(homeSide->cameraEdits(kLiveCameraAddr)[0]["name"].asString(), "Garden");
  ASSERT_NO_FATAL_FAILURE(closeProgram());
}
