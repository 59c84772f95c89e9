// What an upload spool keeps set aside, over the days a store may refuse a
// camera, driven by a clock the test moves as a drain would meet it: each
// camera's tries (a pass offers what is due, its first refusal ends it),
// the give-up counted in that camera's refused tries however many of its
// segments wait, the shorter pause of a camera its owner holds back, and
// the figures by camera the hub's share asks for at every upload, across
// every change and a restart.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/SpoolAside.h"
#include "devicehost/cloud/SpoolFiles.h"
#include "devicehost/cloud/UploadSpool.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kStart = 1'700'000'000'000;
constexpr int kRefusedCamera = 13;

CloudSegment segmentOf(int camera, int n, size_t size = 600) {
  CloudSegment s;
  s.cameraId = camera;
  s.objectName = "1d/" + std::to_string(camera) + "_" + std::to_string(n) + ".fm";
  s.startTime = s.createdTime = 1'700'000'000 + 60 * n;
  s.endTime = s.startTime + 60;
  s.bytes = std::string(size, static_cast<char>('a' + n % 26));
  return s;
}

std::unique_ptr<UploadSpool> openSpool(const std::string& folder) {
  return std::make_unique<UploadSpool>(folder, UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
}

// Pushed, then set aside as a drain does when its store refuses it (or its
// sender cannot read it) at atMs; its key.
std::string pushAndSetAside(UploadSpool& spool, const CloudSegment& s, int64_t atMs,
                            SpoolAside::Cause cause = SpoolAside::Cause::kRefused) {
  std::string key;
  CloudSegment out;
  if (!spool.push(s) || !spool.front(&out, &key, UploadSpool::Bytes::kLeave)) return "";
  spool.setAside(key, atMs, cause);
  return key;
}

// Its camera's try refused times, one every step from *now on, as a drain
// meets them; *now ends a step past the last. False when one was not due.
bool refuseTries(UploadSpool& spool, int times, int64_t step, int64_t* now) {
  CloudSegment s;
  std::string key;
  for (int n = 0; n < times; ++n, *now += step) {
    if (!spool.frontAside(*now, &s, &key)) return false;
    if (spool.refusedAgain(key, *now) != UploadSpool::Retry::kKept) return false;
  }
  return true;
}

size_t filesIn(const std::string& folder) { return scanFolder(folder, 0, true).entries.size(); }

// The figures by camera as the aside folder holds them: each file's size
// under the camera its facts name, and the segments kept after their store
// refused them as their camera's new recordings (their facts carry when).
using Figures = std::map<int, std::pair<int64_t, int>>;
Figures onDisk(const std::string& asideFolder) {
  Figures figures;
  std::set<std::string> stems;
  for (const FolderEntry& e : scanFolder(asideFolder, 0, true).entries) {
    const std::string stem = spoolfiles::stemOf(e.fileName);
    const Json::Value facts = stringToJson(readLocalFile(asideFolder + stem + spoolfiles::kFacts));
    const int camera = jsonfields::getInt(facts, "cameraId");
    figures[camera].first += e.status.st_size;
    if (stems.insert(stem).second && jsonfields::getInt64(facts, "refusedAt") != 0) ++figures[camera].second;
  }
  return figures;
}

Figures kept(const UploadSpool& spool) {
  Figures figures;
  for (const auto& c : spool.totals().asideByCamera) figures[c.first] = {c.second.bytes, c.second.refused};
  return figures;
}

// 300 of one camera set aside at kStart, each refused once, as a spool
// leaves them; made once and copied for each case (each set aside costs a
// few synced writes).
class SpoolAsideBacklog : public ::testing::Test {
 protected:
  static constexpr int kMany = 300;

  static void SetUpTestSuite() {
    made_ = new TempDir;
    auto spool = openSpool(made_->file("spool"));
    for (int n = 0; n < kMany; ++n) {
      ASSERT_FALSE(pushAndSetAside(*spool, segmentOf(kRefusedCamera, n), kStart).empty());
    }
  }
  static void TearDownTestSuite() {
    delete made_;
    made_ = nullptr;
  }

  // A fresh copy of them, named name; the spool's folder.
  std::string copyMade(const std::string& name) {
    const std::string folder = dir_.file(name);
    std::filesystem::copy(made_->file("spool"), folder, std::filesystem::copy_options::recursive);
    return folder;
  }

  TempDir dir_;
  static TempDir* made_;
};
TempDir* SpoolAsideBacklog::made_ = nullptr;

// A camera its store refuses for good, with 300 set aside: the drain's
// pattern each minute the spool says something is due (a pass offers what
// frontAside hands out, and the store refuses), on a clock the test moves.
// Each try costs one refused announcement, a few an hour (the first hour's
// doubling pauses, then one an hour, or one each five minutes while the
// camera is held back), and all 300 are given up together at its first
// refusal three days after they were set aside: the give-up counts the
// camera's tries, not each segment's (one try in 300 each). A restart late
// in the three days keeps the count. A store that takes the camera before
// then gets every one, in one pass; one that takes some just before the
// three days and refuses the rest again restarts the count: they go only
// once that many of its tries are refused after the take.
TEST_F(SpoolAsideBacklog, ACameraRefusedForGoodLosesThemAllAfterThreeDaysAtAFewTriesAnHour) {
  struct Row {
    const char* name;
    bool held;
    int64_t restartAt;   // after kStart; 0: none
    int64_t takesFrom;   // after kStart, the store takes...; 0: never
    int takes;           // ...this many, then refuses again
    int64_t givenUpFrom;  // after kStart: all the rest go together, from then...
    int64_t givenUpBy;    // ...to then
    int steadyPerHour;    // refused tries in an hour after a first one
  } rows[] = {
      {"refused throughout", false, 0, 0, 0, 3 * kDay, 3 * kDay + kHour, 1},
      {"held back by its owner", true, 0, 0, 0, 3 * kDay, 3 * kDay + SpoolAside::kHeldRetryPauseMs, 12},
      {"a restart half a day before the three days", false, 2 * kDay + 12 * kHour + 30 * kMinute, 0, 0, 3 * kDay,
       3 * kDay + kHour, 1},
      {"taken before the three days", false, 0, 2 * kDay + 12 * kHour, kMany, 0, 0, 1},
      // Taken at the try an hour before the three days; 24 tries after
      // that, 7 in its first hour then one an hour, come 18 hours later.
      {"some taken just before the three days", false, 0, 3 * kDay - kHour, 100, 3 * kDay + 16 * kHour,
       3 * kDay + 20 * kHour, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = copyMade(std::string("spool-") + std::to_string(&row - rows));
    auto spool = openSpool(folder);
    const std::set<int> held = row.held ? std::set<int>{kRefusedCamera} : std::set<int>{};
    ASSERT_EQ(kept(*spool), onDisk(spool->asideFolder()));
    // Refused one by one as old ones: no word on their camera.
    ASSERT_EQ(kept(*spool)[kRefusedCamera].second, 0);
    testsupport::LogCapture log;
    std::map<int64_t, int> perHour;  // refused tries, by hour since kStart
    std::set<int64_t> firstHours{0};  // the hours a gate opened in: its doubling starts again
    std::vector<int64_t> givenUpAt;
    int taken = 0;
    int64_t takenAt = 0;
    int64_t now = kStart;
    for (; now <= kStart + 5 * kDay && spool->asideBytes() > 0; now += kMinute) {
      if (row.restartAt != 0 && now == kStart + row.restartAt) {
        spool.reset();
        spool = openSpool(folder);
      }
      if (!spool->asideDue(now, held)) continue;
      SpoolAside::Passed passed;
      CloudSegment s;
      std::string key;
      while (spool->frontAside(now, &s, &key, UploadSpool::Bytes::kLeave, passed, held)) {
        passed.insert(key);
        ASSERT_EQ(s.cameraId, kRefusedCamera);
        if (row.takesFrom != 0 && now >= kStart + row.takesFrom && taken < row.takes) {
          if (taken++ == 0) {
            takenAt = now;
            firstHours.insert((now - kStart) / kHour);
          }
          spool->removeAside(key);
          continue;
        }
        ++perHour[(now - kStart) / kHour];
        int gone = 0;
        spool->refusedAgain(key, now, SpoolAside::Cause::kRefused, &gone);
        for (int i = 0; i < gone; ++i) givenUpAt.push_back(now - kStart);
      }
    }
    for (const auto& hour : perHour) {
      const int most = firstHours.count(hour.first) ? (row.held ? 14 : 6) : row.steadyPerHour;
      EXPECT_LE(hour.second, most) << "refused tries in hour " << hour.first;
    }
    EXPECT_EQ(filesIn(spool->asideFolder()), 0u);
    EXPECT_EQ(taken, row.takes);
    if (row.takes == kMany) {
      EXPECT_TRUE(givenUpAt.empty());
      EXPECT_LE(takenAt - kStart - row.takesFrom, kHour) << "taken at the camera's next try";
      continue;
    }
    ASSERT_EQ(givenUpAt.size(), static_cast<size_t>(kMany - row.takes));
    EXPECT_EQ(givenUpAt.front(), givenUpAt.back()) << "given up at one refusal";
    EXPECT_GE(givenUpAt.front(), row.givenUpFrom);
    EXPECT_LE(givenUpAt.front(), row.givenUpBy);
    EXPECT_EQ(kept(*spool).count(kRefusedCamera), 0u);
    const std::vector<std::string> said = log.matching({"upload spool:", "given up and deleted"});
    ASSERT_EQ(said.size(), static_cast<size_t>(kMany - row.takes));
    EXPECT_NE(said[0].find("of camera 13, 600 bytes) given up and deleted: its store refused its camera's tries"),
              std::string::npos)
        << said[0];
  }
}

// A camera its owner holds back (its new recordings refused while the
// store refuses its kept ones) is tried again within kHeldRetryPauseMs of
// its refusal, whatever its pause has grown to, and after a restart too; a
// camera not held waits its whole pause, and a held one's shorter pause in
// its first minutes stands.
TEST(SpoolAsideTest, AHeldCameraIsTriedAgainWithinMinutesOfItsRefusal) {
  struct Row {
    const char* name;
    int refusals;        // its camera's refused tries in a row
    std::set<int> held;  // asked after the last of them
    bool restart;
    int64_t dueAfter;  // its last refusal
  } rows[] = {
      {"held", 8, {kRefusedCamera}, false, SpoolAside::kHeldRetryPauseMs},
      {"not held", 8, {}, false, kHour},
      {"another camera held", 8, {11}, false, kHour},
      {"held, after a restart", 8, {kRefusedCamera}, true, SpoolAside::kHeldRetryPauseMs},
      {"held, at its first pause", 1, {kRefusedCamera}, false, SpoolAside::kFirstRetryPauseMs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string folder = dir.file("spool");
    auto spool = openSpool(folder);
    const std::string refused = pushAndSetAside(*spool, segmentOf(kRefusedCamera, 1), kStart);
    ASSERT_FALSE(refused.empty());
    int64_t now = kStart;
    ASSERT_TRUE(refuseTries(*spool, row.refusals, 2 * kHour, &now));
    CloudSegment s;
    std::string key;
    const int64_t refusedAt = now - 2 * kHour;
    if (row.restart) {
      spool.reset();
      spool = openSpool(folder);
    }
    EXPECT_FALSE(spool->asideDue(refusedAt + row.dueAfter - 1, row.held));
    EXPECT_FALSE(spool->frontAside(refusedAt + row.dueAfter - 1, &s, &key, UploadSpool::Bytes::kLeave, {}, row.held));
    EXPECT_TRUE(spool->asideDue(refusedAt + row.dueAfter, row.held));
    ASSERT_TRUE(spool->frontAside(refusedAt + row.dueAfter, &s, &key, UploadSpool::Bytes::kLeave, {}, row.held));
    EXPECT_EQ(key, refused);
  }
}

// Facts an earlier version wrote carry no count of their camera's tries: a
// restart reads them as having met no more of those than their own
// refusals, so that a count the camera's newer facts hold gives none of
// them up early, while one of this version's past the give-up goes at the
// camera's next refusal.
TEST(SpoolAsideTest, OldFactsAreGivenUpNoSoonerThanTheirOwnRefusalsSay) {
  TempDir dir;
  const std::string folder = dir.file("spool");
  auto spool = openSpool(folder);
  // Refused 30 times over two and a half days: its camera's count is 30.
  const std::string counted = pushAndSetAside(*spool, segmentOf(kRefusedCamera, 1), kStart);
  ASSERT_FALSE(counted.empty());
  int64_t now = kStart;
  ASSERT_TRUE(refuseTries(*spool, 30, 2 * kHour, &now));
  spool.reset();
  // Refused twice, ten days ago, as an earlier version wrote it.
  CloudSegment old = segmentOf(kRefusedCamera, 2);
  Json::Value facts = stringToJson(spoolfiles::factsText(old));
  facts["refusedFirst"] = Json::Int64(kStart - 10 * kDay);
  facts["refusedLast"] = Json::Int64(kStart - 9 * kDay);
  facts["refusals"] = 2;
  const std::string oldKey = "0000000000000002_000000";
  ASSERT_TRUE(testsupport::writeFile(folder + "/aside/" + oldKey + spoolfiles::kData, old.bytes));
  ASSERT_TRUE(testsupport::writeFile(folder + "/aside/" + oldKey + spoolfiles::kFacts, jsonToString(facts)));

  spool = openSpool(folder);
  testsupport::LogCapture log;
  now = kStart + 4 * kDay;
  CloudSegment s;
  std::string key;
  int refusals = 0;
  for (; refusals < 40 && spool->frontAside(now, &s, &key); ++refusals, now += 2 * kHour) {
    if (refusals == 0) {
      EXPECT_EQ(key, oldKey) << "the least recently tried first";
    }
    int gone = 0;
    spool->refusedAgain(key, now, SpoolAside::Cause::kRefused, &gone);
    if (refusals == 0) {
      EXPECT_EQ(gone, 1);
      EXPECT_FALSE(pathExists(spool->asidePath(counted)));
      EXPECT_TRUE(pathExists(spool->asidePath(oldKey)));
    }
    if (!pathExists(spool->asidePath(oldKey))) break;
  }
  // One of its camera's tries between its two refusals, 23 after the
  // restart: 24.
  EXPECT_EQ(refusals + 1, 23);
  const std::vector<std::string> said = log.matching({"upload spool:", "given up and deleted"});
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("1d/13_1.fm"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("1d/13_2.fm of camera 13, 600 bytes) given up and deleted: its store refused its camera's "
                         "tries 24 times over "),
            std::string::npos)
      << said[1];
}

// The figures by camera are the folder's at every step: set aside refused,
// unreadable or never to be offered, refused again, taken, files deleted
// by hand and recounted, and read from the folder by a new spool at its
// start, before anything is offered.
TEST(SpoolAsideTest, FiguresByCameraFollowEveryChangeAndARestart) {
  TempDir dir;
  const std::string folder = dir.file("spool");
  auto spool = openSpool(folder);
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const Figures disk = onDisk(spool->asideFolder());
    EXPECT_EQ(kept(*spool), disk);
    int64_t bytes = 0;
    for (const auto& c : disk) bytes += c.second.first;
    EXPECT_EQ(spool->asideBytes(), bytes);
  };
  // Kept after its store refused it as camera 7's new recording.
  CloudSegment refusedNew = segmentOf(7, 1, 1000);
  refusedNew.refusedAt = kStart - kMinute;
  const std::string refused7 = pushAndSetAside(*spool, refusedNew, kStart);
  const std::string unreadable7 =
      pushAndSetAside(*spool, segmentOf(7, 2, 2000), kStart, SpoolAside::Cause::kUnreadable);
  const std::string never8 = pushAndSetAside(*spool, segmentOf(8, 3, 3000), 0);
  const std::string refused9 = pushAndSetAside(*spool, segmentOf(9, 4, 4000), kStart);
  check("set aside");
  EXPECT_EQ(kept(*spool)[7].second, 1);
  EXPECT_EQ(kept(*spool)[8].second, 0);
  EXPECT_EQ(kept(*spool)[9].second, 0) << "refused as an old one: no word on its camera";
  EXPECT_GT(kept(*spool)[8].first, 3000);

  // Its store refuses the one that could not be read before: a word on
  // that one alone, and its facts grew.
  spool->refusedAgain(unreadable7, kStart + kMinute);
  check("refused again");
  EXPECT_EQ(kept(*spool)[7].second, 1);
  spool->refusedAgain(refused7, kStart + 2 * kMinute, SpoolAside::Cause::kUnreadable);
  check("unreadable again");

  spool->removeAside(refused9);
  check("taken");
  EXPECT_EQ(kept(*spool).count(9), 0u);

  ASSERT_TRUE(deleteFile(spool->asidePath(refused7)));
  spool->recount();
  check("its data deleted by hand");

  const Figures before = kept(*spool);
  spool.reset();
  spool = openSpool(folder);
  check("after a restart");
  EXPECT_EQ(kept(*spool), before);

  spool->removeAside(unreadable7);
  spool->removeAside(refused7);
  spool->removeAside(never8);
  check("all gone");
  EXPECT_TRUE(kept(*spool).empty());
}

}  // namespace
