// Camera mode on a PC without a camera: the program's capture device names
// a node that does not exist. The camera screen says so instead of showing
// a live state, the log names the node and why, and no picture sizes of a
// camera that does not exist reach the service. The screen shows upright in
// a window turned landscape, and its settings button opens the settings in
// the portrait window.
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
  // the window's size; where its "No Camera", its bottom bar and its
  // settings button stand in the window; and the settings screen the
  // button opens.
  void layOutNoCamera(Image* screen, Box* notice) {
    GatewayLinkPort::install(&quietLink);
    Json::Value modeInfo;
    modeInfo["cameraInfo"] = fixtureAccount()["thisPc"]["camera"];
    AccountData::getInstance()->getCameraData()->parseCameraInfo(jsonToString(modeInfo));
    CameraMain::Hooks hooks;
    hooks.makeController = [](CameraPlayer*) -> CameraController* { return new NoCameraController(); };
    hooks.cameraSettings = [](const cocos2d::Size& size, CameraMain* returnTo) -> cocos2d::ui::Layout* {
      CameraSettingView* view = CameraSettingView::create(size, AccountData::getInstance()->getLocalCameraInfo(),
                                                          true, CameraSettingView::kReturnVideo);
      if (view) view->setParentLayout(returnTo);
      return view;
    };
    CameraMain::setHooks(hooks);
    harness->run(CameraMain::createScene());
    harness->step();
    // The window turned landscape; the notice reads across it.
    ASSERT_EQ(harness->view()->getFrameSize(), cocos2d::Size(windowSize.height, windowSize.width));
    cocos2d::Node* text = harness->findAnywhere("noCamera");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    *notice = boxOf(text);
    ASSERT_GT(notice->w, 2 * notice->h);
    ASSERT_NO_FATAL_FAILURE(shoot(screen, "no-camera"));
    cocos2d::Node* bar = harness->findAnywhere("bottomBar");
    cocos2d::Node* settings = harness->findAnywhere("settings");
    ASSERT_TRUE(bar && settings);
    cameraBottomBar = boxOf(bar);
    cameraSettingsButton = boxOf(settings);
    ASSERT_EQ(cameraBottomBar.w, static_cast<int>(windowSize.height));
    ASSERT_TRUE(harness->tap(settings));
    harness->advance(1.0f);
    auto* settingsView = dynamic_cast<CameraSettingView*>(harness->findAnywhere("CameraSettingView"));
    ASSERT_NE(settingsView, nullptr);
    ASSERT_EQ(harness->view()->getFrameSize(), windowSize);
    // Its title bar: the list waits under the loading overlay for an answer
    // the reference's link never gives, which the window's service does.
    cameraSettingsTitle = boxOf(settingsView->topBar);
    ASSERT_NO_FATAL_FAILURE(shoot(&cameraModeSettings, "camera-mode-settings"));
    harness->run(cocos2d::Scene::create());
    harness->step();
    AppHooks::install();
    AccountData::resetInstanceForTest();
    GatewayLinkPort::install(nullptr);
  }

  // The notice in the window. Text comes out a little differently here and
  // in the window, so it is told by being far nearer the screen with the
  // notice than the camera screen without it.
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

  // The bars hide after a few seconds and a tap on the picture brings them
  // back: a click at the window's centre until the bottom bar shows as laid
  // out, then one on its settings button, until the settings show.
  bool openCameraSettings(const Image& screen) {
    const Box centre{cameraBottomBar.w / 2 - 5, static_cast<int>(windowSize.width) / 2 - 5, 10, 10};
    int looks = 0;
    bool turned = eventually(
        [&] {
          if (windowIs(Box{0, 0, static_cast<int>(windowSize.width), static_cast<int>(windowSize.height)})) return true;
          Image live;
          if (!capture(&live)) return false;
          lastDifference = meanDifference(live, screen, cameraBottomBar.x, cameraBottomBar.y, cameraBottomBar.w,
                                          cameraBottomBar.h);
          lastShot = std::move(live);
          if (lastDifference < kSameScreen) {
            lastShot.saveToFile(artifactDir() + "/window-camera-bars.png", false);
            click(cameraSettingsButton);
          } else if (++looks % 6 == 0) {
            click(centre);
          }
          return false;
        },
        kSlowStep, 500ms);
    if (!turned) {
      ADD_FAILURE() << "the settings did not open; bar difference " << lastDifference;
      return false;
    }
    // The title bar's text, white on whatever background the window draws
    // behind it there and here.
    const Box& title = cameraSettingsTitle;
    int differing = title.w * title.h;
    bool shown = eventually(
        [&] {
          Image live;
          if (!capture(&live)) return false;
          differing = 0;
          for (int y = title.y; y < title.y + title.h; ++y) {
            for (int x = title.x; x < title.x + title.w; ++x) {
              differing += whiteAt(live, x, y) != whiteAt(cameraModeSettings, x, y) ? 1 : 0;
            }
          }
          lastShot = std::move(live);
          return differing * 50 < title.w * title.h;
        },
        kSlowStep, 200ms);
    lastShot.saveToFile(artifactDir() + "/window-camera-mode-settings.png", false);
    if (!shown) ADD_FAILURE() << differing << " of " << title.w * title.h << " title pixels differ";
    return shown;
  }

  static bool whiteAt(const Image& shot, int x, int y) {
    if (x < 0 || y < 0 || x >= shot.getWidth() || y >= shot.getHeight()) return false;
    const unsigned char* p = shot.getData() + (static_cast<size_t>(y) * shot.getWidth() + x) * 4;
    return p[0] > 160 && p[1] > 160 && p[2] > 160;
  }

  Box cameraBottomBar, cameraSettingsButton, cameraSettingsTitle;
  Image cameraModeSettings;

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
  // Shown upright in a landscape window, as laid out here.
  Box shape;
  ASSERT_TRUE(windowGeometry(&shape));
  EXPECT_EQ(shape.w, static_cast<int>(windowSize.height));
  EXPECT_EQ(shape.h, static_cast<int>(windowSize.width));
  EXPECT_TRUE(eventually([&] { return programLog().find("no usable camera at " + captureDevice) != std::string::npos; },
                         kSlowStep, kPoll))
      << programLog();
  EXPECT_NE(programLog().find("no such node"), std::string::npos);
  // The camera's record went to the service, without sizes.
  EXPECT_TRUE(eventually([this] { return !framesOf(34).empty(); }, kSlowStep, kPoll));
  EXPECT_FALSE(sizesReachedTheService());
  // Its settings button where it is drawn: the settings, in the portrait window.
  EXPECT_TRUE(openCameraSettings(noCamera)) << "difference " << lastDifference << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(closeProgram());
}
