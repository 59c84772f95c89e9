/*
 * Tests the system message screen: it asks the server for the list, covers itself with the loading
 * overlay, and builds one row per message when the matching reply arrives. Tapping a row opens a
 * news popup whose buttons send an acknowledgement, and OK can lead on to a link after a
 * confirmation. Tests feed replies through deliver(), or straight into buildRows(), and read the
 * result from the scene, link.sent, browsed and the request queue.
 */
#include "home/MessageView.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopNewsView.h"
#include "ui/lists/UIEditCellButton.h"

using namespace hometest;

namespace {

// The order gives the row index: row 0 is message 31, which has a link, and row 1 is message 32,
// whose empty url leaves nothing to open.
const char* const kTwoMessages = R"({"status":1,"type":"list","list":[
  {"id":31,"title":"Maintenance tonight","content":"From 2 to 3","url":"https://status.example.org/31"},
  {"id":32,"title":"New cameras","content":"See the shop","url":""}]})";

}  // namespace

class MessageViewTest : public HomeTest {
 protected:
  // Builds the home first, then puts the message view in its place as main content. The returned
  // pointer is not retained, so use it only while that view is on screen.
  MessageView* openMessages() {
    showHome();
    MessageView* view = MessageView::create();
    GlobalMethod::getInstance()->setMainContent(view, "MessageView", "MessageView", true);
    harness.step();
    return view;
  }
  // Searches the scene anew on each call, so the result reflects the latest rebuild; do not keep
  // it across a reply.
  std::vector<cocos2d::Node*> rows() const { return harness.findAll("message"); }
  PopNewsView* news() const { return harness.findAs<PopNewsView>(PopListView::kNodeName); }
};

TEST_F(MessageViewTest, AsksForTheListUnderTheOverlayAndShowsOneRowPerMessage) {
  openMessages();
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().cmd, 180);
  EXPECT_EQ(queued.front().mode, 0xFF);
  EXPECT_EQ(queued.front().body, "{\"type\":\"list\"}\n");
  EXPECT_NE(harness.find("loading"), nullptr);
  // The home's "latest" answer shares the command; it is not this list.
  deliver(-1, 180, 1, R"({"status":1,"type":"latest","list":[{"id":9,"title":"Other"}]})");
  // The overlay has to outlast a "latest" reply, otherwise the user would see an empty screen
  // while the real list is still on its way.
  EXPECT_NE(harness.find("loading"), nullptr);
  EXPECT_TRUE(rows().empty());
  deliver(-1, 180, 1, kTwoMessages);
  EXPECT_EQ(harness.find("loading"), nullptr);
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_TRUE(shows("Maintenance tonight"));
  EXPECT_TRUE(shows("New cameras"));
}

TEST_F(MessageViewTest, EachAnswerIsAcknowledgedWithTheTappedMessagesId) {
  // The rows are tapped out of order, 1, 0, 1, so an id taken from the list's start or from the
  // previous popup would fail.
  struct Case {
    size_t row;
    const char* button;
    const char* ack;
  } cases[] = {
      {1, "later", "[{\"action\":\"later\",\"news_id\":32}]\n"},
      {0, "done", "[{\"action\":\"done\",\"news_id\":31}]\n"},
      {1, "ok", "[{\"action\":\"ok\",\"news_id\":32}]\n"},
  };
  MessageView* view = openMessages();
  deliver(-1, 180, 1, kTwoMessages);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    // Cleared for each case so that a count of one proves that a tap sends exactly one answer.
    link.sent.clear();
    view->onRowTapped(static_cast<int>(c.row));
    harness.step();
    PopNewsView* popup = news();
    ASSERT_NE(popup, nullptr);
    cocos2d::ui::Button* button = std::string(c.button) == "later" ? popup->laterButton
                                  : std::string(c.button) == "done" ? popup->doneButton
                                                                    : popup->okButton;
    ASSERT_TRUE(harness.tap(button));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].cmd, 14);
    EXPECT_EQ(link.sent[0].mode, 0xFE);
    EXPECT_EQ(link.sent[0].target, -1);
    EXPECT_EQ(link.sent[0].body, c.ack);
  }
  EXPECT_TRUE(browsed.empty());  // message 32 has no link: nothing to open
}

// A lost "done" would bring the message back at every start.
TEST_F(MessageViewTest, AnAnswerTheLinkCannotTakeNowIsQueued) {
  // Makes the link refuse frames, so the answer has to turn up in the queue with the same command,
  // mode and body that a direct send would carry.
  link.accepting = false;
  ackSystemMessage(31, newsaction::kDone);
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.back().cmd, 14);
  EXPECT_EQ(queued.back().mode, 0xFE);
  EXPECT_EQ(queued.back().body, "[{\"action\":\"done\",\"news_id\":31}]\n");
}

// The server's link is its data: only a plain web address opens, and only
// after the user has seen where it goes; the answer is sent either way.
TEST_F(MessageViewTest, OkOpensOnlyASafeLinkAfterTheUserConfirmsItsHost) {
  // A port and a query are allowed. Another scheme, a space, a line break, a semicolon, a missing
  // host or an overlong address (3008 characters here) brings no confirmation.
  struct Case {
    std::string url;
    bool confirmShown;
  } cases[] = {
      {"https://status.example.org/31", true},
      {"http://status.example.org:8080/a?b=1", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http://a b", false},
      {"https://host/\n--flag", false},
      {"https://", false},
      {"https://" + std::string(3000, 'a'), false},
      {"https://evil.example;rm -rf /", false},
  };
  MessageView* view = openMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Json::Value reply = stringToJson(kTwoMessages);
    reply["list"][0]["url"] = c.url;
    link.sent.clear();
    browsed.clear();
    // Feeds the changed reply straight to the view, replacing the rows, so one open screen serves
    // all the cases.
    view->buildRows(reply);
    view->onRowTapped(0);
    harness.step();
    ASSERT_TRUE(harness.tap(news()->okButton));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].body, "[{\"action\":\"ok\",\"news_id\":31}]\n");
    // The news popup is gone after OK, so a dialog found now is the link confirmation and null
    // means that the link was turned down.
    PopListView* confirm = dialog();
    EXPECT_EQ(confirm != nullptr, c.confirmShown);
    if (!confirm) {
      EXPECT_TRUE(browsed.empty());
      continue;
    }
    EXPECT_TRUE(shows(ExternalLink::hostOf(c.url)));
    EXPECT_TRUE(browsed.empty());
    ASSERT_TRUE(harness.tap(confirm->okButton));
    EXPECT_EQ(browsed, std::vector<std::string>{c.url});
  }
}

TEST_F(MessageViewTest, ARefusalUncoversTheScreenAtOnceWithItsMessage) {
  // The server's own message is shown when there is one, else a general text. A refusal without a
  // type still counts as the answer, and so does an unknown type, unlike "latest", which is
  // ignored.
  struct Case {
    const char* body;
    const char* shown;
  } cases[] = {
      {R"({"status":0,"type":"list","message":"news are resting"})", "news are resting"},
      {R"({"status":0})", "Cannot connect to server"},
      {R"({"status":1,"type":"other"})", "Cannot connect to server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Opened again for each case so that the overlay is back up and its removal can be seen.
    openMessages();
    deliver(-1, 180, 1, c.body);
    EXPECT_EQ(harness.find("loading"), nullptr);
    EXPECT_TRUE(shows(c.shown));
    EXPECT_TRUE(rows().empty());
    PopListView::removeFromScene();
  }
}

TEST_F(MessageViewTest, WrongTypesAndForeignFramesLeaveTheScreenUp) {
  struct Case {
    int sender;
    const char* body;
    size_t rows;
  } cases[] = {
      {902, kTwoMessages, 0},  // a peer's frame is not the server's answer
      {-1, R"({"status":1,"type":"list","list":[1,"x",{"id":"7","title":["t"]},{"id":2.5,"title":"Half"}]})", 2},
      {-1, R"({"status":1,"type":"list","list":{"id":1}})", 0},
      {-1, R"({"status":1,"type":"list"})", 0},
      {-1, "[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    MessageView* view = openMessages();
    deliver(c.sender, 180, 1, c.body);
    PopListView::removeFromScene();
    harness.step();
    EXPECT_EQ(rows().size(), c.rows);
    for (size_t i = 0; i < c.rows; ++i) view->onRowTapped(static_cast<int>(i));
    // An index past the last row has to be ignored, as does a tap when there are no rows.
    view->onRowTapped(99);
    harness.step();
  }
}

TEST_F(MessageViewTest, BackGoesHome) {
  MessageView* view = openMessages();
  deliver(-1, 180, 1, kTwoMessages);
  view->onBackKey();
  harness.step();
  EXPECT_NE(shownHome(), nullptr);
  EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), "Home");
}
