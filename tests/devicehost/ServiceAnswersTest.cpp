// Which cameras the service refuses, as its answers say: only its "no" to
// a camera's new recording makes the verdict, only a take of one of that
// camera's ends it, and the verdict lies on the disk, so that a new start
// or sign-in of the same account reads it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/base/FileAccess.h"
#include "devicehost/cloud/SpoolFiles.h"
#include "devicehost/ftp/ServiceAnswers.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

constexpr int kAccount = 42;
using Offered = ServiceAnswers::Offered;

TEST(ServiceAnswersTest, OnlyANoToANewRecordingHoldsItsCameraUntilATakeAcrossStarts) {
  enum class Event { kNoToNew, kNoToWaiting, kNoToSetAside, kTryLater, kTaken, kTakenOtherAccount, kNoOtherAccount,
                     kRestart };
  struct Row {
    const char* name;
    std::vector<Event> events;  // all of camera 11
    std::set<int> refused;      // after them
  } rows[] = {
      {"a no to a new one", {Event::kNoToNew}, {11}},
      {"old ones refused one by one", {Event::kNoToWaiting, Event::kNoToSetAside, Event::kRestart}, {}},
      {"kept across a start", {Event::kNoToNew, Event::kRestart}, {11}},
      {"try later is no verdict", {Event::kNoToNew, Event::kTryLater, Event::kRestart}, {11}},
      {"a take ends it, across a start too", {Event::kNoToNew, Event::kTaken, Event::kRestart}, {}},
      {"another account's answers change nothing", {Event::kNoToNew, Event::kTakenOtherAccount, Event::kNoOtherAccount},
       {11}},
      {"a no after the take", {Event::kNoToNew, Event::kTaken, Event::kNoToNew, Event::kRestart}, {11}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir dir;
    const std::string file = dir.file("42.refused");
    ServiceAnswers answers;
    answers.reset(kAccount, file);
    bool endedRefusal = false;
    for (Event e : row.events) {
      switch (e) {
        case Event::kNoToNew: answers.refused(11, Offered::kFresh, kAccount); break;
        case Event::kNoToWaiting: answers.refused(11, Offered::kWaiting, kAccount); break;
        case Event::kNoToSetAside: answers.refused(11, Offered::kSetAside, kAccount); break;
        case Event::kTryLater: answers.tryLater(11, Offered::kFresh); break;
        case Event::kTaken: endedRefusal = answers.taken(11, kAccount).endsRefusal; break;
        case Event::kTakenOtherAccount: EXPECT_FALSE(answers.taken(11, kAccount + 1).endsRefusal); break;
        case Event::kNoOtherAccount: answers.refused(12, Offered::kFresh, kAccount + 1); break;
        case Event::kRestart: answers.reset(kAccount, file); break;
      }
    }
    EXPECT_EQ(answers.refusedCameras(), row.refused);
    // What a start reads is what was said.
    ServiceAnswers next;
    next.reset(kAccount, file);
    EXPECT_EQ(next.refusedCameras(), row.refused);
    if (std::find(row.events.begin(), row.events.end(), Event::kTaken) != row.events.end()) {
      EXPECT_TRUE(endedRefusal) << "the take of a refused camera is news";
    }
  }
}

// The file that holds the verdicts: missing (a spool an earlier version
// kept) takes what the recordings' marks say, once, and writes it; present,
// it stands over the marks; damaged, it reads as none refused and says so.
TEST(ServiceAnswersTest, TheVerdictsFileIsReadAsItLies) {
  struct Row {
    const char* name;
    const char* text;  // nullptr: no file
    std::set<int> marked;
    std::set<int> refused;
    bool said;
  } rows[] = {
      {"none yet: the marks", nullptr, {11, 13}, {11, 13}, false},
      {"present: it stands", R"({"refusedCameras":[12]})", {11}, {12}, false},
      {"present and empty", R"({"refusedCameras":[]})", {11}, {}, false},
      {"not ours", R"({"refusedCameras":"11"})", {11}, {}, true},
      {"cut short", R"({"refusedCam)", {11}, {}, true},
      {"a list alone", "[11]", {11}, {}, true},
      {"odd entries dropped", R"({"refusedCameras":[11,-3,0,"12",1.5]})", {}, {11}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::LogCapture log;
    testsupport::TempDir dir;
    const std::string file = dir.file("42.refused");
    if (row.text) ASSERT_EQ(spoolfiles::writeFileAtomically(file, row.text), 0);
    ServiceAnswers answers;
    answers.reset(kAccount, file, row.marked);
    EXPECT_EQ(answers.refusedCameras(), row.refused);
    EXPECT_EQ(!log.matching({"ftp:", "holds no list of refused cameras"}).empty(), row.said);
    // Read once: a second start finds the file the first one wrote.
    ServiceAnswers next;
    next.reset(kAccount, file, {99});
    EXPECT_EQ(next.refusedCameras(), row.text ? row.refused : row.marked);
  }
}

}  // namespace
