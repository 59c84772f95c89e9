// A camera's event list headless: its pages name the camera, a long reply
// is revealed over frames and never under another day, each row tells how
// long its recording is kept, an expired one offers storage instead, and
// back returns to the camera's video.
#include "home/VideoEventListScene.h"

#include <chrono>

#include <gtest/gtest.h>

#include "HomeFixture.h"

using namespace hometest;

namespace {

using testsupport::dayText;

// Wall-clock seconds since the epoch. Expiry times in a page are in milliseconds, so the callers
// multiply by 1000.
int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// `count` motion events of camera 11 on `date`, their recordings kept until
// `expiresMs` (0: no recording).
std::string videoPage(const std::string& date, int count, int64_t expiresMs = 0) {
  Json::Value reply;
  reply["date"] = date;
  reply["eventList"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value e;
    e["id"] = 7000 + i;
    e["object_id"] = 11;
    e["name"] = "motion " + std::to_string(i);
    e["type"] = "motion";
    // Events lie one second apart, so the first of a page is at 1704489300 and the third at
    // 1704489302.
    e["unixTimeStamp"] = 1704489300 + i;
    // The extra field carries JSON as text inside a string, not as a nested object.
    e["extra"] = expiresMs ? R"({"files":[{"expired_time":)" + std::to_string(expiresMs) + "}]}" : "";
    reply["eventList"].append(e);
  }
  return jsonToString(reply);
}

}  // namespace

// Opens the event list of camera 11 over the home screen and reads back what its rows show, by
// node name.
class VideoEventListSceneTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    HomeScreens::hooks().screens[HomeScreens::kCloudStorage] = [this](const cocos2d::Size& size) {
      return standIn("cloud", size);
    };
    HomeScreens::hooks().recordedVideo = [this](const cocos2d::Size& size, const CameraInfo& camera, int64_t ms) {
      return standIn("recorded:" + std::to_string(camera.id) + "@" + std::to_string(ms), size);
    };
  }
  VideoEventListScene* open() {
    showHome();
    // Cleared after the home screen is up, so what is in the list afterwards was sent by opening
    // the event list.
    link.sent.clear();
    VideoEventListScene* scene = VideoEventListScene::create(HomeScreens::screenSize(), 11);
    GlobalMethod::getInstance()->setMainContent(scene, VideoEventListScene::kViewName, "Video Events", true);
    harness.step();
    return scene;
  }
  // Counts the nodes named "label", taking one for each row shown.
  size_t rows() const { return harness.findAll("label").size(); }
  std::vector<std::string> times() const {
    std::vector<std::string> out;
    for (cocos2d::Node* n : harness.findAll("time")) out.push_back(dynamic_cast<cocos2d::ui::Text*>(n)->getString());
    return out;
  }
  std::string module() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
};

// The expected counts follow from 20 rows at once and up to 10 more per frame: 45 events give 20,
// 30, 40, then the last 5. A page of 20 or fewer is complete at once, and a further frame adds
// nothing.
TEST_F(VideoEventListSceneTest, ALongReplyIsRevealedOverFrames) {
  struct Case {
    int events;
    std::vector<size_t> shownPerFrame;  // after the reply, then after each frame
  } cases[] = {{45, {20, 30, 40, 45, 45}}, {20, {20, 20}}, {3, {3, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    VideoEventListScene* scene = open();
    ASSERT_FALSE(link.sent.empty());
    Json::Value body = stringToJson(link.sent.back().body);
    EXPECT_EQ(body["cameraId"], 11);
    EXPECT_EQ(body["date"], dayText(0));
    testsupport::deliverFrame(harness, -1, 66, 1, videoPage(dayText(0), c.events));
    // The count comes before the step, so index 0 is what the reply alone put up and index i is
    // the state i frames later.
    for (size_t i = 0; i < c.shownPerFrame.size(); ++i) {
      EXPECT_EQ(rows(), c.shownPerFrame[i]) << "frame " << i;
      harness.step();
    }
    EXPECT_EQ(rows(), static_cast<size_t>(c.events));
    EXPECT_FALSE(scene->isRevealing());
  }
}

TEST_F(VideoEventListSceneTest, ADayChangeEndsTheRevealOfTheDayBefore) {
  VideoEventListScene* scene = open();
  deliver(-1, 66, 1, videoPage(dayText(0), 45));
  // The reveal must still be under way here, or the day change below would have nothing to end.
  ASSERT_LT(rows(), 45u);
  scene->showPreviousDay();
  // Five frames at 10 rows each would be more than enough for the 25 rows left of the old day, so
  // an empty list shows that they were dropped and not merely late.
  harness.steps(5);
  EXPECT_EQ(rows(), 0u);
  EXPECT_FALSE(scene->isRevealing());
  deliver(-1, 66, 1, videoPage(dayText(1), 2));
  harness.steps(3);
  EXPECT_EQ(rows(), 2u);
}

TEST_F(VideoEventListSceneTest, RowsTellHowLongTheRecordingIsKept) {
  VideoEventListScene* scene = open();
  // Two days, one hour and two minutes ahead, in milliseconds. The two minutes are slack: the
  // expected text stops at the first minute digit, so it still matches while the clock runs on
  // during the test.
  int64_t kept = (nowSeconds() + 2 * 86400 + 3600 + 120) * 1000;
  deliver(-1, 66, 1, videoPage(dayText(0), 1, kept));
  ASSERT_EQ(times().size(), 1u);
  EXPECT_NE(times()[0].find(" TTL:2 days 01 hr 0"), std::string::npos) << times()[0];
  auto* row = scene->listView->getItems().at(0);
  opened.clear();
  // The clip start is derived from the event: 1704489300 s is 1704489300000 ms, less 1000 ms.
  scene->openEventClip(row);
  EXPECT_EQ(opened, std::vector<std::string>{"recorded:11@1704489299000"});  // a second before the event

  // Expired a minute ago: no TTL, and a tap offers storage.
  scene = open();
  deliver(-1, 66, 1, videoPage(dayText(0), 1, (nowSeconds() - 60) * 1000));
  ASSERT_EQ(times().size(), 1u);
  EXPECT_EQ(times()[0].find("TTL"), std::string::npos);
  row = scene->listView->getItems().at(0);
  EXPECT_EQ(row->getName(), "0");
  opened.clear();
  scene->openEventClip(row);
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("The video is expired"));
  // The same row is tapped twice: cancelling must open nothing, and must leave the row able to ask
  // again.
  ASSERT_TRUE(harness.tap(dialog()->cancelButton));
  EXPECT_TRUE(opened.empty());
  scene->openEventClip(row);
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  EXPECT_EQ(opened, std::vector<std::string>{"cloud"});
}

TEST_F(VideoEventListSceneTest, BackReturnsToTheCamerasVideoWhileItExists) {
  VideoEventListScene* scene = open();
  opened.clear();
  scene->onBack(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"video:11"});

  scene = open();
  // The camera goes while its event list is still open, so there is no video to return to and back
  // has to lead home.
  AccountData::getInstance()->removeCamera(11);
  opened.clear();
  scene->onBack(nullptr);
  // Lets a few frames pass before the module name is read.
  harness.advance(0.05f);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(module(), "Home");
}
