/*
 * Drives the home screen through the HomeTest fixture: a test builds the home, taps tiles or
 * delivers server frames, then reads the tiles, the dialogs and what was recorded. Screens opened
 * by a tap are noted as strings in opened and pages in browsed, so a test clears opened before
 * judging a second tap on its own. State such as versionInfo or askLatestMessage is set before
 * showHome(), which builds the home from it. Requests put in line are read from ServerChangeMgr,
 * and frames sent at once from link.sent.
 */
#include "home/Main.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "home/MainIconImage.h"
#include "home/UpdateFirmware.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopNewsView.h"
#include "ui/widgets/TopBar.h"

using namespace hometest;

// Runs without the fixture, so create() has to work from its size alone. A zero size gives
// nullptr, which a caller has to check for.
TEST(Main, CreatesTheHomeScreenAtTheAskedSizeOrNothing) {
  Main* main = Main::create(cocos2d::Size(1024, 768));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->getContentSize().width, 1024);
  EXPECT_EQ(main->getContentSize().height, 768);
  EXPECT_EQ(Main::create(cocos2d::Size(0, 0)), nullptr);
}

TEST_F(HomeTest, TilesShowCamerasActiveHubsThenChatAndTutorial) {
  // Only camera 12 gets a saved picture, and it gets it before the home is built. The two camera
  // tiles therefore differ below: Porch falls back to the stock icon while Garden shows its own
  // file.
  writeThumbnail(AccountData::getInstance()->getCameraInfoById(12));
  Main* main = showHome();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(tileTags("camera"), (std::vector<int>{11, 12}));
  EXPECT_EQ(tileTags("hub"), (std::vector<int>{3}));  // the inactive hub has no tile
  auto* grid = harness.findAnywhere("CameraList");
  ASSERT_NE(grid, nullptr);
  // Porch, Garden, Hall, Chat, Tutorial: two rows of three on the design width.
  EXPECT_EQ(grid->getContentSize(), cocos2d::Size(620, 390));
  // The grid's child order is the tile order, so comparing names in sequence also catches a tile
  // that is present but misplaced.
  std::vector<std::string> order;
  for (cocos2d::Node* tile : grid->getChildren()) order.push_back(tile->getName());
  EXPECT_EQ(order, (std::vector<std::string>{"camera", "camera", "hub", "Chat", "Tutorial"}));
  auto* porch = dynamic_cast<MainIconImage*>(tiles("camera")[0]);
  auto* garden = dynamic_cast<MainIconImage*>(tiles("camera")[1]);
  EXPECT_EQ(porch->pictureFile(), "camera-list-icon.png");  // no picture yet
  EXPECT_EQ(garden->pictureFile(), Main::thumbnailPath(AccountData::getInstance()->getCameraInfoById(12)));
  // Spells the name out instead of calling thumbnailPath() on both sides. If the format changed,
  // pictures already saved under the old name would no longer be found.
  EXPECT_EQ(Main::thumbnailPath(AccountData::getInstance()->getCameraInfoById(12)), writablePath + "42_pub_12_902.png");
  EXPECT_TRUE(shows("Porch"));
  EXPECT_TRUE(shows("Chat"));
}

// A camera's picture is saved as large as its video (1080 across at 1080p);
// the home keeps it only at the size its tile can show, the file untouched.
TEST_F(HomeTest, ALargeCameraPictureIsKeptAtTheTilesSize) {
  const std::string path = Main::thumbnailPath(AccountData::getInstance()->getCameraInfoById(12));
  // kept is the texture size in pixels, with a width limit of 216. A 1280x720 picture is scaled by
  // 216/1280, giving 216 by 121.5, cut to 121; 200x150 is already narrow enough and is not
  // enlarged.
  const struct {
    int width, height;
    cocos2d::Size kept;
  } cases[] = {{1080, 1080, {216, 216}}, {1280, 720, {216, 121}}, {200, 150, {200, 150}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Four bytes per pixel for RGBA. The cast comes first so that the whole product is computed as
    // size_t.
    std::vector<unsigned char> rgba(static_cast<size_t>(c.width) * c.height * 4, 200);
    cocos2d::Image image;
    ASSERT_TRUE(image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), c.width, c.height, 8));
    ASSERT_TRUE(image.saveToFile(path, false));
    // Each pass overwrites the same path and builds the home again, so a texture still cached
    // under that path from the pass before would show up as a wrong size.
    ASSERT_NE(showHome(), nullptr);
    auto* garden = dynamic_cast<MainIconImage*>(tiles("camera")[1]);
    ASSERT_NE(garden, nullptr);
    cocos2d::Texture2D* texture = garden->picture->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(texture->getContentSizeInPixels(), c.kept);
    // The shown width stays 108 whatever the texture holds. With a content scale factor of 1, a
    // texture 216 wide is drawn at scale 0.5 and one 200 wide at 0.54.
    EXPECT_FLOAT_EQ(garden->picture->getContentSize().width * garden->picture->getScale(), 108);
    cocos2d::Image saved;
    ASSERT_TRUE(saved.initWithImageFile(path));
    EXPECT_EQ(saved.getWidth(), c.width);
  }
}

TEST_F(HomeTest, TitleAndIconFollowTheSecurityState) {
  struct Case {
    const char* state;
    const char* title;  // after a build that started from "DISARMED"
  } cases[] = {
      {"disarmed", "DISARMED"},       {"armed_away", "ARMED AWAY"},   {"armed_stay_protest", "ARMED STAY"},
      {"armed_night", "Armed Night"}, {"exit_delay_stay", "EXIT DELAY"}, {"entry_delay", "ENTRY DELAY"},
      {"alarm", "ALARM"},             {"offline", "OFFLINE"},         {"all_off", "DISARMED"},
      {"arming_protest", "DISARMED"}, {"", "DISARMED"},               {"martian", "DISARMED"},
  };
  Main* main = showHome();
  ASSERT_NE(main, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Resets the title so that no case inherits the one before: "all_off" follows "offline" and
    // could otherwise still read OFFLINE. A result of DISARMED thus means that the state either
    // maps to it or leaves the title alone.
    main->setTitle("DISARMED");
    securityState = c.state;
    main->refresh();  // a state change reaches the home as a refresh
    EXPECT_EQ(title(), c.title);
  }
}

// Only the first number of the version decides. Camera 11 runs 2.2.26, so 3.0.0 brings the offer
// because 3 is above 2, while 2.9.9 does not because both start with 2. With no list, or a model
// missing from it, the video opens straight away.
TEST_F(HomeTest, CameraTileOpensVideoUnlessTheServerHasANewerMajorVersion) {
  struct Case {
    const char* what;
    const char* versions;  // JSON of the login's version list; "" for none yet
    int camera;
    bool offer;
  } cases[] = {
      {"no version list yet", "", 11, false},
      {"2.2.26 against 3.0.0", R"({"ABC":"3.0.0"})", 11, true},
      {"camera newer than the server", R"({"XYZ":"2.9.9"})", 12, false},
      {"model not listed", R"({"ABC":"3.0.0"})", 12, false},
      {"same major", R"({"ABC":"2.9.9"})", 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    // An empty string stands for a login that brought no list, so it becomes a null JSON value and
    // is not parsed.
    versionInfo = *c.versions ? stringToJson(c.versions) : Json::Value();
    showHome();
    ASSERT_TRUE(harness.tap(cameraTile(c.camera)));
    if (!c.offer) {
      EXPECT_EQ(dialog(), nullptr);
      EXPECT_EQ(opened, std::vector<std::string>{"video:" + std::to_string(c.camera)});
      continue;
    }
    ASSERT_NE(dialog(), nullptr);
    // The dialog prints the camera's version in its zero-padded form and the server's as the list
    // gives it, though the two are compared as numbers.
    EXPECT_TRUE(shows("Current Firmware: 002.002.026"));
    EXPECT_TRUE(shows("Latest Firmware: 3.0.0"));
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(harness.tap(dialog()->cancelButton));  // declining goes on to the video
    EXPECT_EQ(opened, std::vector<std::string>{"video:11"});
  }
}

TEST_F(HomeTest, UpdateNowQueuesTheCommandAndShowsTheWait) {
  versionInfo = stringToJson(R"({"ABC":"3.0.0"})");
  showHome();
  ASSERT_TRUE(harness.tap(tiles("camera")[0]));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->okButton->getTitleText(), "Update Now");
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.back().cmd, 88);
  EXPECT_EQ(queued.back().body, "{\"command\":2}\n");
  EXPECT_EQ(queued.back().mode, 0xFD);
  // The command is addressed to 901, not to the server, which is -1 in these tests.
  EXPECT_EQ(queued.back().target, 901);
  auto* wait = harness.findAs<UpdateFirmware>("*/*/UpdateFirmware");
  ASSERT_NE(harness.findAnywhere("UpdateFirmware"), nullptr);
  (void)wait;
  EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), "Video");
}

TEST_F(HomeTest, ATileOfARemovedCameraOpensNothingAndTheGridCatchesUp) {
  showHome();
  cocos2d::Node* porch = tiles("camera")[0];
  // The tap makes the grid rebuild and drop this tile. The extra reference keeps the node alive
  // until the test has finished with it.
  porch->retain();
  // Changes the account data only; the tile already on screen stays and can still be tapped, which
  // is the situation under test.
  AccountData::getInstance()->removeCamera(11);
  ASSERT_TRUE(harness.tap(porch));
  porch->release();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(tileTags("camera"), (std::vector<int>{12}));
}

TEST_F(HomeTest, HubTileOpensItsEditorAndAGoneHubOpensNothing) {
  showHome();
  ASSERT_TRUE(harness.tap(tiles("hub")[0]));
  EXPECT_EQ(opened, std::vector<std::string>{"hub:3"});
  opened.clear();
  // The editor opened by the first tap took the home's place, so a new home is built while hub 3
  // still exists, and the hub is removed only afterwards.
  showHome();
  AccountData::getInstance()->removeHub(3);
  ASSERT_TRUE(harness.tap(tiles("hub")[0]));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(tiles("hub").empty());
}

TEST_F(HomeTest, ChatTutorialAndArmIconOpenTheirPlaces) {
  showHome();
  ASSERT_TRUE(harness.tap(tiles("Chat")[0]));
  EXPECT_EQ(browsed, std::vector<std::string>{Main::kChatPage});
  ASSERT_TRUE(harness.tap(tiles("Tutorial")[0]));
  // The tutorial replaced the home, so it is built again before the next tap. Chat only opened a
  // page, which is why the Tutorial tile could be tapped without a rebuild.
  showHome();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Arrow")));
  EXPECT_EQ(opened, (std::vector<std::string>{HomeScreens::kTutorial, HomeScreens::kSecurity}));
}

// Each list reply shows at once, whichever comes and whether or not the
// other one ever does.
TEST_F(HomeTest, EveryListReplyFromTheServerRebuildsTheGrid) {
  showHome();
  LoadingLayer::show(false, true, 120);
  harness.step();
  // The reply replaces the camera list and does not merge into it: 11 and 12 go and only 21 is
  // left. It also takes down the loading overlay without waiting for the hub reply.
  deliver(-1, 36, 1, R"({"status":1,"list":[{"id":21,"name":"Side","addr_id":903}]})");
  EXPECT_EQ(tileTags("camera"), (std::vector<int>{21}));
  EXPECT_EQ(harness.find("loading"), nullptr);
  deliver(-1, 116, 1, R"({"status":1,"list":[{"id":5,"name":"Shed","is_activated":1}]})");
  EXPECT_EQ(tileTags("hub"), (std::vector<int>{5}));
  // A peer's frame with the same command says nothing about this account.
  deliver(902, 36, 1, R"({"status":1,"list":[]})");
  EXPECT_EQ(tileTags("camera"), (std::vector<int>{21}));
  // A refusal shows the server's message and leaves the last good list in place, so camera 21
  // keeps its tile.
  deliver(-1, 36, 1, R"({"status":0,"message":"camera list unavailable"})");
  EXPECT_TRUE(shows("camera list unavailable"));
  EXPECT_EQ(tileTags("camera"), (std::vector<int>{21}));
}

TEST_F(HomeTest, PushedDeviceChangesShowWhenTheHomeIsRefreshed) {
  showHome();
  // Id 13 is not in the account yet, so the update adds it after 11 and 12.
  AccountData::getInstance()->updateCamera(stringToJson(R"({"id":13,"name":"Drive","addr_id":904})"));
  // The flag is raised before the refresh, and the refresh has to lower it again as it rebuilds
  // the tiles.
  AccountData::getInstance()->setDeviceListChanged(true);
  GlobalMethod::getInstance()->refreshView("Main");
  EXPECT_EQ(tileTags("camera"), (std::vector<int>{11, 12, 13}));
  EXPECT_FALSE(AccountData::getInstance()->isDeviceListChanged());
}

TEST_F(HomeTest, TheLatestMessageIsAskedOnceAndShownOnce) {
  // Has to be set before the build, because building the home is what queues the request.
  askLatestMessage = true;
  showHome();
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().cmd, 180);
  EXPECT_EQ(queued.front().mode, 0xFF);
  EXPECT_EQ(queued.front().body, "{\"type\":\"latest\"}\n");
  // The id arrives as the string "31" but goes back in the acknowledgement as the number 31.
  deliver(-1, 180, 1,
          R"({"status":1,"type":"latest","list":[{"id":"31","title":"Maintenance","content":"Tonight","url":"https://status.example.org/31"}]})");
  EXPECT_FALSE(askLatestMessage);
  auto* news = harness.findAs<PopNewsView>(PopListView::kNodeName);
  ASSERT_NE(news, nullptr);
  EXPECT_TRUE(shows("Maintenance"));
  ASSERT_TRUE(harness.tap(news->okButton));
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].cmd, 14);
  EXPECT_EQ(link.sent[0].mode, 0xFE);
  EXPECT_EQ(link.sent[0].body, "[{\"action\":\"ok\",\"news_id\":31}]\n");
  // The server's link opens only once the user has seen its host.
  EXPECT_TRUE(browsed.empty());
  EXPECT_TRUE(shows("status.example.org"));
  // dialog() now finds the link confirmation, since tapping OK on the news has already closed that
  // popup and sent its answer.
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  EXPECT_EQ(browsed, std::vector<std::string>{"https://status.example.org/31"});

  // Drops the first request with the old queue. Without this, the check for an empty queue could
  // not tell a leftover from a second request.
  ServerChangeMgr::resetInstanceForTest();
  showHome();  // asked once per start and sign-in
  EXPECT_TRUE(ServerChangeMgr::getInstance()->getRequests().empty());
}

TEST_F(HomeTest, AnEmptyOrRefusedLatestReplyShowsNothing) {
  // Covers an empty list, a refusal, and a reply of type "list", which has an entry but answers
  // the message screen's request and so must not pop up here.
  for (const char* body : {R"({"status":1,"type":"latest","list":[]})", R"({"status":0,"type":"latest"})",
                           R"({"status":1,"type":"list","list":[{"id":1,"title":"x"}]})"}) {
    SCOPED_TRACE(body);
    askLatestMessage = true;
    showHome();
    deliver(-1, 180, 1, body);
    EXPECT_FALSE(askLatestMessage);
    EXPECT_EQ(harness.find(PopListView::kNodeName), nullptr);
  }
}

// Server data of the wrong JSON types: the home stays up and shows what it can.
TEST_F(HomeTest, RepliesOfTheWrongTypesDoNotBringTheHomeDown) {
  struct Case {
    uint8_t cmd;
    const char* body;
  } cases[] = {
      {36, R"({"status":"1","list":{"id":1}})"},
      {36, R"({"status":1,"list":[1,"two",[3],null,{"id":"x","name":5,"parameters":{"firmware":[1]}}]})"},
      {36, R"([{"id":1}])"},
      {116, R"({"status":1,"list":[{"id":{},"is_activated":"yes","name":[1]}]})"},
      {116, "not json"},
      {180, R"({"status":1,"type":"latest","list":[5,{"id":1.5,"title":{"a":1},"content":[],"url":7}]})"},
      {180, R"({"status":1,"type":"latest","list":"many"})"},
      {180, R"({"status":[1],"type":{},"list":[{}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    askLatestMessage = true;
    showHome();
    deliver(-1, c.cmd, 1, c.body);
    // A body may leave a popup on the scene; it is removed so that the next case starts without
    // one.
    PopListView::removeFromScene();
    harness.step();
    ASSERT_NE(shownHome(), nullptr);
  }
  // Here parameters is a string that itself holds JSON. Camera 40's parses to an object with
  // members of the wrong type, camera 41's to an array. Neither gives a version to compare, so the
  // tap goes to the video although the list offers 3.0.0.
  AccountData::getInstance()->setCameraList(stringToJson(
      R"([{"id":40,"addr_id":905,"parameters":"{\"serial_number\":{\"a\":1},\"firmware\":[2]}"},
          {"id":41,"addr_id":906,"parameters":"[1,2]"}])"));
  versionInfo = stringToJson(R"({"ABC":"3.0.0"})");
  for (int id : {40, 41}) {
    showHome();
    ASSERT_TRUE(harness.tap(cameraTile(id)));  // the video replaces the home
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"video:40", "video:41"}));
}

// One press closes one thing, in this order: a wait swallows the key, then a dialog closes, then
// the menu, and only a bare home asks about leaving.
TEST_F(HomeTest, BackKeyClosesWhatIsOnTopFirstThenAsksToExit) {
  showHome();
  Main* main = shownHome();
  LoadingLayer::show(false, true, 120);
  harness.step();
  main->onBackKey();
  EXPECT_NE(harness.find("loading"), nullptr);  // a wait cannot be backed out of
  LoadingLayer::hide();
  PopListView::showMessage("note", "", nullptr);
  harness.step();
  main->onBackKey();
  EXPECT_EQ(harness.find(PopListView::kNodeName), nullptr);
  main->onMenuKey();
  // Opening and closing the menu takes time, so the clock is moved on before menuShown and the
  // button's name are read.
  harness.advance(0.6f);
  ASSERT_TRUE(GlobalMethod::getInstance()->getCurrentLayout()->menuShown);
  EXPECT_EQ(main->topBar->leftButton->getName(), "hideTwo");
  main->onBackKey();
  harness.advance(0.6f);
  EXPECT_FALSE(GlobalMethod::getInstance()->getCurrentLayout()->menuShown);
  EXPECT_EQ(main->topBar->leftButton->getName(), "hide");
  // The press that closed the menu must not also have put up the exit question.
  EXPECT_EQ(harness.find(PopListView::kNodeName), nullptr);
  main->onBackKey();
  EXPECT_TRUE(shows("Are you sure to exit the app?"));
}
