// A newcomer's first start, sign-in, the viewer's screens and a restart.
#include "RealWindowFixture.h"

class RealWindowLoginTest : public RealWindowFixture {};

TEST_F(RealWindowLoginTest, NewcomerSignsInAndARestartSignsInByItself) {
  // First start: the tutorial, skipped to its closing page, then Login.
  ASSERT_NO_FATAL_FAILURE(reachLoginAsNewcomer());

  ASSERT_NO_FATAL_FAILURE(typeInto(expected.email, kEmail, expected.emailTyped, "email"));
  ASSERT_NO_FATAL_FAILURE(typeInto(expected.password, kPassword, expected.passwordTyped, "password"));
  EXPECT_TRUE(framesOf(17).empty()) << "a login went out before the button was clicked";
  ASSERT_NO_FATAL_FAILURE(click(expected.loginButton));

  // The stand-in accepted the typed credentials, the program went on under
  // the session, and the window shows the viewer home.
  ASSERT_TRUE(
      eventually([this] { return session->loginCount() == 1 && sessionRequestAfterLast(17); }, kSlowStep, kPoll))
      << "logins " << session->loginCount() << "; log:\n" << programLog();
  auto logins = framesOf(17);
  ASSERT_EQ(logins.size(), 1u);
  Json::Value login = gatewaypeer::parse(logins[0].payload);
  EXPECT_EQ(login["email"].asString(), kEmail);
  EXPECT_EQ(login["password"].asString(), kPassword);
  std::string token = login["token"].asString();
  ASSERT_EQ(token.size(), 32u);
  // The home greets the newcomer with the service's latest message; once
  // answered, the home with the account's cameras and hub is there.
  ASSERT_TRUE(waitForScreen(expected.news, "news")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.newsDone));
  EXPECT_TRUE(waitForScreen(expected.home, "home")) << "difference " << lastDifference;
  EXPECT_GT(meanDifference(lastShot, expected.login, 0, 0, lastShot.getWidth(), lastShot.getHeight()), kSameScreen);
  ASSERT_TRUE(eventually([this] { return !homeSide->acks().empty(); }, kSlowStep, kPoll));
  ASSERT_EQ(homeSide->acks().size(), 1u);
  EXPECT_EQ(gatewaypeer::compact(homeSide->acks()[0]), R"({"action":"done","news_id":31})");

  // A tap on a camera: its live screen in the window turned landscape,
  // upright as laid out here, and within moments the stand-in's relayed
  // clip moving in the picture area.
  ASSERT_NO_FATAL_FAILURE(click(expected.cameraTile));
  ASSERT_TRUE(eventually([this] { return windowIs(expected.videoWindow); }, kSlowStep, kPoll))
      << "the window did not turn landscape; log:\n" << programLog();
  ASSERT_TRUE(waitForScreen(expected.video, "video", &expected.videoNameBand)) << "difference " << lastDifference;
  ASSERT_TRUE(eventually([this] { return camera->framesSent() > 0; }, kSlowStep, kPoll))
      << "no relay start reached the camera; log:\n" << programLog();
  ASSERT_TRUE(pictureMoves("video-live")) << "the picture did not move; log:\n" << programLog();
  // Live, the title tells the time, and moves on with the clock.
  EXPECT_TRUE(titleMovesOn("video-live-title")) << "the live title stood still; log:\n" << programLog();
  // Live, the screen asked for its newest page of recordings as it opened
  // (its strip shows them before any touch).
  EXPECT_TRUE(eventually([this] {
    for (const Json::Value& q : recordings->queries())
      if (q["cameraId"].asInt() == kLiveCameraId && q["tag"].asString() == "updateRecording") return true;
    return false;
  }, kSlowStep, kPoll)) << "no recordings query at entry; log:\n" << programLog();
  auto hubAskedFor = [this](size_t from, const std::string& file) {
    std::vector<Json::Value> asked = recordings->hubRequests();
    for (size_t i = from; i < asked.size(); ++i)
      if (asked[i]["command"].asInt() == 1 && asked[i]["fileName"].asString() == file) return true;
    return false;
  };
  // The timeline strip, dragged back from the present to a few seconds
  // into the garden's recent recording and let go there: the hub plays it
  // from there in the picture area; the live button returns to live.
  if (recordingsMade) {
    const size_t before = recordings->hubRequests().size();
    const int64_t target = recordings->startOf("12_garden_recent.fm") + 10'000;
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const Box& strip = expected.videoStrip;
    const int dy = static_cast<int>(std::lround((nowMs - target) / 1000.0 * expected.stripPixelsPerSecond));
    ASSERT_NO_FATAL_FAILURE(drag(Box{strip.x + strip.w / 2, strip.y + strip.h - 10, 0, 0},
                                 Box{strip.x + strip.w / 2, strip.y + strip.h - 10 - dy, 0, 0}));
    ASSERT_TRUE(eventually([&] { return hubAskedFor(before, "12_garden_recent.fm"); }, kSlowStep, kPoll))
        << "the strip's drag did not ask the hub for the recording; log:\n" << programLog();
    EXPECT_TRUE(pictureMoves("video-strip")) << "the recorded picture did not move; log:\n" << programLog();
    ASSERT_NO_FATAL_FAILURE(click(expected.videoGoLive));
    EXPECT_TRUE(pictureMoves("video-live-again")) << "the live picture did not move; log:\n" << programLog();
    EXPECT_TRUE(titleMovesOn("video-live-again-title")) << "the title stood still after the recording; log:\n"
                                                       << programLog();
  }
  // A page back: the newest page's recording plays from the hub that
  // keeps it, and the title panel tells the recording's date and time.
  if (recordingsMade) {
    const size_t before = recordings->hubRequests().size();
    ASSERT_NO_FATAL_FAILURE(click(expected.videoBackPage));
    ASSERT_TRUE(eventually(
        [&] { return hubAskedFor(before, "12_garden_recent.fm"); },
        kSlowStep, kPoll))
        << "the hub was not asked for the recording; log:\n" << programLog();
    const Box& title = expected.videoTitle;
    EXPECT_TRUE(eventually(
        [&] {
          Image live;
          if (!capture(&live)) return false;
          lastShot = std::move(live);
          // A date and time other than the one laid out here (both are
          // times now, so a digit or more differs).
          return changedPixels(lastShot, expected.video, title.x, title.y, title.w, title.h, 40) > kTickPixels;
        },
        kSlowStep, kPoll))
        << "the title did not change; log:\n" << programLog();
    lastShot.saveToFile(artifactDir() + "/window-video-history.png", false);
    // Timelapse: its button opens the step chooser over the recording, and
    // ten seconds asks the hub for the key frame of every tenth second.
    ASSERT_NO_FATAL_FAILURE(click(expected.videoTimelapse));
    EXPECT_TRUE(waitForScreen(expected.timelapseChooser, "timelapse-chooser", &expected.chooserArea))
        << "difference " << lastDifference << "; log:\n" << programLog();
    ASSERT_NO_FATAL_FAILURE(click(expected.timelapseTen));
    EXPECT_TRUE(eventually(
        [this] {
          for (const Json::Value& r : recordings->hubRequests())
            if (r["command"].asInt() == 1 && r["fastSec"].asInt() == 10) return true;
          return false;
        },
        kSlowStep, kPoll))
        << "the hub was not asked for a timelapse; log:\n" << programLog();
  }
  ASSERT_NO_FATAL_FAILURE(click(expected.videoBack));
  EXPECT_TRUE(waitForScreen(expected.home, "home-after-video")) << "difference " << lastDifference;
  EXPECT_TRUE(windowIs(Box{0, 0, static_cast<int>(windowSize.width), static_cast<int>(windowSize.height)}))
      << "the home screen is not in the portrait window";
  EXPECT_TRUE(eventually([this] { return camera->sessions() == 0; }, kSlowStep, kPoll));
  // The cloud-storage screen from the camera's settings: the list dragged
  // up to the storage row, whose "More cloud storage" opens it; its back
  // button leads home.
  ASSERT_NO_FATAL_FAILURE(click(expected.cameraTile));
  ASSERT_TRUE(waitForScreen(expected.video, "video-for-storage", &expected.videoNameBand)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.videoSettings));
  ASSERT_TRUE(waitForScreen(expected.cameraSettings, "camera-settings-for-storage")) << "difference " << lastDifference;
  for (int i = 0; i < expected.settingsDrags; ++i)
    ASSERT_NO_FATAL_FAILURE(slowDrag(expected.settingsDragFrom, expected.settingsDragTo));
  ASSERT_TRUE(waitForScreen(expected.settingsScrolled, "settings-scrolled")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.storageRow));
  ASSERT_TRUE(waitForScreen(expected.storageOptions, "storage-options")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.moreStorage));
  ASSERT_TRUE(waitForScreen(expected.cloudStorage, "cloud-storage")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.cloudBack));
  ASSERT_TRUE(waitForScreen(expected.home, "home-after-storage")) << "difference " << lastDifference;
  // And from the camera's events: a recording no longer kept offers more
  // storage, and OK opens the same screen.
  ASSERT_NO_FATAL_FAILURE(click(expected.cameraTile));
  ASSERT_TRUE(waitForScreen(expected.video, "video-for-events", &expected.videoNameBand)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.videoEvents));
  ASSERT_TRUE(waitForScreen(expected.cameraEvents, "camera-events", &expected.expiredRow)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.expiredRow));
  ASSERT_TRUE(waitForScreen(expected.expiredQuestion, "expired-question", &expected.expiredOk))
      << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.expiredOk));
  ASSERT_TRUE(waitForScreen(expected.cloudStorage, "cloud-storage-from-events")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.cloudBack));
  ASSERT_TRUE(waitForScreen(expected.home, "home-after-events")) << "difference " << lastDifference;
  EXPECT_TRUE(eventually([this] { return camera->sessions() == 0; }, kSlowStep, kPoll));
  // The same camera's settings from its video screen: the motion
  // sensitivity dragged up and saved; after the reachability check the
  // camera itself keeps the new value and everything else as it was.
  ASSERT_NO_FATAL_FAILURE(click(expected.cameraTile));
  ASSERT_TRUE(waitForScreen(expected.video, "video-again", &expected.videoNameBand)) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.videoSettings));
  ASSERT_TRUE(waitForScreen(expected.cameraSettings, "camera-settings")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(drag(expected.motionFrom, expected.motionTo));
  ASSERT_TRUE(waitForScreen(expected.sensitivityChanged, "sensitivity-changed", &expected.detectionPanel))
      << "difference " << lastDifference;
  EXPECT_TRUE(homeSide->cameraEdits(kLiveCameraAddr).empty()) << "nothing saved before Done";
  ASSERT_NO_FATAL_FAILURE(click(expected.settingsDone));
  ASSERT_TRUE(eventually([this] { return homeSide->cameraEdits(kLiveCameraAddr).size() == 1; }, kSlowStep, kPoll))
      << programLog();
  ASSERT_TRUE(waitForScreen(expected.home, "home-after-settings")) << "difference " << lastDifference;
  EXPECT_GT(expected.motionSaved, 0);
  Json::Value garden, gardenBefore;
  for (const Json::Value& c : homeSide->cameras())
    if (c["id"].asInt() == kLiveCameraId) garden = c;
  Json::Value accountBefore = gatewaypeer::SessionHandlers::defaultAccount();
  for (const Json::Value& c : accountBefore["cameras"])
    if (c["id"].asInt() == kLiveCameraId) gardenBefore = gatewaypeer::parse(c["parameters"].asString());
  Json::Value gardenSaved = gatewaypeer::parse(garden["parameters"].asString());
  EXPECT_EQ(gardenSaved["motion_sensitivity"].asInt(), expected.motionSaved);
  for (const char* key : {"serial_number", "firmware", "is_live", "has_audio", "recording_type"})
    EXPECT_EQ(gardenSaved[key], gardenBefore[key]) << key;
  for (const char* key : {"ntsc_pal", "video_save_local", "e2ee_storage"}) EXPECT_FALSE(gardenSaved.isMember(key)) << key;
  EXPECT_EQ(garden["name"].asString(), "Garden");
  // The IP camera's tile: its own stream, pulled over RTSP with the
  // camera's user and password, moves in the same picture area.
  if (rtspPort > 0) {
    ASSERT_NO_FATAL_FAILURE(click(expected.rtspTile));
    EXPECT_TRUE(pictureMoves("video-rtsp")) << "the RTSP picture did not move; log:\n" << programLog();
    EXPECT_NE(programLog().find("camera 14 takes the RTSP road"), std::string::npos);
    const std::string gatePassword = fixtureAccount()["rtspCamera"]["password"].asString();
    EXPECT_EQ(programLog().find(gatePassword), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(click(expected.videoBack));
    EXPECT_TRUE(waitForScreen(expected.home, "home-after-rtsp")) << "difference " << lastDifference;
  }
  // The account's Z-Wave devices are on the home screen: the wall switch's
  // button opens its screen, ON switches the emulated device, and a change
  // the hub pushes (someone at the wall) shows at once.
  ASSERT_NO_FATAL_FAILURE(click(expected.switchTile));
  EXPECT_TRUE(waitForScreen(expected.switchOff, "switch-off")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.switchOnButton));
  EXPECT_TRUE(eventually([this] { return zwaveSide->entry(kHallSwitch, 1, 0x25, 0)["value"] == true; }, kSlowStep,
                         kPoll));
  EXPECT_TRUE(waitForScreen(expected.switchOn, "switch-on", &expected.switchCard)) << "difference " << lastDifference;
  ASSERT_TRUE(zwaveSide->changeValue(kHallSwitch, 1, 0x25, 0, false));
  EXPECT_TRUE(waitForScreen(expected.switchOff, "switch-off-again", &expected.switchCard))
      << "difference " << lastDifference;
  // Its events button lists what the server logged for the switch today;
  // back leads to the switch again.
  ASSERT_NO_FATAL_FAILURE(click(expected.deviceEvents));
  EXPECT_TRUE(waitForScreen(expected.switchEvents, "switch-events")) << "difference " << lastDifference;
  EXPECT_FALSE(zwaveSide->deviceEventRequests().empty());
  ASSERT_NO_FATAL_FAILURE(click(expected.eventsBack));
  EXPECT_TRUE(waitForScreen(expected.switchOff, "switch-off-after-events", &expected.switchCard))
      << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.deviceBack));
  EXPECT_TRUE(waitForScreen(expected.home, "home-from-device")) << "difference " << lastDifference;

  // The side menu's Security row: the panel shows the home disarmed; Arm
  // Stay arms it (the exit delay of the account's options runs), the title
  // follows the server; the disarm is asked first and the home is disarmed.
  ASSERT_NO_FATAL_FAILURE(click(expected.menuButton));
  ASSERT_TRUE(waitForScreen(expected.menu, "menu")) << "difference " << lastDifference;
  // The menu's panel is one colour behind its rows, in its middle as at its
  // edge: no patch of its picture sits there beside "Notifications".
  EXPECT_LE(channelGap(lastShot, expected.menuMiddle, expected.menuMargin), 4);
  ASSERT_NO_FATAL_FAILURE(click(expected.securityRow));
  ASSERT_TRUE(waitForScreen(expected.securityDisarmed, "security-disarmed")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.armStay));
  ASSERT_TRUE(eventually([this] { return securitySide->state()["arm_level"].asInt() == 2; }, kSlowStep, kPoll));
  EXPECT_TRUE(waitForScreen(expected.securityExitDelay, "security-exit-delay", &expected.securityTitle))
      << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.armStay));
  // The question's OK, once the question is there (clicks before it would
  // land on the blinking button again).
  ASSERT_TRUE(waitForScreen(expected.disarmQuestion, "disarm-question", &expected.disarmOk))
      << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.disarmOk));
  ASSERT_TRUE(eventually([this] { return securitySide->state()["arm_level"].asInt() == 1; }, kSlowStep, kPoll));
  EXPECT_TRUE(waitForScreen(expected.securityDisarmed, "security-disarmed-again")) << "difference " << lastDifference;

  // The side menu's Scene row: the account's scenes as the stand-in keeps
  // them; a click runs Welcome home there, and the answer says so.
  ASSERT_NO_FATAL_FAILURE(click(expected.menuButton));
  ASSERT_TRUE(waitForScreen(expected.menu, "menu-over-security-for-scenes", &expected.menuArea))
      << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.sceneRow));
  ASSERT_TRUE(waitForScreen(expected.sceneList, "scene-list")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.welcomeHome));
  ASSERT_TRUE(eventually([this] { return automation->runs() == std::vector<int>{32}; }, kSlowStep, kPoll));
  ASSERT_TRUE(waitForScreen(expected.sceneRun, "scene-run")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.sceneRunOk));
  ASSERT_TRUE(waitForScreen(expected.sceneList, "scene-list-again")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.sceneListBack));
  ASSERT_TRUE(waitForScreen(expected.home, "home-from-scenes")) << "difference " << lastDifference;

  // The hub from its home tile; its IP camera's form, filled from the
  // stand-in; the camera's motion alert switched off and saved: the
  // stand-in keeps the change and everything else of the camera as it was.
  ASSERT_NO_FATAL_FAILURE(drag(expected.gridDragFrom, expected.gridDragTo));
  ASSERT_NO_FATAL_FAILURE(drag(expected.gridDragFrom, expected.gridDragTo));
  ASSERT_TRUE(waitForScreen(expected.homeScrolled, "home-scrolled")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.hubTile));
  ASSERT_TRUE(waitForScreen(expected.hubEditor, "hub-editor")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.hubCameraRow));
  ASSERT_TRUE(waitForScreen(expected.ipCameraForm, "ip-camera-form")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.alarmRow));
  ASSERT_TRUE(waitForScreen(expected.alarmOptions, "alarm-options")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(click(expected.alarmNone));
  ASSERT_TRUE(waitForScreen(expected.ipCameraChanged, "ip-camera-changed")) << "difference " << lastDifference;
  EXPECT_TRUE(homeSide->serverCameraEdits().empty()) << "nothing saved before Done";
  ASSERT_NO_FATAL_FAILURE(click(expected.formDone));
  ASSERT_TRUE(eventually([this] { return homeSide->serverCameraEdits().size() == 1; }, kSlowStep, kPoll));
  ASSERT_TRUE(waitForScreen(expected.home, "home-after-camera-save")) << "difference " << lastDifference;
  Json::Value driveway;
  for (const Json::Value& c : homeSide->cameras())
    if (c["id"].asInt() == 13) driveway = c;
  Json::Value savedParameters = gatewaypeer::parse(driveway["parameters"].asString());
  EXPECT_EQ(savedParameters["alarm_mode"].asInt(), 0);
  Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
  Json::Value before;
  for (const Json::Value& c : account["cameras"])
    if (c["id"].asInt() == 13) before = gatewaypeer::parse(c["parameters"].asString());
  ASSERT_TRUE(before.isObject());
  for (const char* key : {"cameraHubId", "cameraHubSRC", "cameraIP", "sensor_type", "videoAddress"})
    EXPECT_EQ(savedParameters[key], before[key]) << key;
  EXPECT_EQ(driveway["name"].asString(), "Driveway");
  EXPECT_EQ(driveway["hub_id"].asInt(), 3);
  EXPECT_EQ(driveway["password"].asString(), "driveway-pw");


  // The side menu leads on to the other screens: here, the notification
  // options, which ask the stand-in for the account's settings.
  ASSERT_NO_FATAL_FAILURE(click(expected.menuButton));
  ASSERT_TRUE(waitForScreen(expected.menu, "menu-over-security", &expected.menuArea)) << "difference " << lastDifference;
  size_t optionsAsked = framesOf(53).size();
  ASSERT_NO_FATAL_FAILURE(click(expected.notificationsRow));
  EXPECT_TRUE(waitForScreen(expected.notifications, "notifications", &expected.notificationsTitle))
      << "difference " << lastDifference;
  EXPECT_TRUE(eventually([&] { return framesOf(53).size() > optionsAsked; }, kSlowStep, kPoll));
  ASSERT_NO_FATAL_FAILURE(closeProgram());

  // Both start again, as the run script does (the stand-in on the same
  // ports and state); the program has the same home. No typing: the stored
  // token signs in.
  uint16_t port = peer->port();
  uint16_t accountPort = peer->accountPort();
  stopGateway();
  ASSERT_NO_FATAL_FAILURE(startGateway(port, accountPort));
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_TRUE(
      eventually([this] { return session->loginCount() == 1 && sessionRequestAfterLast(18); }, kSlowStep, kPoll))
      << "logins " << session->loginCount() << "; log:\n" << programLog();
  auto relogins = framesOf(18);
  ASSERT_EQ(relogins.size(), 1u);
  EXPECT_EQ(gatewaypeer::parse(relogins[0].payload)["token"].asString(), token);
  EXPECT_TRUE(framesOf(17).empty());
  EXPECT_TRUE(waitForScreen(expected.home, "home-again")) << "difference " << lastDifference;
  ASSERT_NO_FATAL_FAILURE(closeProgram());
  // Neither run wrote the password or the session token to its output.
  std::string log = programLog();
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);

  // The role saved for this PC becomes camera: the next start signs in as
  // the account's camera and opens the camera screen, whose bars slide in
  // at a tap (they hide by themselves after a few seconds). The account
  // records to its S3 store, here the store stand-in, and the camera's
  // recording type is Continuous: its first minute reaches the store and is
  // reported to the service.
  ASSERT_TRUE(cloudStore.start(cloudRoot.path()));
  session->setReplyEdit([](uint8_t, const Json::Value&, Json::Value& reply) {
    if (reply.isMember("accountInfo")) reply["accountInfo"]["recording_type"] = "s3_local";
    const Json::Value& seen = reply;
    if (!seen.isMember("modeInfo") || !seen["modeInfo"].isMember("cameraInfo")) return;
    Json::Value& own = reply["modeInfo"]["cameraInfo"];
    Json::Value parameters = gatewaypeer::parse(gatewaypeer::text(own, "parameters"));
    parameters["recording_type"] = 1;
    own["parameters"] = gatewaypeer::compact(parameters);
  });
  std::string settingsPath = home.file("home/UserDefault.xml");
  std::string settings = testsupport::readFile(settingsPath);
  const std::string viewer = "<entry key=\"Mode\">1</entry>";
  size_t saved = settings.find(viewer);
  ASSERT_NE(saved, std::string::npos) << settings;
  settings.replace(saved, viewer.size(), "<entry key=\"Mode\">2</entry>");
  ASSERT_TRUE(testsupport::writeFile(settingsPath, settings));
  size_t reloginsBefore = framesOf(18).size();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_TRUE(eventually([&] { return framesOf(18).size() > reloginsBefore && sessionRequestAfterLast(18); },
                         kSlowStep, kPoll))
      << programLog();
  EXPECT_EQ(gatewaypeer::parse(framesOf(18).back().payload)["mode"].asInt(), 2);
  Box centre{static_cast<int>(windowSize.width) / 2 - 5, static_cast<int>(windowSize.height) / 2 - 5, 10, 10};
  int tries = 0;
  bool barShown = eventually(
      [&] {
        Image live;
        if (!capture(&live)) return false;
        lastDifference = barDifference(live);
        lastShot = std::move(live);
        if (lastDifference < kSameScreen) return true;
        if (tries == 0) lastShot.saveToFile(artifactDir() + "/window-camera-first.png", false);
        if (++tries % 15 == 0) click(centre);  // bars hidden: a tap brings them
        return false;
      },
      kSlowStep, 200ms);
  lastShot.saveToFile(artifactDir() + "/window-camera.png", false);
  EXPECT_TRUE(barShown) << "difference " << lastDifference << "; log:\n" << programLog();
  ASSERT_NO_FATAL_FAILURE(expectRecordingInTheStore(fixtureKeys()));
  ASSERT_NO_FATAL_FAILURE(closeProgram());
  session->setReplyEdit(nullptr);

  // As the account's hub the next start serves the IP cameras by FTP and
  // tells the service where; a camera's alarm clip stored there with curl,
  // under the user and password its settings page shows, reaches the
  // service as a recording of that camera.
  settings = testsupport::readFile(settingsPath);
  const std::string camera = "<entry key=\"Mode\">2</entry>";
  saved = settings.find(camera);
  ASSERT_NE(saved, std::string::npos) << settings;
  settings.replace(saved, camera.size(), "<entry key=\"Mode\">3</entry>");
  ASSERT_TRUE(testsupport::writeFile(settingsPath, settings));
  reloginsBefore = framesOf(18).size();
  ASSERT_NO_FATAL_FAILURE(startProgram());
  ASSERT_TRUE(eventually([&] { return framesOf(18).size() > reloginsBefore && sessionRequestAfterLast(18); },
                         kSlowStep, kPoll))
      << programLog();
  EXPECT_EQ(gatewaypeer::parse(framesOf(18).back().payload)["mode"].asInt(), 3);
  std::string ftpUrl;
  ASSERT_TRUE(eventually(
      [&] {
        for (const Json::Value& hub : homeSide->hubs()) {
          ftpUrl = gatewaypeer::parse(gatewaypeer::text(hub, "parameters"))["ftpUrl"].asString();
        }
        return ftpUrl.rfind("127.0.0.1:", 0) == 0;
      },
      kSlowStep, kPoll))
      << programLog();
  std::string clip = state.file("alarm.mp4");
  ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 3 "
                                    "-c:v libx264 -preset ultrafast -g 10 '" + clip + "'"),
            0);
  Json::Value fixture = gatewaypeer::SessionHandlers::defaultAccount();
  std::string user = std::to_string(fixture["accountInfo"]["id"].asInt()) + "-" + std::to_string(kLiveCameraId);
  std::string ftpPassword = fixture["accountInfo"]["ftp_password"].asString();
  ASSERT_EQ(testsupport::runCommand("timeout 60 curl -s -S -T '" + clip + "' 'ftp://" + ftpUrl + "/' --user '" + user +
                                    ":" + ftpPassword + "'"),
            0)
      << programLog();
  std::vector<gatewaypeer::PeerFrame> blocks;
  Json::Value upload;
  ASSERT_TRUE(eventually(
      [&] {
        blocks = framesOf(67);
        for (const auto& f : blocks) {
          if (f.payload.size() > 4 && f.payload[2] == 0 && f.payload[3] == 0) upload = gatewaypeer::parse(f.payload.substr(4));
        }
        return !blocks.empty() && static_cast<int>(blocks.size()) == upload["totle"].asInt() + 1;
      },
      kSlowStep, kPoll))
      << programLog();
  EXPECT_EQ(upload["cameraId"].asInt(), kLiveCameraId);
  std::string recording;
  for (const auto& f : blocks) {
    if (f.payload[2] != 0 || f.payload[3] != 0) recording += f.payload.substr(4);
  }
  FmFileReader reader;
  ASSERT_EQ(reader.open(recording, gatewaypeer::fromHex(fixture["accountInfo"]["server_key"].asString())),
            FmFileReader::Status::kOk);
  EXPECT_EQ(reader.header().header.width, 160);
  std::vector<MediaChunkReassembler::Record> records =
      reader.records(gatewaypeer::fromHex(gatewaypeer::text(fixture, "mediaKey")));
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(records.front().header.isKeyFrame());
  ASSERT_NO_FATAL_FAILURE(closeProgram());
  EXPECT_EQ(programLog().find(ftpPassword), std::string::npos);

}
