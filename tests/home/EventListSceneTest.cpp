/*
 * Tests the event list, which shows one day at a time and loads it in pages. Opening the scene or
 * changing the day sends command 66 for the day's first page, and scrolling to the end asks for
 * the next one after the last event shown. The tests read these requests from link.sent and answer
 * with made-up pages. A request stays pending until its reply or its timeout, and meanwhile
 * further scrolling asks nothing.
 */
#include "home/EventListScene.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"

using namespace hometest;

namespace {

using testsupport::dayText;

// `count` motion events of `date` with ids from `firstId` on.
std::string page(const std::string& date, int firstId, int count, const char* extra = "") {
  Json::Value reply;
  reply["date"] = date;
  // Set explicitly so that a count of 0 gives an empty list and not null.
  reply["eventList"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value e;
    e["id"] = firstId + i;
    e["object_id"] = 11;
    e["name"] = "Porch motion " + std::to_string(firstId + i);
    e["type"] = "motion";
    // Events lie one second apart, from the same start whatever the date. The first row of a page
    // can therefore be found under the name 1704489300 in the tests that tap it.
    e["unixTimeStamp"] = 1704489300 + i;
    e["extra"] = extra;
    reply["eventList"].append(e);
  }
  return jsonToString(reply);
}

}  // namespace

class EventListSceneTest : public HomeTest {
 protected:
  EventListScene* open() {
    showHome();
    // Forgets what the home screen sent, so that the first page request of the scene is also the
    // first one recorded.
    link.sent.clear();
    EventListScene* scene = EventListScene::create(HomeScreens::screenSize());
    GlobalMethod::getInstance()->setMainContent(scene, "EventListScene", "Events", true);
    harness.step();
    return scene;
  }
  // Picks the bodies of the page requests, oldest first; other traffic does not disturb the
  // counts.
  std::vector<Json::Value> pages() const {
    std::vector<Json::Value> bodies;
    for (const RecordedSend& f : link.sent)
      if (f.cmd == 66) bodies.push_back(stringToJson(f.body));
    return bodies;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (cocos2d::Node* n : harness.findAll("label")) out.push_back(dynamic_cast<cocos2d::ui::Text*>(n)->getString());
    return out;
  }
  // Calls the scroll handler with the event a list sends at its end, so no long list has to be
  // dragged.
  void scrollToEnd(EventListScene* scene) {
    scene->onListScrolled(scene->listView, cocos2d::ui::ScrollView::EventType::SCROLL_TO_BOTTOM);
  }
  std::string module() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
};

TEST_F(EventListSceneTest, DaysStepBackAndForwardAndNeverPastToday) {
  EventListScene* scene = open();
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pages()[0]["date"], dayText(0));
  EXPECT_FALSE(pages()[0].isMember("eventId"));
  EXPECT_FALSE(scene->nextButton->isVisible());

  // At today the call must change nothing even though the button is hidden, since it can be made
  // without the button.
  scene->showNextDay();  // today: nothing
  EXPECT_EQ(pages().size(), 1u);

  struct Step {
    bool back;
    int daysAgo;
    bool nextVisible;
  } steps[] = {{true, 1, true}, {true, 2, true}, {false, 1, true}, {false, 0, false}};
  // Walks from today to two days ago and back. Each step must ask for a first page, that is one
  // without eventId, and the button for the next day disappears again once today is reached.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.daysAgo);
    if (s.back) scene->showPreviousDay();
    if (!s.back) scene->showNextDay();
    EXPECT_EQ(scene->currentDate(), dayText(s.daysAgo));
    EXPECT_EQ(pages().back()["date"], dayText(s.daysAgo));
    EXPECT_FALSE(pages().back().isMember("eventId"));
    EXPECT_EQ(scene->nextButton->isVisible(), s.nextVisible);
  }
}

// Each day is its own: a reply for a day already left fills nothing, and
// the next page continues after the current day's last event only.
TEST_F(EventListSceneTest, PagesNeverMixDays) {
  EventListScene* scene = open();
  deliver(-1, 66, 1, page(dayText(0), 100, 60));
  EXPECT_EQ(labels().size(), 60u);

  scrollToEnd(scene);
  ASSERT_EQ(pages().size(), 2u);
  // The page held 60 events from id 100 on, so the last is 159, and the next page continues after
  // it.
  EXPECT_EQ(pages()[1]["eventId"], 159);
  EXPECT_EQ(pages()[1]["compare"], true);
  scrollToEnd(scene);  // still waiting: nothing more
  EXPECT_EQ(pages().size(), 2u);

  scene->showPreviousDay();
  EXPECT_TRUE(labels().empty());
  // Sender, command and type all fit here; the date in the reply is what tells that it belongs to
  // the day already left.
  deliver(-1, 66, 1, page(dayText(0), 160, 5));  // the old day's late page
  EXPECT_TRUE(labels().empty());
  deliver(901, 66, 1, page(dayText(1), 1, 3));  // not from the server
  EXPECT_TRUE(labels().empty());
  deliver(-1, 66, 1, page(dayText(1), 1, 3));
  EXPECT_EQ(labels(), (std::vector<std::string>{" Porch motion 1", " Porch motion 2", " Porch motion 3"}));
  // Three events end the day, whereas the page of 60 above still led to a request for more.
  EXPECT_TRUE(scene->isDayComplete());

  // A short day is complete: scrolling asks nothing more.
  size_t asked = pages().size();
  scrollToEnd(scene);
  EXPECT_EQ(pages().size(), asked);

  // Back to today: its first page again, not a page after yesterday's events.
  scene->showNextDay();
  EXPECT_FALSE(pages().back().isMember("eventId"));
  deliver(-1, 66, 1, page(dayText(0), 100, 2));
  EXPECT_EQ(labels().size(), 2u);
}

TEST_F(EventListSceneTest, ALoadThatNeverAnswersIsNotShownAsAnEmptyDay) {
  EventListScene* scene = open();
  // Runs one second past the limit in steps of half a second, so that the timeout has surely
  // fired.
  harness.advance(EventListScene::kPendingSeconds + 1, 0.5f);
  EXPECT_FALSE(scene->isPending());
  EXPECT_TRUE(shows(EventListScene::kLoadFailed));
  scrollToEnd(scene);
  ASSERT_EQ(pages().size(), 2u);
  // No event was loaded, so there is no id to continue after and scrolling asks for the first page
  // once more.
  EXPECT_FALSE(pages()[1].isMember("eventId"));
  deliver(-1, 66, 1, page(dayText(0), 1, 1));
  EXPECT_FALSE(shows(EventListScene::kLoadFailed));
  EXPECT_EQ(labels().size(), 1u);
}

// The wait for a page ends by its own timer, not the timer of the one before.
TEST_F(EventListSceneTest, EachPageHasItsOwnWait) {
  EventListScene* scene = open();
  harness.advance(EventListScene::kPendingSeconds - 2, 0.5f);
  scene->showPreviousDay();
  // The first request had 2 seconds left when the day changed. After 4 more its timer would have
  // ended the wait, but the new request is only 4 seconds old and must still be pending.
  harness.advance(4, 0.5f);
  EXPECT_TRUE(scene->isPending());
  deliver(-1, 66, 1, page(dayText(1), 1, 2));
  EXPECT_EQ(labels().size(), 2u);
}

TEST_F(EventListSceneTest, ARefusedSendSaysSoAndChangesNothing) {
  EventListScene* scene = open();
  deliver(-1, 66, 1, page(dayText(0), 1, 60));
  // The link now refuses to send. The scene may not wait for a reply in that case, and the 60
  // events already shown stay.
  link.accepting = false;
  scrollToEnd(scene);
  EXPECT_TRUE(shows("Cannot connect to server"));
  EXPECT_FALSE(scene->isPending());
  EXPECT_EQ(labels().size(), 60u);
}

TEST_F(EventListSceneTest, ARecordedEventOpensItsVideoOneSecondBefore) {
  std::vector<std::string> videos;
  // The hook keeps a reference to the local videos, so it may only be called while this test is
  // running.
  HomeScreens::hooks().recordedVideo = [&](const cocos2d::Size& size, const CameraInfo& camera, int64_t startMs) {
    videos.push_back(std::to_string(camera.id) + "@" + std::to_string(startMs));
    return standIn("recorded", size);
  };
  open();
  deliver(-1, 66, 1, page(dayText(0), 1, 1, R"({"files":[{"expired_time":1}]})"));
  cocos2d::Node* row = harness.findAnywhere("1704489300");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(harness.tap(row));
  // The event's 1704489300 seconds less one second, turned into milliseconds, gives 1704489299000.
  EXPECT_EQ(videos, std::vector<std::string>{"11@1704489299000"});
  EXPECT_EQ(module(), "Video");

  // The camera is gone since: nothing opens, the user is told.
  videos.clear();
  open();
  // Removed after the scene was opened but before the tap, so the camera has to be looked up when
  // the row is tapped.
  AccountData::getInstance()->removeCamera(11);
  deliver(-1, 66, 1, page(dayText(0), 1, 1, R"({"files":[]})"));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("1704489300")));
  EXPECT_TRUE(videos.empty());
  EXPECT_TRUE(shows("Not found this camera!"));
}

TEST_F(EventListSceneTest, AnEventWithoutRecordingIgnoresTaps) {
  open();
  deliver(-1, 66, 1, page(dayText(0), 1, 1));
  auto* row = dynamic_cast<cocos2d::ui::Widget*>(harness.findAnywhere("1704489300"));
  ASSERT_NE(row, nullptr);
  // The page was built with an empty extra text, so the row has no recording to open and takes no
  // touches.
  EXPECT_FALSE(row->isTouchEnabled());
}
