// A newcomer who picks this PC's role before signing in: the hub, with the
// account's IP camera on its home, and from there back to the viewer.
#include "RealWindowFixture.h"

#include <unistd.h>

#include "account/ChangeMode.h"
#include "core/link/SessionState.h"
#include "core/session/HubData.h"
#include "home/HubLayout.h"
#include "home/HubListItem.h"

namespace {

// Any address: the reference hub lists the cameras at its own one.
constexpr int kReferenceAddr = 4242;
// The account's other hub camera ("Driveway"), which cannot be reached.
constexpr int kUnreachableCameraId = 13;

size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

}  // namespace

class RealWindowRoleTest : public RealWindowFixture {
 protected:
  // The account's hub camera out of reach (a private address in the
  // fixture) is here a loopback port bound with nothing listening: the
  // hub's tries are refused at once and never leave this machine.
  RealWindowRoleTest() { keepCameraOnLoopback(kUnreachableCameraId); }

  struct RoleScreens {
    Image choice, hubHome, hubHomeIdle, switchChoice, menuEnd, viewerSwitch;
    Box roleButton, hubRow, hubCameraName, hubCameraState, hubRoleButton, appRow;
    Box menuList, menuDragFrom, menuDragTo, switchRow, viewerApp;
  };

  // The login screen's role button, the choice it opens, the hub's home as
  // the fixture's hub with its IP camera, and the choice its bar opens.
  void layOutRoleScreens(RoleScreens* out) {
    harness->run(LoginScene::createScene());
    harness->step();
    cocos2d::Node* role = harness->findAnywhere("role");
    ASSERT_NE(role, nullptr);
    out->roleButton = boxOf(role);

    harness->run(ChangeMode::createScene());
    ASSERT_NO_FATAL_FAILURE(shoot(&out->choice, "role-choice"));
    cocos2d::Node* hub = harness->find("ChangeMode/hub");
    ASSERT_NE(hub, nullptr);
    out->hubRow = boxOf(hub);

    GatewayLinkPort::install(&quietLink);
    AccountData* data = AccountData::getInstance();
    data->setMode(kModeHub);
    Json::Value account = fixtureAccount();
    Json::Value modeInfo;
    modeInfo["hubInfo"] = account["thisPc"]["hub"];
    data->getHubData()->parseHubInfo(jsonToString(modeInfo));
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = kReferenceAddr; });
    // As the stand-in lists the IP camera once this PC is its hub.
    Json::Value list(Json::arrayValue);
    for (Json::Value camera : account["cameras"]) {
      if (camera["id"].asInt() == kRtspCameraId) {
        camera["type"] = 2;
        camera["hub_id"] = account["thisPc"]["hub"]["id"];
        camera["addr_id"] = kReferenceAddr;
      }
      list.append(camera);
    }
    // The hub records the IP camera: its row reads "Rec".
    bool recording = true;
    HubLayout::Hooks hooks;
    hooks.recording = [&recording](int cameraId) { return recording && cameraId == kRtspCameraId; };
    hooks.roleChoice = [](const cocos2d::Size& size) -> cocos2d::ui::Layout* {
      return ChangeMode::createWithSize(size);
    };
    HubLayout::setHooks(hooks);
    auto* home = HubLayout::create(designSize);
    ASSERT_NE(home, nullptr);
    cocos2d::Scene* scene = cocos2d::Scene::create();
    scene->addChild(home);
    harness->run(scene);
    harness->step();
    Json::Value reply;
    reply["status"] = 1;
    reply["list"] = list;
    deliver(36, jsonToString(reply));
    ASSERT_NO_FATAL_FAILURE(shoot(&out->hubHome, "hub-home"));
    HubListItem* row = nullptr;
    for (HubListItem* r : home->rows())
      if (r->getTag() == kRtspCameraId) row = r;
    ASSERT_NE(row, nullptr) << "the IP camera is not on the reference hub";
    // Its name and address, left of the state.
    out->hubCameraName = boxOf(row);
    out->hubCameraName.w /= 2;
    // Its state: where "Rec" and "Idle" are written.
    cocos2d::Node* state = row->getChildByName("state");
    ASSERT_NE(state, nullptr);
    const Box rec = boxOf(state);
    // The same home with the camera idle, to show the state box tells the
    // two apart.
    recording = false;
    ASSERT_NO_FATAL_FAILURE(shoot(&out->hubHomeIdle, "hub-home-idle"));
    // Every screen's hooks as the program has them again.
    AppHooks::install();
    const Box idle = boxOf(state);
    Box& both = out->hubCameraState;
    both.x = std::min(rec.x, idle.x);
    both.y = std::min(rec.y, idle.y);
    both.w = std::max(rec.x + rec.w, idle.x + idle.w) - both.x;
    both.h = std::max(rec.y + rec.h, idle.y + idle.h) - both.y;
    const Box& b = out->hubCameraState;
    ASSERT_GT(meanDifference(out->hubHome, out->hubHomeIdle, b.x, b.y, b.w, b.h), 2 * kSameScreen);
    cocos2d::Node* roles = harness->findAnywhere("roleChoice");
    ASSERT_NE(roles, nullptr);
    out->hubRoleButton = boxOf(roles);

    auto* choice = ChangeMode::createWithSize(designSize);
    ASSERT_NE(choice, nullptr);
    scene = cocos2d::Scene::create();
    scene->addChild(choice);
    harness->run(scene);
    ASSERT_NO_FATAL_FAILURE(shoot(&out->switchChoice, "role-switch"));
    cocos2d::Node* app = harness->find("ChangeMode/app");
    ASSERT_NE(app, nullptr);
    out->appRow = boxOf(app);

    harness->run(cocos2d::Scene::create());
    harness->step();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 0; });
    AccountData::resetInstanceForTest();
    ASSERT_NO_FATAL_FAILURE(layOutViewerSwitch(out));
    GatewayLinkPort::install(nullptr);
  }

  // The viewer's side menu dragged to its end (the list is longer than the
  // window), its Switch Mode row, and the choice that row opens as the
  // viewer's content.
  void layOutViewerSwitch(RoleScreens* out) {
    AccountData::getInstance()->setMode(kModeViewer);
    GlobalMethod::getInstance()->goToMainScene();
    harness->advance(0.2f);
    ASSERT_TRUE(harness->tap(harness->findAnywhere("hide")));
    harness->advance(1.0f);
    cocos2d::Node* list = harness->findAnywhere("MenuList");
    ASSERT_NE(list, nullptr);
    out->menuList = boxOf(list);
    const Box& m = out->menuList;
    out->menuDragFrom = Box{m.x + m.w / 2, m.y + m.h * 8 / 10, 0, 0};
    out->menuDragTo = Box{m.x + m.w / 2, m.y + m.h / 10, 0, 0};
    for (int i = 0; i < 2; ++i) {
      harness->drag(harness->view()->windowToDesign(out->menuDragFrom.centre()),
                    harness->view()->windowToDesign(out->menuDragTo.centre()), 10);
      harness->advance(3.0f);
    }
    ASSERT_NO_FATAL_FAILURE(shoot(&out->menuEnd, "menu-end"));
    cocos2d::Node* row = harness->findAnywhere("Switch Mode");
    ASSERT_NE(row, nullptr);
    out->switchRow = boxOf(row);
    ASSERT_LT(out->switchRow.y + out->switchRow.h, static_cast<int>(windowSize.height));
    ASSERT_TRUE(harness->tap(row));
    harness->advance(1.0f);
    cocos2d::Node* choice = harness->findAnywhere("ChangeMode");
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(choice->getChildByName("app"), nullptr);
    out->viewerApp = boxOf(choice->getChildByName("app"));
    ASSERT_NO_FATAL_FAILURE(shoot(&out->viewerSwitch, "viewer-switch"));
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    harness->run(cocos2d::Scene::create());
    harness->step();
    AccountData::resetInstanceForTest();
  }
};

TEST_F(RealWindowRoleTest, ChoosesTheHubBeforeSigningInAndSwitchesToTheViewerFromItsMenu) {
  if (rtspPort == 0) GTEST_SKIP() << "no RTSP camera here (GStreamer's RTSP server is not installed)";
  RoleScreens roles;
  ASSERT_NO_FATAL_FAILURE(layOutRoleScreens(&roles));
  // The account records to its S3 store, here the store stand-in.
  testsupport::TempDir cloudRoot;
  ASSERT_TRUE(cloudStore.start(cloudRoot.path()));
  session->setReplyEdit([](uint8_t, const Json::Value&, Json::Value& reply) {
    if (reply.isMember("accountInfo")) reply["accountInfo"]["recording_type"] = "s3_local";
  });

  // First start: the tutorial's closing page leads to the login screen,
  // whose bar button opens the role choice; the hub brings it back.
  ASSERT_NO_FATAL_FAILURE(reachLoginAsNewcomer());
  ASSERT_NO_FATAL_FAILURE(click(roles.roleButton));
  ASSERT_TRUE(waitForScreen(roles.choice, "role-choice")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(roles.hubRow));
  ASSERT_TRUE(waitForScreen(expected.login, "login-as-hub")) << "difference " << lastDifference;
  EXPECT_TRUE(framesOf(19).empty()) << "the choice before login is only the next login's";

  // Signed in with the fixture account, as the hub: the request asked for
  // it, and the hub's home lists the account's IP camera.
  ASSERT_NO_FATAL_FAILURE(typeCredentialsAndLogIn());
  ASSERT_TRUE(
      eventually([this] { return session->loginCount() == 1 && sessionRequestAfterLast(17); }, kSlowStep, kPoll))
      << "logins " << session->loginCount() << "; log:\n" << programLog();
  auto logins = framesOf(17);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(gatewaypeer::parse(logins[0].payload)["mode"].asInt(), kModeHub);
  ASSERT_TRUE(waitForScreen(roles.hubHome, "hub-home")) << "difference " << lastDifference << "; log:\n"
                                                         << programLog();
  EXPECT_TRUE(waitForScreen(roles.hubHome, "hub-home-camera", &roles.hubCameraName))
      << "the IP camera's row: difference " << lastDifference;
  // The hub records it: the row reads "Rec", and its continuous recording
  // reaches the store and is reported to the service as that camera's.
  // Text drawn at the window's scale lands a pixel apart from the
  // reference's, which a box this small magnifies: the state is the one
  // of the two references the window is far nearer to.
  const Box& state = roles.hubCameraState;
  double toRec = 255, toIdle = 0;
  EXPECT_TRUE(eventually(
      [&] {
        Image live;
        if (!capture(&live)) return false;
        toRec = meanDifference(live, roles.hubHome, state.x, state.y, state.w, state.h);
        toIdle = meanDifference(live, roles.hubHomeIdle, state.x, state.y, state.w, state.h);
        lastShot = std::move(live);
        return 2 * toRec < toIdle;
      },
      kSlowStep, 200ms))
      << "the IP camera's state: difference " << toRec << " from Rec, " << toIdle << " from Idle; log:\n"
      << programLog();
  lastShot.saveToFile(artifactDir() + "/window-hub-home-recording.png", false);
  EXPECT_TRUE(eventually(
      [this] {
        for (const auto& report : framesOf(87))
          if (gatewaypeer::parse(report.payload)["cameraId"].asInt() == kRtspCameraId) return true;
        return false;
      },
      kRecordingWait, 500ms))
      << "no recording of the IP camera reported; log:\n" << programLog();
  EXPECT_FALSE(cloudStore.storedEntries().empty());
  // Every picture of its screens is there, and the camera out of reach is
  // logged once, however often the hub tries it.
  EXPECT_EQ(programLog().find("missing image"), std::string::npos) << programLog();
  EXPECT_EQ(countOf(programLog(), "camera " + std::to_string(kUnreachableCameraId) + " out of reach"), 1u)
      << programLog();

  // Its bar's menu: the role choice of a session; the viewer is asked for
  // at once and the viewer's home comes, greeting with the latest news.
  ASSERT_NO_FATAL_FAILURE(click(roles.hubRoleButton));
  ASSERT_TRUE(waitForScreen(roles.switchChoice, "role-switch")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(roles.appRow));
  ASSERT_TRUE(eventually([this] { return !framesOf(19).empty(); }, kSlowStep, kPoll)) << programLog();
  Json::Value change = gatewaypeer::parse(framesOf(19).back().payload);
  EXPECT_EQ(change["mode"].asInt(), kModeViewer);
  EXPECT_EQ(framesOf(19).back().mode, kSessionMode);
  ASSERT_TRUE(waitForScreen(expected.news, "news")) << "difference " << lastDifference << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(click(expected.newsDone));
  EXPECT_TRUE(waitForScreen(expected.home, "home")) << "difference " << lastDifference;
  EXPECT_EQ(session->loginCount(), 1) << "the switch signed in again";

  // The viewer's side menu has the same choice at its end: Switch Mode,
  // then the viewer again, and the home comes back.
  ASSERT_NO_FATAL_FAILURE(click(expected.menuButton));
  ASSERT_TRUE(waitForScreen(expected.menu, "menu", &roles.menuList)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(drag(roles.menuDragFrom, roles.menuDragTo));
  ASSERT_NO_FATAL_FAILURE(drag(roles.menuDragFrom, roles.menuDragTo));
  ASSERT_TRUE(waitForScreen(roles.menuEnd, "menu-end", &roles.menuList)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(roles.switchRow));
  ASSERT_TRUE(waitForScreen(roles.viewerSwitch, "viewer-switch")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(roles.viewerApp));
  ASSERT_TRUE(eventually([this] { return framesOf(19).size() == 2; }, kSlowStep, kPoll)) << programLog();
  EXPECT_EQ(gatewaypeer::parse(framesOf(19).back().payload)["mode"].asInt(), kModeViewer);
  EXPECT_TRUE(waitForScreen(expected.home, "home-again")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(closeProgram());
}
