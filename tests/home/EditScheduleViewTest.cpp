// The schedule editor headless: the request a save or a deletion queues,
// the name kept as the summary of the rows, the times and days it refuses,
// replies that are not its own left alone, and where it returns.
#include "home/EditScheduleView.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "core/session/ServerRequest.h"
#include "ui/dates/EditDateView.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/widgets/SelectItem.h"

using namespace hometest;

namespace {

// The camera the editor is opened for. Its id is expected in the saved bodies and in the name of
// the list returned to.
constexpr int kPorch = 11;

// The id 0 marks a schedule the server does not have yet. The times span the whole day, with 2400
// as the end because 0000 would not come after the start.
ScheduleInfo newSchedule() {
  ScheduleInfo s;
  s.id = 0;
  s.from = "0000";
  s.to = "2400";
  s.schedule_mask = 31;  // Monday to Friday
  return s;
}

// A record as the server would send it, with an id to edit or delete. Name and times are
// parameters so that a test can pass malformed ones; the days stay fixed at mask 5, which the name
// shows as MON,WEB.
ScheduleInfo storedSchedule(const std::string& name, const std::string& from = "0800",
                            const std::string& to = "1800") {
  ScheduleInfo s;
  s.id = 21;
  s.account_id = 42;
  s.camera_id = 99;  // a copy that names another camera than the editor's
  s.name = name;
  s.from = from;
  s.to = to;
  s.schedule_mask = 1 | 4;  // Monday, Wednesday
  return s;
}

}  // namespace

class EditScheduleViewTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    HomeScreens::hooks().schedules = [this](const cocos2d::Size& size, int cameraId, cocos2d::Node*) {
      return standIn("schedules:" + std::to_string(cameraId), size);
    };
  }
  // Shows the editor the way the given mode does: inside the home screen for a viewer, or in a
  // scene of its own otherwise. The mode is set before the view is created, so the editor finds it
  // in place from the start.
  EditScheduleView* open(const ScheduleInfo& schedule, bool isEdit, int mode = kModeViewer) {
    AccountData::getInstance()->setMode(mode);
    if (mode == kModeViewer) showHome();
    EditScheduleView* view = EditScheduleView::create(HomeScreens::screenSize(), schedule, isEdit, kPorch);
    if (mode == kModeViewer) {
      GlobalMethod::getInstance()->setMainContent(view, "SchedulesList", "Schedules", true);
    } else {
      cocos2d::Scene* scene = cocos2d::Scene::create();
      scene->addChild(view);
      // replaceScene only takes effect in a later frame, so the new scene is not running until the
      // harness has advanced below.
      cocos2d::Director::getInstance()->replaceScene(scene);
    }
    harness.advance(0.05f);
    // Drops whatever opening the screens may have queued. From here on, queued() holds only what
    // the test itself caused.
    ServerChangeMgr::getInstance()->clearRequests();
    return view;
  }
  // Returns a copy, so the result stays valid while later frames change the manager's own list.
  std::vector<ServerRequest> queued() const {
    const auto& list = ServerChangeMgr::getInstance()->getRequests();
    return std::vector<ServerRequest>(list.begin(), list.end());
  }
  // Gives null when there is no such day or the node is not a SelectItem. The code is the short
  // English one, such as MON, not the text shown on the row.
  SelectItem* day(const std::string& code) const {
    return dynamic_cast<SelectItem*>(harness.findAnywhere("day" + code));
  }
  std::string summary() const {
    auto* text = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere("pNameSchedule"));
    return text ? text->getString() : "<none>";
  }
  // Save sits below the weekdays: the list is scrolled to it first.
  bool tapSave() {
    auto* view = dynamic_cast<EditScheduleView*>(harness.findAnywhere("EditScheduleView"));
    auto* list = view ? dynamic_cast<cocos2d::ui::ListView*>(view->getChildByName("List")) : nullptr;
    if (!list) return false;
    // A tap only works on what is on screen. The step after the jump lets the list lay itself out
    // at its new position before the button is looked up.
    list->jumpToBottom();
    harness.step();
    return harness.tap(harness.findAnywhere("NextButton"));
  }
  // The weekdays need the same scrolling as the save button. It is repeated for each tap, so a
  // call does not depend on where the list stood before.
  bool tapDay(const std::string& code) {
    auto* view = dynamic_cast<EditScheduleView*>(harness.findAnywhere("EditScheduleView"));
    auto* list = view ? dynamic_cast<cocos2d::ui::ListView*>(view->getChildByName("List")) : nullptr;
    if (!list) return false;
    list->jumpToBottom();
    harness.step();
    return harness.tap(day(code));
  }
  // The user picks a time on the row's wheels and closes the picker.
  void pick(EditScheduleView* view, const char* rowName, int hour, int minute) {
    ASSERT_TRUE(harness.tap(harness.findAnywhere(rowName)));
    // The picker is a direct child of the view and carries the name of the row that opened it, so
    // the one name serves to find both.
    auto* picker = dynamic_cast<EditDateView*>(view->getChildByName(rowName));
    ASSERT_NE(picker, nullptr);
    SGTime t;
    t.init();
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    picker->setTime(t);
    picker->reloadWheels();
    // Closing the picker is played by hand: the handler is told of the choice, then the picker is
    // removed. If it stayed, the tap on the other row would open no second one, since only one
    // picker may be open at a time.
    view->onTimePicked(picker);
    picker->removeFromParent();
  }
  // The cover that blocks the screen during a request is a direct child of the running scene, so
  // it is not searched for inside the view.
  bool covered() const {
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    return scene && scene->getChildByName("loading");
  }
};

TEST(EditScheduleNames, TheNameSummarisesTimesAndDays) {
  // The mask holds one bit for each day, Monday lowest: 2 | 4 | 8 gives TUE,WEB,THU and 64 gives
  // SUN. The bit 0x8000 adds no day to the name. With no day set the line feed still ends the
  // text.
  struct Case {
    const char* from;
    const char* to;
    uint16_t mask;
    const char* name;
  } cases[] = {
      {"0000", "2400", 31, "00:00 - 24:00\nMON,TUE,WEB,THU,FRI"},
      {"0000", "2400", 31 | 0x8000, "00:00 - 24:00\nMON,TUE,WEB,THU,FRI"},
      {"0830", "1705", 2 | 4 | 8, "08:30 - 17:05\nTUE,WEB,THU"},
      {"2359", "2400", 64, "23:59 - 24:00\nSUN"},
      {"0100", "0200", 0, "01:00 - 02:00\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EditScheduleView::composeName(c.from, c.to, c.mask), c.name);
  }
}

TEST(EditScheduleNames, OnlyFourDigitTimesOfTheDayAreKept) {
  // A text that is not a valid time is replaced by the widest limit of its side, 0000 for a start
  // and 2400 for an end. 2400 itself is valid only as an end. The length alone is not enough:
  // "-100" and "12ab" have four characters but not four digits, and "0860" has no such minute.
  struct Case {
    const char* text;
    bool isEnd;
    const char* kept;
  } cases[] = {
      {"0830", false, "0830"}, {"2400", true, "2400"},  {"2400", false, "0000"}, {"2401", true, "2400"},
      {"0860", false, "0000"}, {"", false, "0000"},     {"", true, "2400"},      {"123", true, "2400"},
      {"12ab", false, "0000"}, {"-100", false, "0000"}, {"08:30", false, "0000"}, {"2500", true, "2400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.isEnd ? " end" : " start"));
    EXPECT_EQ(EditScheduleView::checkedTime(c.text, c.isEnd), c.kept);
  }
}

TEST_F(EditScheduleViewTest, ANewScheduleSavedUnchangedIsSentAsTheDefault) {
  open(newSchedule(), false);
  EXPECT_EQ(harness.findAnywhere("delete"), nullptr);
  // The label is built from the language texts 178 to 182, Monday to Friday, while the name in the
  // request below uses the fixed English codes. The two therefore agree in layout but not always
  // in wording.
  EXPECT_EQ(summary(), "00:00 - 24:00\n" + getLangString(178) + "," + getLangString(179) + "," + getLangString(180) +
                           "," + getLangString(181) + "," + getLangString(182));
  ASSERT_TRUE(tapSave());
  // Stops the test when nothing was queued, as the next line reads the first element.
  ASSERT_EQ(queued().size(), 1u);
  ServerRequest r = queued()[0];
  EXPECT_EQ(r.cmd, 96);
  EXPECT_EQ(r.mode, 0xFE);
  EXPECT_EQ(r.target, -1);
  Json::Value body = stringToJson(r.body);
  Json::Value expected;
  expected["cameraId"] = kPorch;
  expected["from"] = "0000";
  expected["to"] = "2400";
  // 32799 is 0x8000 plus 31: the five weekdays together with the high bit that is set on saving,
  // although the schedule was opened with a mask of 31.
  expected["schedule_mask"] = 32799;
  expected["lua_script"] = "";
  expected["input_data"] = "";
  expected["name"] = "00:00 - 24:00\nMON,TUE,WEB,THU,FRI";
  // Comparing the whole object also catches a key too many or one left out, which checks of single
  // fields would miss.
  EXPECT_EQ(body, expected);
  EXPECT_TRUE(covered());
}

TEST_F(EditScheduleViewTest, WeekdayTapsRebuildTheNameAndADaylessScheduleIsRefused) {
  // Each tap toggles one bit of the starting mask 31. MON and FRI take away 1 and 16 and leave 14;
  // SAT and SUN add 32 and 64 for 127; WEB tapped twice ends where it began. The empty mask of the
  // last row must not be sent.
  struct Case {
    std::vector<std::string> taps;
    const char* codes;  // after the line feed of the name
    int mask;           // as saved; 0: refused
  } cases[] = {
      {{"MON", "FRI"}, "TUE,WEB,THU", 0x8000 | 2 | 4 | 8},
      {{"SAT", "SUN"}, "MON,TUE,WEB,THU,FRI,SAT,SUN", 0x8000 | 127},
      {{"WEB", "WEB"}, "MON,TUE,WEB,THU,FRI", 0x8000 | 31},
      {{"MON", "TUE", "WEB", "THU", "FRI"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    EditScheduleView* view = open(newSchedule(), false);
    for (const std::string& code : c.taps) ASSERT_TRUE(tapDay(code));
    EXPECT_EQ(view->name(), std::string("00:00 - 24:00\n") + c.codes);
    ASSERT_TRUE(tapSave());
    if (c.mask == 0) {
      EXPECT_TRUE(queued().empty());
      EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kPickADay)));
      // The message is taken down by hand, since no reply will come to end this round and the next
      // one opens a new editor.
      PopListView::removeFromScene();
      continue;
    }
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(stringToJson(queued()[0].body)["schedule_mask"], c.mask);
    EXPECT_EQ(stringToJson(queued()[0].body)["name"], view->name());
    // Answers the save so that the editor finishes and its wait is over before the next round
    // opens another one.
    deliver(-1, 96, 1, R"({"status":1})");
  }
}

TEST_F(EditScheduleViewTest, TheStartMustComeBeforeTheEnd) {
  // Equal times are refused as well as reversed ones, so 12:00 to 12:00 queues nothing. The pair
  // 23:59 and 24:00 is the shortest span at the end of the day and must pass.
  struct Case {
    int fromHour, fromMinute, toHour, toMinute;
    const char* from;  // sent; nullptr: refused
    const char* to;
  } cases[] = {
      {8, 30, 17, 5, "0830", "1705"},
      {23, 59, 24, 0, "2359", "2400"},
      {10, 0, 9, 0, nullptr, nullptr},
      {12, 0, 12, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromHour) + ":" + std::to_string(c.fromMinute));
    EditScheduleView* view = open(newSchedule(), false);
    pick(view, EditScheduleView::kStartRow, c.fromHour, c.fromMinute);
    pick(view, EditScheduleView::kEndRow, c.toHour, c.toMinute);
    ASSERT_TRUE(tapSave());
    if (!c.from) {
      EXPECT_TRUE(queued().empty());
      EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kStartBeforeEnd)));
      PopListView::removeFromScene();
      continue;
    }
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(stringToJson(queued()[0].body)["from"], c.from);
    EXPECT_EQ(stringToJson(queued()[0].body)["to"], c.to);
    // Rebuilds the first line of the name from the two expected times: "0830" and "1705" give
    // "08:30 - 17:05" and a line feed. Only this part is compared, because the days after it may
    // be worded differently in the label and in the sent name.
    std::string head = std::string(c.from).substr(0, 2) + ":" + std::string(c.from).substr(2) + " - " +
                       std::string(c.to).substr(0, 2) + ":" + std::string(c.to).substr(2) + "\n";
    EXPECT_EQ(view->name().substr(0, head.size()), head);
    EXPECT_EQ(summary().substr(0, head.size()), head);
    deliver(-1, 96, 1, R"({"status":1})");
  }
}

TEST_F(EditScheduleViewTest, OnlyOnePickerOpensAtATime) {
  EditScheduleView* view = open(newSchedule(), false);
  ASSERT_TRUE(harness.tap(harness.findAnywhere(EditScheduleView::kStartRow)));
  ASSERT_TRUE(view->getChildByName(EditScheduleView::kStartRow));
  // Calls the handler directly, so the check does not depend on whether the open picker would let
  // a tap through to the row beneath it.
  view->onTimeRowClicked(harness.findAnywhere(EditScheduleView::kEndRow));
  int pickers = 0;
  // The comparison adds 1 for a child that is a picker and 0 for any other. Both the first picker
  // and a wrongly opened second one would be counted.
  for (cocos2d::Node* child : view->getChildren()) pickers += dynamic_cast<EditDateView*>(child) != nullptr;
  EXPECT_EQ(pickers, 1);
}

// Stored records come from the server: a name in any layout and times that
// are not four digits must neither crash the editor nor be sent back as they are.
TEST_F(EditScheduleViewTest, AStoredScheduleIsEditedWithANameRebuiltFromItsRows) {
  // What is sent comes from the rows and not from the stored name. In the third case "08x0" and
  // "18" are not valid times, so the rows start at 00:00 and 24:00, and the name follows them.
  struct Case {
    const char* storedName;
    const char* from;
    const char* to;
    const char* sentName;
  } cases[] = {
      {"", "0800", "1800", "08:00 - 18:00\nMON,WEB"},
      {"bad", "0800", "1800", "08:00 - 18:00\nMON,WEB"},
      {"Weekday mornings", "08x0", "18", "00:00 - 24:00\nMON,WEB"},
      {"08:00 - 18:00\nMON,WEB", "0800", "1800", "08:00 - 18:00\nMON,WEB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedName);
    EditScheduleView* view = open(storedSchedule(c.storedName, c.from, c.to), true);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(harness.findAnywhere("delete"), nullptr);
    EXPECT_TRUE(day("MON")->isSelected());
    EXPECT_FALSE(day("TUE")->isSelected());
    ASSERT_TRUE(tapSave());
    ASSERT_EQ(queued().size(), 1u);
    // A stored schedule is saved with command 99 and its id, a new one with 96 and no id.
    EXPECT_EQ(queued()[0].cmd, 99);
    Json::Value body = stringToJson(queued()[0].body);
    EXPECT_EQ(body["scheduleId"], 21);
    // The record names camera 99, but the request must carry the camera the editor was opened for.
    EXPECT_EQ(body["cameraId"], kPorch);
    EXPECT_EQ(body["name"], c.sentName);
    deliver(-1, 99, 1, R"({"status":1})");
  }
}

TEST_F(EditScheduleViewTest, DeletingAsksFirstAndNamesTheEditorsCamera) {
  open(storedSchedule("08:00 - 18:00\nMON,WEB"), true);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("delete")));
  EXPECT_TRUE(shows(getLangString(203)));
  // The tap on delete only asks; the request is queued once the dialog is confirmed.
  EXPECT_TRUE(queued().empty());
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].cmd, 100);
  Json::Value expected;
  expected["cameraId"] = kPorch;
  expected["scheduleId"] = 21;
  // Just the two ids are sent. The camera is the editor's own again, not the 99 of the record.
  EXPECT_EQ(stringToJson(queued()[0].body), expected);
  deliver(-1, 100, 1, R"({"status":1})");
  EXPECT_EQ(opened.back(), "schedules:11");
}

TEST_F(EditScheduleViewTest, OnlyTheAnswerToItsOwnRequestDecides) {
  EditScheduleView* view = open(storedSchedule("08:00 - 18:00\nMON,WEB"), true);
  // Another client's deletion, pushed before this editor asked anything.
  deliver(-1, 100, 0, R"({"status":1})");
  // A reply with the right command is ignored too as long as no save has been sent.
  deliver(-1, 99, 1, R"({"status":1})");
  // opened may already hold other screens or be empty, so only a return to the schedule list
  // counts as a failure.
  EXPECT_TRUE(opened.empty() || opened.back() != "schedules:11");
  EXPECT_EQ(harness.findAnywhere("EditScheduleView"), static_cast<cocos2d::Node*>(view));

  // From here a save is pending, so the frames below are tested against a real wait. Each of them
  // differs from the awaited reply in one point: sender, type or command.
  ASSERT_TRUE(tapSave());
  struct Case {
    const char* what;
    int sender;
    uint8_t cmd;
    uint8_t type;
  } ignored[] = {
      {"a peer's frame", 901, 99, 1},
      {"a push of the same command", -1, 99, 0},
      {"another command's reply", -1, 100, 1},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.what);
    deliver(c.sender, c.cmd, c.type, R"({"status":1})");
    EXPECT_EQ(harness.findAnywhere("EditScheduleView"), static_cast<cocos2d::Node*>(view));
    // The cover must stay as well: a frame that is ignored may not make the editor usable while
    // its own answer is still outstanding.
    EXPECT_TRUE(covered());
  }
  // The right answer, but with status 0. It ends the wait and uncovers the screen, yet the editor
  // stays open with the server's message so that the entries are not lost.
  deliver(-1, 99, 1, R"({"status":0,"message":"The schedule does not exist."})");
  EXPECT_TRUE(shows("The schedule does not exist."));
  EXPECT_FALSE(covered());
  EXPECT_EQ(harness.findAnywhere("EditScheduleView"), static_cast<cocos2d::Node*>(view));
}

TEST_F(EditScheduleViewTest, SaveAndBackReturnToTheListItCameFrom) {
  struct Case {
    const char* what;
    bool save;
  } cases[] = {{"saved", true}, {"back", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied in each round, or the return recorded for the save would also satisfy the check for
    // the back button.
    opened.clear();
    open(newSchedule(), false);
    if (c.save) {
      ASSERT_TRUE(tapSave());
      deliver(-1, 96, 1, R"({"status":1})");
    } else {
      ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
    }
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "schedules:11");
    EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), "Schedules");
  }
  // Hub mode: the list it was opened from, in a scene of its own.
  EditScheduleView* view = open(newSchedule(), false, kModeHub);
  auto* list = cocos2d::ui::Layout::create();
  list->setName("parentList");
  // In hub mode the editor goes back to the very layout it is given here, instead of asking the
  // hook for a new list.
  view->setParentLayout(list);
  ASSERT_TRUE(tapSave());
  deliver(-1, 96, 1, R"({"status":1})");
  // The scene change comes into force with a later frame; before that the running scene would
  // still be the editor's.
  harness.advance(0.05f);
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  ASSERT_NE(scene, nullptr);
  // Compares the node itself and not just its name, so a freshly built list would fail.
  EXPECT_EQ(scene->getChildByName("parentList"), list);
  // The account data is shared, so the hub mode is taken back before the test ends.
  AccountData::getInstance()->setMode(kModeSignedOut);
}
