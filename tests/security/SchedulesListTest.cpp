// A camera's schedule list headless: the rows of that camera with their
// day codes in the current language, a camera without schedules recording
// around the clock, list replies applied, the editor opened for a row or a
// new schedule, and back to the camera.
#include <gtest/gtest.h>

#include "core/base/AccountMode.h"
#include "core/session/AccountData.h"
#include "security/AutomationFixture.h"
#include "security/ScheduleEditItem.h"
#include "security/SchedulesList.h"

using automationtest::AutomationTest;
using automationtest::queued;

namespace {

constexpr uint8_t kList = 102;
constexpr int kPorch = 11;
constexpr int kGarden = 12;

// Rows 21 and 22 belong to camera 11 and row 23 to camera 99; camera 12 has none. The mask holds
// one bit per day from Monday in bit 0: 31 is 1+2+4+8+16, Monday to Friday, and 64 is bit 6,
// Sunday. Row 22 has an empty name on purpose. In this raw string the \n stays a JSON escape,
// which becomes a line break only when parsed.
const char* const kSchedules = R"({"status":1,"data":[
  {"account_id":42,"id":21,"camera_id":11,"from":"0800","to":"1800","name":"08:00 - 18:00\nMON,TUE,WEB,THU,FRI","schedule_mask":31},
  {"account_id":42,"id":22,"camera_id":11,"from":"0000","to":"2400","name":"","schedule_mask":96},
  {"account_id":42,"id":23,"camera_id":99,"from":"0000","to":"2400","name":"00:00 - 24:00\nSUN","schedule_mask":64}]})";

// One record for each call of the editor hook, so a test can check the arguments after the tap.
// returnTo is only compared, never owned.
struct Opened {
  ScheduleInfo schedule;
  bool isEdit = false;
  int cameraId = 0;
  SchedulesList* returnTo = nullptr;
};

}  // namespace

class SchedulesListTest : public AutomationTest {
 protected:
  void SetUp() override {
    AutomationTest::SetUp();
    AccountData::getInstance()->setMode(kModeViewer);
    // The session holds the schedules before a screen is created, because the tests look for rows
    // right after open() without delivering a reply first.
    AccountData::getInstance()->setScheduleList(kSchedules);
    SchedulesList::Hooks hooks;
    // Stands in for the real editor: it records the call, then returns a plain layout whose name
    // lets a test find it on screen. The hook captures the fixture, so TearDown has to take it out
    // again.
    hooks.editor = [this](const cocos2d::Size& size, const ScheduleInfo& s, bool isEdit, int cameraId,
                          SchedulesList* returnTo) -> cocos2d::ui::Layout* {
      opened.push_back({s, isEdit, cameraId, returnTo});
      auto* editor = cocos2d::ui::Layout::create();
      editor->setContentSize(size);
      editor->setName("editor");
      return editor;
    };
    hooks.openCamera = [this](int cameraId) {
      cameraOpened = cameraId;
      return true;
    };
    SchedulesList::setHooks(std::move(hooks));
  }
  // The hooks go first, as they point into this fixture. The session data is shared by the whole
  // process, so the list is emptied and the mode signed out, or the next test would start with
  // these schedules.
  void TearDown() override {
    SchedulesList::setHooks({});
    AccountData::getInstance()->setScheduleList(R"({"status":1,"data":[]})");
    AccountData::getInstance()->setMode(kModeSignedOut);
    AutomationTest::TearDown();
  }
  SchedulesList* open(int cameraId) { return show(SchedulesList::create(cocos2d::Size(640, 853), cameraId), "SchedulesList"); }
  std::string rowText(SchedulesList* screen, int id) {
    auto* row = dynamic_cast<ScheduleEditItem*>(below(screen, "schedule" + std::to_string(id)));
    return row ? row->nameText->getString() : "<none>";
  }

  std::vector<Opened> opened;
  int cameraOpened = 0;
};

// Runs without the fixture, so it resets the screen state itself and destroys the language manager
// at the end; otherwise the last language set would leak into later tests.
TEST(SchedulesListNames, DayCodesAreShownInTheCurrentLanguage) {
  testsupport::resetScreenState();
  struct Row {
    int language;
    std::string stored;
    std::string shown;
  };
  LanguageManager::getInstance()->setLanguage(LanguageManager::kJapanese);
  // Read while Japanese is set, since the texts come from the current language. The loop below
  // switches languages, so they have to be taken beforehand.
  std::string mon = getLangString(178), wed = getLangString(180), sun = getLangString(184);
  const Row rows[] = {
      {LanguageManager::kEnglish, "08:00 - 18:00\nMON,TUE,WEB,THU,FRI", "08:00 - 18:00\nMON,TUE,WEB,THU,FRI"},
      {LanguageManager::kJapanese, "00:00 - 24:00\nMON,WEB,SUN", "00:00 - 24:00\n" + mon + "," + wed + "," + sun},
      {LanguageManager::kJapanese, "MON,MON", mon + ",MON"},        // only the first
      {LanguageManager::kJapanese, "WED", "WED"},                   // not the stored code
  };
  for (const Row& r : rows) {
    LanguageManager::getInstance()->setLanguage(r.language);
    EXPECT_EQ(SchedulesList::displayName(r.stored), r.shown) << r.stored;
  }
  LanguageManager::destroyInstance();
}

// Covers the three kinds of row: 21 shows its stored name, 22 has an empty name and falls back to
// "Unknow", and 23 belongs to camera 99 and must not appear. A camera with no rows shows the
// around-the-clock notice instead, so the two are checked as opposites.
TEST_F(SchedulesListTest, TheCamerasRowsOrAroundTheClock) {
  SchedulesList* porch = open(kPorch);
  EXPECT_EQ(rowText(porch, 21), "08:00 - 18:00\nMON,TUE,WEB,THU,FRI");
  EXPECT_EQ(rowText(porch, 22), "Unknow");
  EXPECT_EQ(rowText(porch, 23), "<none>");
  EXPECT_EQ(below(porch, "aroundTheClock"), nullptr);
  EXPECT_TRUE(queued(kList).empty());  // the session keeps it current in viewer mode
  SchedulesList* garden = open(kGarden);
  EXPECT_NE(below(garden, "aroundTheClock"), nullptr);
  EXPECT_TRUE(shows("24 hours a day, 7 days a week"));
}

// The same schedule for camera 12 arrives three times: with status 0, then from a device, then
// with status 1 from the default sender. The two to be ignored come first, while the notice is
// still up, so applying either by mistake would remove it.
TEST_F(SchedulesListTest, AListReplyIsAppliedOnlyWhenItSucceeds) {
  SchedulesList* garden = open(kGarden);
  reply(kList, std::string(R"({"status":0,"data":[{"id":30,"camera_id":12,"name":"x","from":"0000","to":"2400"}]})"));
  EXPECT_NE(below(garden, "aroundTheClock"), nullptr);
  reply(kList, std::string(R"({"status":1,"data":[{"id":30,"camera_id":12,"name":"x","from":"0000","to":"2400"}]})"), kDevice);
  EXPECT_NE(below(garden, "aroundTheClock"), nullptr);
  reply(kList, std::string(R"({"status":1,"data":[{"id":30,"camera_id":12,"name":"x","from":"0000","to":"2400"}]})"));
  EXPECT_EQ(rowText(garden, 30), "x");
  // The reply replaces the session's list rather than adding to it: three schedules before, one
  // now.
  EXPECT_EQ(AccountData::getInstance()->getScheduleList().size(), 1u);
}

TEST_F(SchedulesListTest, RowsAndTheAddButtonOpenTheEditor) {
  ASSERT_TRUE(harness.tap(below(open(kPorch), "schedule21")));
  harness.advance(1);
  EXPECT_NE(below(viewer, "editor"), nullptr);  // the viewer's main content now
  // The list is opened afresh because the first tap put the editor in its place.
  ASSERT_TRUE(harness.tap(below(open(kPorch), "add")));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].isEdit);
  EXPECT_EQ(opened[0].schedule.id, 21);
  EXPECT_EQ(opened[0].cameraId, kPorch);
  EXPECT_FALSE(opened[1].isEdit);
  // A new schedule carries id 0 and starts with the whole day, 0000 to 2400.
  EXPECT_EQ(opened[1].schedule.id, 0);
  EXPECT_EQ(opened[1].schedule.from, "0000");
  EXPECT_EQ(opened[1].schedule.to, "2400");
  EXPECT_EQ(opened[1].schedule.schedule_mask, 0x1F);  // Monday to Friday
  // A schedule gone meanwhile opens nothing.
  SchedulesList* porch = open(kPorch);
  AccountData::getInstance()->setScheduleList(R"({"status":1,"data":[]})");
  // Called directly, since the point is the lookup at that moment: the row was built from a list
  // that no longer holds id 21. The count stays at the two records from the taps above.
  porch->openEditor(21);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(SchedulesListTest, BackGoesToTheCamera) {
  SchedulesList* porch = open(kPorch);
  ASSERT_TRUE(harness.tap(below(porch, "back")));
  // cameraOpened starts at 0, so 11 shows both that the hook ran and that it was given the list's
  // own camera.
  EXPECT_EQ(cameraOpened, kPorch);
}

TEST_F(SchedulesListTest, OutsideViewerModeTheListAsksAndReturnsToItsCaller) {
  AccountData::getInstance()->setMode(kModeHub);
  auto* caller = cocos2d::ui::Layout::create();
  caller->setName("caller");
  caller->retain();  // the camera screen that opened the list lives on
  SchedulesList* list = SchedulesList::create(cocos2d::Size(640, 853), kPorch);
  list->setReturnTarget(caller);
  harness.runNode(list);
  // In hub mode the list sends its own request, exactly one, whereas in viewer mode it sends none.
  EXPECT_EQ(queued(kList).size(), 1u);
  ASSERT_TRUE(harness.tap(below(list, "add")));
  harness.step();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].returnTo, list);
  EXPECT_NE(harness.findAnywhere("editor"), nullptr);
  // Back from a fresh list: the caller's scene again.
  SchedulesList* again = SchedulesList::create(cocos2d::Size(640, 853), kPorch);
  again->setReturnTarget(caller);
  harness.runNode(again);
  ASSERT_TRUE(harness.tap(below(again, "back")));
  harness.step();
  EXPECT_NE(harness.findAnywhere("caller"), nullptr);
  // Balances the retain above. create() returns an autoreleased node, so without that retain the
  // caller could be freed while the list was showing and back would lead to a dead pointer.
  caller->release();
}
