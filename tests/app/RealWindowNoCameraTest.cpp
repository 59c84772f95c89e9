// Camera mode on a PC without a camera: the program's capture device names
// a node that does not exist. The camera screen says so instead of showing
// a live state, the log names the node and why, and no picture sizes of a
// camera that does not exist reach the service.
#include "RealWindowFixture.h"

namespace {

// A capture controller that found no camera.
class NoCameraController : public testsupport::FakeCameraController {
 public:
  bool start() override { return false; }
  bool hasCamera() const override { return false; }
};

}  // namespace

class RealWindowNoCameraTest : public RealWindowFixture {
 protected:
  // This PC's camera screen as it shows without a camera, laid out here at
  // the window's size; and where its "No Camera" stands in the window.
  void layOutNoCamera(Image* screen, Box* notice) {
    GatewayLinkPort::install(&quietLink);
    Json::Value modeInfo;
    modeInfo["cameraInfo"] = fixtureAccount()["thisPc"]["camera"];
    AccountData::getInstance()->getCameraData()->parseCameraInfo(jsonToString(modeInfo));
    CameraMain::Hooks hooks;
    hooks.makeController = [](CameraPlayer*) -> CameraController* { return new NoCameraController(); };
    CameraMain::setHooks(hooks);
    harness->run(CameraMain::createScene());
    harness->step();
    cocos2d::Node* text = harness->findAnywhere("noCamera");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    *notice = boxOf(text);
    ASSERT_NO_FATAL_FAILURE(shoot(screen, "no-camera"));
    harness->run(cocos2d::Scene::create());
    harness->step();
    AppHooks::install();
    AccountData::resetInstanceForTest();
    GatewayLinkPort::install(nullptr);
  }

  // The notice in the window. Turned text comes out a little differently
  // here and in the window (about 10 of 255 apart), so it is told by being
  // far nearer the screen with the notice than the camera screen without
  // it (about 37 apart).
  bool noticeShows(const Image& with, const Box& box) {
    double without = 0;
    bool shown = eventually(
        [&] {
          Image live;
          if (!capture(&live)) return false;
          lastDifference = meanDifference(live, with, box.x, box.y, box.w, box.h);
          without = meanDifference(live, expected.camera, box.x, box.y, box.w, box.h);
          lastShot = std::move(live);
          return lastDifference * 2 < without;
        },
        kSlowStep, 200ms);
    lastShot.saveToFile(artifactDir() + "/window-no-camera.png", false);
    if (!shown) ADD_FAILURE() << "difference " << lastDifference << " to the notice, " << without << " without it";
    return shown;
  }

  // Whether any camera edit the service received offers picture sizes.
  bool sizesReachedTheService() const {
    for (const gatewaypeer::PeerFrame& f : framesOf(34)) {
      Json::Value edit = gatewaypeer::parse(f.payload);
      Json::Value parameters = gatewaypeer::parse(gatewaypeer::text(edit, "parameters"));
      if (parameters.isMember("backVideoSizes") || parameters.isMember("frontVideoSizes")) return true;
    }
    return false;
  }
};

TEST_F(RealWindowNoCameraTest, TheCameraScreenSaysThereIsNoCamera) {
  Image noCamera;
  Box notice;
  ASSERT_NO_FATAL_FAILURE(layOutNoCamera(&noCamera, &notice));

  // Signed in once as a viewer, as a newcomer does.
  ASSERT_NO_FATAL_FAILURE(reachLoginAsNewcomer());
  ASSERT_NO_FATAL_FAILURE(typeCredentialsAndLogIn());
  ASSERT_TRUE(
      eventually([this] { return session->loginCount() == 1 && sessionRequestAfterLast(17); }, kSlowStep, kPoll))
      << "logins " << session->loginCount() << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(closeProgram());

  // The role saved for this PC becomes camera, and the capture device names
  // a node that is not there: the next start signs in as the account's
  // camera and opens the camera screen, which has nothing to capture.
  std::string settingsPath = home.file("home/UserDefault.xml");
  std::string settings = testsupport::readFile(settingsPath);
  const std::string viewer = "<entry key=\"Mode\">1</entry>";
  size_t saved = settings.find(viewer);
  ASSERT_NE(saved, std::string::npos) << settings;
  settings.replace(saved, viewer.size(), "<entry key=\"Mode\">2</entry>");
  ASSERT_TRUE(testsupport::writeFile(settingsPath, settings));
  captureDevice = home.file("video0");
  size_t reloginsBefore = framesOf(18).size();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_TRUE(eventually([&] { return framesOf(18).size() > reloginsBefore && sessionRequestAfterLast(18); },
                         kSlowStep, kPoll))
      << programLog();
  EXPECT_EQ(gatewaypeer::parse(framesOf(18).back().payload)["mode"].asInt(), 2);
  EXPECT_TRUE(noticeShows(noCamera, notice)) << programLog();
  EXPECT_TRUE(eventually([&] { return programLog().find("no usable camera at " + captureDevice) != std::string::npos; },
                         kSlowStep, kPoll))
      << programLog();
  EXPECT_NE(programLog().find("no such node"), std::string::npos);
  // The camera's record went to the service, without sizes.
  EXPECT_TRUE(eventually([this] { return !framesOf(34).empty(); }, kSlowStep, kPoll));
  EXPECT_FALSE(sizesReachedTheService());
  ASSERT_NO_FATAL_FAILURE(closeProgram());
}
