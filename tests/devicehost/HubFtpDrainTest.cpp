// The hub's kept recordings after an outage, as the gateway link's worker
// drives the service: from one step they go to the service one after
// another for as long as it takes them, whatever the steps do meanwhile. A
// "try later" ends the run and the next waits a pause that doubles; one
// refused is set aside (kept, offered again later) and the next follows; a
// stop or the end of the account's hub session ends the run and loses
// nothing; and a fresh recording is not held behind the backlog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/FileAccess.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/SpoolFiles.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/HubFtpService.h"
#include "devicehost/ftp/UnsentDrain.h"
#include "devicehost/ftp/WholeUploadName.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;

constexpr int kAccount = 42;
// Long enough for a backlog of a few hundred on a loaded two-core machine
// under a sanitizer (300 of 1 MB took 167 s under the thread sanitizer
// once, with every other core busy); a drain that works ends far sooner.
constexpr int kDrainMs = 300000;

// The bytes of the i-th recording an outage left: each one its own.
std::string keptBytes(int i, size_t size = 600) {
  std::string bytes = "kept recording " + std::to_string(i) + " ";
  bytes.resize(size, static_cast<char>('a' + i % 26));
  return bytes;
}

// One recording of camera, named name, set aside as refused at now in
// spool: its key, empty when it could not be.
std::string setAsideOne(UploadSpool& spool, int camera, const std::string& name, int i, int64_t now) {
  CloudSegment s;
  s.cameraId = camera;
  s.objectName = name;
  s.startTime = s.createdTime = 1'700'000'000 + 100 * i;
  s.bytes = keptBytes(i);
  std::string key;
  if (!spool.push(s) || !spool.front(&s, &key, UploadSpool::Bytes::kLeave)) return "";
  spool.setAside(key, now);
  return key;
}

size_t filesIn(const std::string& in) { return scanFolder(in, 0, true).entries.size(); }

// What the service is shown of a recording: its size and where it begins.
std::string fingerprint(const std::string& bytes) {
  return std::to_string(bytes.size()) + ":" + bytes.substr(0, 32);
}

class HubFtpDrainTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = dir.file("uploads"); }
  void TearDown() override {
    holdKept = false;
    service.reset();
  }

  std::string spoolFolder() const { return folder + "-unsent/" + std::to_string(kAccount); }

  // What an outage left in the account's spool, oldest first: count
  // recordings, the i-th of camera cameraOf(i).
  bool leaveKept(int count, const std::function<int(int)>& cameraOf, size_t size = 600) {
    UploadSpool spool(spoolFolder(), UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    for (int i = 0; i < count; ++i) {
      CloudSegment s;
      s.cameraId = cameraOf(i);
      s.objectName = "kept-" + std::to_string(i) + ".fm";
      s.startTime = 1'700'000'000 + 60 * i;
      s.endTime = s.startTime + 60;
      s.createdTime = s.startTime;
      s.bytes = keptBytes(i, size);
      if (!spool.push(s)) return false;
    }
    return true;
  }

  // The service as the link reports it: "try later" while down or once
  // takeOnly more are taken, "no" to refusedCamera's and to every one while
  // refusing() holds, "cannot read" for unreadableCamera's, "taken"
  // otherwise. A kept recording's offer waits at the link while holdKept
  // is set.
  HubFtpService::Hooks hooks() {
    HubFtpService::Hooks h;
    h.isHub = [this] { return hub.load(); };
    h.localAddress = [] { return std::string(); };  // no camera uploads here
    h.password = [] { return std::string("drain-fixture"); };
    h.cameraOfUser = [](const std::string&) { return 0; };
    h.accountId = [this] { return account.load(); };
    h.converter.headerKey = [] { return std::string("server-key-16byt"); };
    h.converter.bodyKey = [] { return std::string("camera-key-16byt"); };
    h.converter.reportEvent = [](int, int) {};
    h.converter.upload = [this](const std::string& path, int camera, int64_t, int64_t) {
      if (path.rfind(spoolFolder(), 0) == 0) eventually([&] { return !holdKept.load(); }, kDrainMs);
      const std::string bytes = readLocalFile(path);
      std::lock_guard<std::mutex> lock(mutex);
      offered.push_back(fingerprint(bytes));
      if (takeOnly >= 0 && takeOnly-- == 0) linkDown = true;
      if (linkDown) return FileUploadReply::kTryLater;
      if (camera == unreadableCamera) return FileUploadReply::kUnreadable;
      if (camera == refusedCamera || (refusing && refusing())) return FileUploadReply::kRefused;
      taken.push_back(camera);
      takenPrints.push_back(offered.back());
      return FileUploadReply::kTaken;
    };
    return h;
  }
  void make(HubFtpService::Hooks h) { service = std::make_unique<HubFtpService>(folder, std::move(h)); }
  void make() { make(hooks()); }

  // With no further step: the run under way has ended.
  bool drainEnds() {
    return eventually([&] { return !service->sendingKept(); }, kDrainMs);
  }
  // Steps, each one's run (if it began one) ended before the next, until a
  // recording is offered; how many steps that took.
  int stepsToNextOffer() {
    const size_t before = offeredCount();
    int steps = 0;
    while (offeredCount() == before && steps < 200) {
      service->step();
      ++steps;
      EXPECT_TRUE(drainEnds());
    }
    return steps;
  }
  size_t offeredCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return offered.size();
  }
  size_t takenCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return taken.size();
  }
  // Steps the service until done() holds (under the mutex).
  bool stepUntil(const std::function<bool()>& done) {
    return eventually([&] {
      service->step();
      std::lock_guard<std::mutex> lock(mutex);
      return done();
    }, kDrainMs);
  }

  testsupport::TempDir dir;
  std::string folder;
  std::unique_ptr<HubFtpService> service;
  std::atomic<bool> hub{true};
  std::atomic<int> account{kAccount};
  std::atomic<bool> holdKept{false};
  std::mutex mutex;
  std::vector<std::string> offered;  // under mutex: the fingerprint of each offer
  std::vector<int> taken;            // under mutex: the camera of each taken
  std::vector<std::string> takenPrints;  // under mutex: and its fingerprint
  bool linkDown = false;             // under mutex
  int takeOnly = -1;                 // under mutex; -1: no such limit
  int refusedCamera = 0;             // under mutex
  int unreadableCamera = 0;          // under mutex
  std::function<bool()> refusing;    // under mutex
};

// One step starts the run and it goes on with no further step, oldest
// first: taken ones leave the spool. One the service refuses while it
// takes the next is offered once more, and set aside when refused again;
// one the link cannot read is set aside at once; the next follows either
// way. Once none waits, those set aside are offered again (a refusal ends
// that camera's try), and refused again they stay, kept. The log says it
// began and how it ended, not a line per recording.
TEST_F(HubFtpDrainTest, AnOutagesBacklogGoesOutFromOneStep) {
  constexpr int kKept = 200;
  struct Case {
    const char* name;
    int refusedCamera, unreadableCamera;
    size_t taken, setAside;
  } cases[] = {
      {"the service takes every one", 0, 0, 200, 0},
      {"it refuses every third for good", 13, 0, 134, 66},
      {"the link cannot read every third", 0, 13, 134, 66},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = dir.file("uploads-" + std::to_string(++round));
    ASSERT_TRUE(leaveKept(kKept, [](int i) { return i % 3 == 2 ? 13 : 11; }));
    {
      std::lock_guard<std::mutex> lock(mutex);
      offered.clear();
      taken.clear();
      refusedCamera = c.refusedCamera;
      unreadableCamera = c.unreadableCamera;
    }
    testsupport::LogCapture log;
    make();
    service->step();
    ASSERT_TRUE(drainEnds());
    // Offered in order; a refused one once more right after the next;
    // once none waits, those set aside once more: each one the link could
    // not read (which says nothing of its camera), but of the camera the
    // service refuses only the one set aside first, whose refusal ends
    // that camera's try.
    std::vector<std::string> expected;
    for (int i = 0; i < kKept; ++i) {
      expected.push_back(fingerprint(keptBytes(i)));
      if (c.refusedCamera != 0 && i % 3 == 0 && i > 0) expected.push_back(fingerprint(keptBytes(i - 1)));
    }
    for (int i = 2; i < kKept && c.setAside > 0; i += 3) {
      expected.push_back(fingerprint(keptBytes(i)));
      if (c.refusedCamera != 0) break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(taken.size(), c.taken);
      EXPECT_EQ(offered, expected);
    }
    EXPECT_EQ(filesIn(spoolFolder()), 0u);
    EXPECT_EQ(filesIn(spoolFolder() + "/aside"), 2 * c.setAside);
    // The next step says how the run ended.
    const std::string ended =
        std::to_string(c.taken) + " waiting recordings sent and " + std::to_string(c.setAside) + " set aside";
    ASSERT_TRUE(eventually([&] {
      service->step();
      return !log.matching({"ftp:", ended}).empty();
    }));
    EXPECT_EQ(log.matching({"ftp:", "sending the 200 waiting"}).size(), 1u);
    EXPECT_EQ(log.matching({"ftp:", "is set aside"}).size(), c.setAside > 0 ? 1u : 0u);
    EXPECT_LT(log.matching({"ftp:"}).size(), 10u) << "a line per recording";
    service.reset();
  }
}

// A moment in which the service refuses every offer is its "not now", not
// a verdict on each recording: nothing is set aside, nothing deleted, and
// once it takes again every one goes, each taken once.
TEST_F(HubFtpDrainTest, AMomentOfRefusalsCostsNoRecording) {
  struct Case {
    const char* name;
    int kept;
    size_t size;
    std::chrono::milliseconds refusing;
  } cases[] = {
      {"1 s of refusals, 1,000 small ones waiting", 1000, 2100, std::chrono::seconds(1)},
      // 300 MB waiting: far past what the aside folder may hold.
      {"2 s of refusals, 300 of 1 MB waiting", 300, 1000 * 1000, std::chrono::seconds(2)},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = dir.file("uploads-" + std::to_string(++round));
    ASSERT_TRUE(leaveKept(c.kept, [](int i) { return 11 + i % 16; }, c.size));
    const auto begun = std::make_shared<std::chrono::steady_clock::time_point>();
    {
      std::lock_guard<std::mutex> lock(mutex);
      offered.clear();
      taken.clear();
      takenPrints.clear();
      // From the first offer on, for that long.
      refusing = [begun, window = c.refusing] {
        const auto now = std::chrono::steady_clock::now();
        if (*begun == std::chrono::steady_clock::time_point{}) *begun = now;
        return now - *begun < window;
      };
    }
    testsupport::LogCapture log;
    make();
    ASSERT_TRUE(stepUntil([&] { return taken.size() == static_cast<size_t>(c.kept); }));
    ASSERT_TRUE(drainEnds());
    EXPECT_EQ(filesIn(spoolFolder()), 0u);
    EXPECT_EQ(filesIn(spoolFolder() + "/aside"), 0u);
    EXPECT_TRUE(log.matching({"set aside:"}).empty());
    EXPECT_TRUE(log.matching({"deleted"}).empty());
    EXPECT_EQ(log.matching({"ftp:", "does not take", "not now; none is set aside"}).size(), 1u);
    {
      std::lock_guard<std::mutex> lock(mutex);
      std::vector<std::string> expected;
      for (int i = 0; i < c.kept; ++i) expected.push_back(fingerprint(keptBytes(i, c.size)));
      std::vector<std::string> got = takenPrints;
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected) << "each taken once";
      refusing = nullptr;
    }
    service.reset();
  }
}

// "Try later" ends the run with the rest kept, the one offered too; the
// next run comes the step after a pause of 1, then 2, then 4 steps; once
// the service takes again the rest go out in one run, each taken once.
TEST_F(HubFtpDrainTest, TryLaterEndsTheRunAndThePauseDoubles) {
  constexpr int kKept = 30;
  ASSERT_TRUE(leaveKept(kKept, [](int) { return 11; }));
  takeOnly = 10;
  testsupport::LogCapture log;
  make();
  service->step();
  ASSERT_TRUE(drainEnds());
  EXPECT_EQ(offeredCount(), 11u);
  EXPECT_EQ(takenCount(), 10u);
  EXPECT_EQ(filesIn(spoolFolder()), 2u * 20);
  std::vector<int> steps;
  for (int pass = 0; pass < 3; ++pass) steps.push_back(stepsToNextOffer());
  EXPECT_EQ(steps, (std::vector<int>{1 + 1, 2 + 1, 4 + 1}));
  EXPECT_EQ(log.matching({"ftp:", "10 waiting recordings sent", "try later, again in 1 s"}).size(), 1u);
  {
    std::lock_guard<std::mutex> lock(mutex);
    linkDown = false;
  }
  ASSERT_TRUE(stepUntil([&] { return taken.size() == static_cast<size_t>(kKept); }));
  ASSERT_TRUE(drainEnds());
  EXPECT_EQ(filesIn(spoolFolder()), 0u);
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> sent(offered.begin(), offered.begin() + 10);
  sent.insert(sent.end(), offered.end() - 20, offered.end());
  for (int i = 0; i < kKept; ++i) EXPECT_EQ(sent[i], fingerprint(keptBytes(i))) << "recording " << i;
}

// The service stopped part way: the offer under way ends with its answer,
// no other follows, and the next start sends the rest, each once.
TEST_F(HubFtpDrainTest, StoppedMidRunItLosesNothing) {
  constexpr int kKept = 100;
  constexpr int kStopAt = 40;
  ASSERT_TRUE(leaveKept(kKept, [](int) { return 11; }));
  testsupport::LogCapture log;
  std::atomic<int> offers{0};
  std::atomic<bool> stopSaid{false};
  HubFtpService::Hooks h = hooks();
  auto link = h.converter.upload;
  h.converter.upload = [&, link](const std::string& path, int camera, int64_t start, int64_t end) {
    // Held until the shutdown has asked the run to stop.
    if (++offers == kStopAt) {
      stopSaid = eventually([&] { return !log.matching({"ftp:", "shutdown stops sending waiting"}).empty(); },
                            kDrainMs);
    }
    return link(path, camera, start, end);
  };
  make(h);
  service->step();
  ASSERT_TRUE(eventually([&] { return offers.load() >= kStopAt; }, kDrainMs));
  service.reset();
  ASSERT_TRUE(stopSaid.load());
  EXPECT_EQ(takenCount(), static_cast<size_t>(kStopAt));
  EXPECT_EQ(filesIn(spoolFolder()), 2u * (kKept - kStopAt));

  make();
  service->step();
  ASSERT_TRUE(drainEnds());
  EXPECT_EQ(filesIn(spoolFolder()), 0u);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(offered.size(), static_cast<size_t>(kKept));
  for (int i = 0; i < kKept; ++i) EXPECT_EQ(offered[i], fingerprint(keptBytes(i))) << "recording " << i;
}

// Sent only through a hub session of their own account: when it ends part
// way, the run ends before its next offer, and the rest go once the
// account's hub session is back.
TEST_F(HubFtpDrainTest, TheRunEndsWithTheAccountsHubSession) {
  constexpr int kKept = 50;
  constexpr int kLeaveAt = 20;
  struct Case {
    const char* name;
    std::function<void(bool ours)> set;
  } cases[] = {
      {"another account signs in", [this](bool ours) { account = ours ? kAccount : kAccount + 1; }},
      {"this PC stops being a hub", [this](bool ours) { hub = ours; }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = dir.file("uploads-" + std::to_string(++round));
    ASSERT_TRUE(leaveKept(kKept, [](int) { return 11; }));
    {
      std::lock_guard<std::mutex> lock(mutex);
      offered.clear();
      taken.clear();
    }
    std::atomic<int> offers{0}, outside{0};
    HubFtpService::Hooks h = hooks();
    auto link = h.converter.upload;
    h.converter.upload = [&, link](const std::string& path, int camera, int64_t start, int64_t end) {
      if (account != kAccount || !hub) ++outside;
      if (++offers == kLeaveAt) c.set(false);
      return link(path, camera, start, end);
    };
    make(h);
    service->step();
    ASSERT_TRUE(drainEnds());
    EXPECT_EQ(takenCount(), static_cast<size_t>(kLeaveAt));
    for (int i = 0; i < 5; ++i) service->step();
    c.set(true);
    ASSERT_TRUE(stepUntil([&] { return taken.size() == static_cast<size_t>(kKept); }));
    ASSERT_TRUE(drainEnds());
    EXPECT_EQ(outside.load(), 0) << "offered outside the account's hub session";
    EXPECT_EQ(filesIn(spoolFolder()), 0u);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ASSERT_EQ(offered.size(), static_cast<size_t>(kKept));
      for (int i = 0; i < kKept; ++i) EXPECT_EQ(offered[i], fingerprint(keptBytes(i))) << "recording " << i;
    }
    service.reset();
  }
}

// A camera's fresh recording goes to the service while the backlog's run
// waits at the link for an answer: it is not queued behind the backlog.
TEST_F(HubFtpDrainTest, AFreshRecordingIsNotHeldBehindTheBacklog) {
  constexpr int kKept = 5;
  ASSERT_TRUE(leaveKept(kKept, [](int) { return 11; }));
  // A whole upload of camera 12, as a camera's 226 left it.
  ASSERT_TRUE(makeFolders(folder));
  const std::string whole = folder + "/" + WholeUploadName{kAccount, 12, 1'700'000'000}.of("ftp-1-1-alarm.mp4");
  ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 2 "
                                    "-c:v libx264 -preset ultrafast -g 10 -f mp4 '" + whole + "'"),
            0);
  holdKept = true;
  make();
  // One step starts both: the conversion and the backlog's run.
  service->step();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return std::count(taken.begin(), taken.end(), 12) == 1;
  }, kDrainMs));
  EXPECT_TRUE(service->sendingKept());
  EXPECT_EQ(takenCount(), 1u);
  holdKept = false;
  ASSERT_TRUE(stepUntil([&] { return taken.size() == 1u + kKept; }));
  ASSERT_TRUE(drainEnds());
  EXPECT_EQ(filesIn(spoolFolder()), 0u);
}

// Recordings the service refuses for good, at the head of the backlog,
// hold back none behind them, with no take anywhere else to tell, however
// many they are and whichever cameras they are of: past a few in a row the
// run tries the oldest of another camera, then the newest, takes it, and
// goes on from where it was; once a later one is taken, each refused one
// is offered again and set aside (kept). Refused ones alone, with nothing
// behind them, end their runs as "not now" with nothing set aside, and are
// set aside only after runs with takes elsewhere between, or after a
// quarter of an hour of refusals.
TEST(UnsentDrainTest, RefusedOnesAtTheHeadHoldNothingBack) {
  // The cameras of the i-th of head refused and the rest behind.
  enum class Shape {
    kHeadOneCamera,   // the head camera 13's, those behind camera 11's
    kSpread,          // every one camera 1 + i % 16's, the head refused by their times
    kAllOneCamera,    // every one camera 13's
  };
  struct Case {
    const char* name;
    int refusedAtHead, behind;
    Shape shape;
    bool takesElsewhere;     // a take of another recording between runs
    int64_t minutesPerRun;   // the clock moves on this much between runs
    std::vector<UnsentDrain::End> ends;
  } cases[] = {
      {"2 at the head, 98 behind", 2, 98, Shape::kHeadOneCamera, false, 0, {UnsentDrain::End::kEmpty}},
      {"10 at the head, 5 behind", 10, 5, Shape::kHeadOneCamera, false, 0, {UnsentDrain::End::kEmpty}},
      {"40 of one camera at the head, 160 of another behind", 40, 160, Shape::kHeadOneCamera, false, 0,
       {UnsentDrain::End::kEmpty}},
      {"40 at the head spread over 16 cameras, 160 of them behind", 40, 160, Shape::kSpread, false, 0,
       {UnsentDrain::End::kEmpty}},
      {"40 at the head, 160 behind, all of one camera", 40, 160, Shape::kAllOneCamera, false, 0,
       {UnsentDrain::End::kEmpty}},
      {"2 alone, takes elsewhere between runs", 2, 0, Shape::kHeadOneCamera, true, 0,
       {UnsentDrain::End::kNotNow, UnsentDrain::End::kNotNow, UnsentDrain::End::kEmpty}},
      {"2 alone, nothing taken anywhere, a run every 5 minutes", 2, 0, Shape::kHeadOneCamera, false, 5,
       {UnsentDrain::End::kNotNow, UnsentDrain::End::kNotNow, UnsentDrain::End::kNotNow,
        UnsentDrain::End::kEmpty}},
  };
  constexpr int64_t kFirstStart = 1'700'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    UploadSpool spool(dir.file("spool"), UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    const int total = c.refusedAtHead + c.behind;
    for (int i = 0; i < total; ++i) {
      CloudSegment s;
      s.cameraId = c.shape == Shape::kSpread        ? 1 + i % 16
                   : c.shape == Shape::kAllOneCamera ? 13
                   : i < c.refusedAtHead             ? 13
                                                     : 11;
      s.objectName = "head-" + std::to_string(i) + ".fm";
      s.startTime = s.createdTime = kFirstStart + 60 * i;
      s.bytes = keptBytes(i);
      ASSERT_TRUE(spool.push(s));
    }
    std::atomic<int64_t> takesElsewhere{0};
    std::atomic<int64_t> now{1'700'000'000'000};
    std::atomic<int> taken{0}, offers{0};
    UnsentDrain::Refusals refusals;
    std::vector<UnsentDrain::End> ends;
    int setAside = 0;
    while (ends.size() < 10) {
      UnsentDrain::Hooks h;
      h.offer = [&](const std::string&, int, int64_t start, int64_t) {
        ++offers;
        if (start < kFirstStart + 60 * c.refusedAtHead) return FileUploadReply::kRefused;
        ++taken;
        return FileUploadReply::kTaken;
      };
      h.stillOurs = [] { return true; };
      h.takesSoFar = [&] { return takesElsewhere.load() + taken.load(); };
      h.nowMs = [&] { return now.load(); };
      UnsentDrain drain(spool, kAccount, std::move(h), &refusals);
      ASSERT_TRUE(eventually([&] { return !drain.running(); }));
      ends.push_back(drain.end());
      setAside += drain.setAside();
      if (drain.end() == UnsentDrain::End::kEmpty) break;
      EXPECT_EQ(drain.setAside(), 0) << "set aside in a run that took none after it";
      if (c.takesElsewhere) ++takesElsewhere;
      now += c.minutesPerRun * 60 * 1000;
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(taken.load(), c.behind);
    EXPECT_EQ(setAside, c.refusedAtHead);
    EXPECT_EQ(spool.count(), 0);
    EXPECT_EQ(filesIn(spool.asideFolder()), 2u * c.refusedAtHead);
    EXPECT_TRUE(refusals.empty());
    // Each refused one offered a bounded number of times: no run offers
    // the same ones for ever.
    EXPECT_LE(offers.load(), c.behind + 4 * c.refusedAtHead * static_cast<int>(ends.size()));
  }
}

// Retrying what is set aside costs the service a few announcements an hour
// per camera, however many that camera has set aside. Over a day in which
// the service refuses camera 13, whose 300 recordings an earlier run left
// set aside, camera 13's tries come at its pauses (in the first hour at 0,
// 1, 3, 7, 15 and 31 minutes, then one an hour), each a single refused
// announcement of the one tried least recently, so that each try offers
// another recording; camera 11's, set aside among them or later in the
// day, are taken at the next pass, never held back by camera 13's pause;
// none is given up; and once the service takes camera 13 again, all of its
// recordings go in one pass.
TEST(UnsentDrainTest, RetryingSetAsideCostsAFewAnnouncementsAnHourPerCamera) {
  constexpr int kRefusedCamera = 13;
  constexpr int kTakenCamera = 11;
  constexpr int kMany = 300;
  constexpr int kFew = 3;
  constexpr int64_t kMinute = 60 * 1000;
  constexpr int64_t kHour = 60 * kMinute;
  constexpr int64_t kStart = 1'700'000'000'000;
  testsupport::TempDir dir;
  const std::string folder = dir.file("spool");
  // As the spool keeps them, each refused once, written here without its
  // syncs, which hundreds would make slow.
  ASSERT_TRUE(makeFolders(folder + "/aside/"));
  for (int i = 0; i < kMany + kFew; ++i) {
    CloudSegment s;
    s.cameraId = i < kMany ? kRefusedCamera : kTakenCamera;
    s.objectName = "aside-" + std::to_string(i) + ".fm";
    s.startTime = s.createdTime = 1'700'000'000 + 60 * i;
    s.endTime = s.startTime + 60;
    Json::Value facts = stringToJson(spoolfiles::factsText(s));
    facts["refusedFirst"] = Json::Int64(kStart);
    facts["refusedLast"] = Json::Int64(kStart);
    facts["refusals"] = 1;
    char key[48];
    snprintf(key, sizeof key, "%016lld_%06d", static_cast<long long>(s.createdTime), i);
    const std::string base = folder + "/aside/" + key;
    ASSERT_TRUE(testsupport::writeFile(base + ".fm", keptBytes(i)));
    ASSERT_TRUE(testsupport::writeFile(base + ".json", jsonToString(facts)));
  }
  UploadSpool spool(folder, UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
  UnsentDrain::Refusals refusals;
  int64_t now = kStart;
  bool takesRefusedCamera = false;
  std::vector<int64_t> refusedStarts;  // of camera 13's announcements
  std::map<int64_t, int> perHour;      // camera 13's announcements in each hour of the day
  std::vector<int64_t> takenMinutes;   // when each of camera 11's was taken
  int givenUp = 0;
  // One drain to its end, as the hub starts one when something is due;
  // how many of those set aside it took. The hooks' records are read once
  // it is joined.
  const auto drainOnce = [&] {
    UnsentDrain::Hooks h;
    h.offer = [&](const std::string&, int camera, int64_t start, int64_t) {
      if (camera == kTakenCamera) {
        takenMinutes.push_back((now - kStart) / kMinute);
        return FileUploadReply::kTaken;
      }
      ++perHour[(now - kStart) / kHour];
      if (takesRefusedCamera) return FileUploadReply::kTaken;
      refusedStarts.push_back(start);
      return FileUploadReply::kRefused;
    };
    h.stillOurs = [] { return true; };
    h.nowMs = [&] { return now; };
    auto drain = std::make_unique<UnsentDrain>(spool, kAccount, std::move(h), &refusals);
    EXPECT_TRUE(eventually([&] { return !drain->running(); }));
    EXPECT_EQ(drain->end(), UnsentDrain::End::kEmpty);
    givenUp += drain->givenUp();
    const int taken = drain->takenAgain();
    drain.reset();
    return taken;
  };
  for (; now < kStart + 24 * kHour; now += kMinute) {
    // Camera 11's next one refused once, set aside while camera 13's pause runs.
    if (now == kStart + 5 * kHour) ASSERT_FALSE(setAsideOne(spool, kTakenCamera, "later.fm", 1000, now).empty());
    if (spool.asideDue(now)) drainOnce();
  }
  EXPECT_EQ(takenMinutes, (std::vector<int64_t>{0, 0, 0, 5 * 60}));
  int announced = 0;
  for (const auto& hour : perHour) {
    EXPECT_LE(hour.second, 6) << "camera 13's announcements in hour " << hour.first;
    announced += hour.second;
  }
  EXPECT_EQ(perHour[0], 6);
  EXPECT_LE(announced, 6 + 23);
  EXPECT_EQ(std::set<int64_t>(refusedStarts.begin(), refusedStarts.end()).size(), refusedStarts.size())
      << "one offered twice before the others once";
  EXPECT_EQ(givenUp, 0);
  EXPECT_EQ(filesIn(spool.asideFolder()), 2u * kMany);
  // The service takes camera 13 again: at its next try, every one of its
  // recordings goes, one after another.
  takesRefusedCamera = true;
  perHour.clear();
  while (!spool.asideDue(now)) now += kMinute;
  EXPECT_EQ(drainOnce(), kMany);
  int lastPass = 0;
  for (const auto& hour : perHour) lastPass += hour.second;
  EXPECT_EQ(lastPass, kMany);
  EXPECT_EQ(filesIn(spool.asideFolder()), 0u);
  EXPECT_FALSE(spool.asideDue(now + 24 * kHour));
}

// A camera the owner holds back is offered again within
// SpoolAside::kHeldRetryPauseMs of its refusal, though its pause has grown
// to an hour: the drain asks the owner which cameras it holds at each
// offer. Not held (or no owner to ask), it waits its whole pause.
TEST(UnsentDrainTest, AHeldCamerasSetAsideAreOfferedWithinMinutesOfItsRefusal) {
  struct Row {
    const char* name;
    std::function<std::set<int>()> heldCameras;
    int offers;  // five minutes after its refusal
  } rows[] = {
      {"held", [] { return std::set<int>{13}; }, 1},
      {"another camera held", [] { return std::set<int>{11}; }, 0},
      {"no owner to ask", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::TempDir dir;
    UploadSpool spool(dir.file("spool"), UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    int64_t now = 1'700'000'000'000;
    std::string key = setAsideOne(spool, 13, "held.fm", 0, now);
    ASSERT_FALSE(key.empty());
    CloudSegment s;
    // Refused at each try until its pause is an hour.
    for (int n = 0; n < 8; ++n) {
      now += SpoolAside::kRetryPauseMs;
      ASSERT_TRUE(spool.frontAside(now, &s, &key));
      ASSERT_EQ(spool.refusedAgain(key, now), UploadSpool::Retry::kKept);
    }
    now += SpoolAside::kHeldRetryPauseMs;
    std::atomic<int> offers{0};
    UnsentDrain::Refusals refusals;
    UnsentDrain::Hooks h;
    h.offer = [&](const std::string&, int, int64_t, int64_t) {
      ++offers;
      return FileUploadReply::kRefused;
    };
    h.stillOurs = [] { return true; };
    h.nowMs = [&] { return now; };
    h.heldCameras = row.heldCameras;
    UnsentDrain drain(spool, kAccount, std::move(h), &refusals);
    ASSERT_TRUE(eventually([&] { return !drain.running(); }));
    EXPECT_EQ(drain.end(), UnsentDrain::End::kEmpty);
    EXPECT_EQ(offers.load(), row.offers);
    EXPECT_EQ(filesIn(spool.asideFolder()), 2u);
  }
}

// A recording the link cannot read is offered again on the set-aside
// schedule, as a refused one is, and given up after days of failed tries;
// the line that gives it up says what made them fail (its file, or the
// service once the file could be read again), never a refusal it did not
// meet. What made each fail is kept across a restart of the spool.
TEST(UnsentDrainTest, AGiveUpSaysWhatMadeItsTriesFail) {
  struct Case {
    const char* name;
    FileUploadReply later;  // the answer to every offer after the first
  } cases[] = {
      {"the file stays unreadable", FileUploadReply::kUnreadable},
      {"the file is whole again and the service refuses it", FileUploadReply::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string folder = dir.file("spool");
    const auto open = [&] {
      return std::make_unique<UploadSpool>(folder, UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    };
    auto spool = open();
    CloudSegment s;
    s.cameraId = 11;
    s.objectName = "cut-short.fm";
    s.startTime = s.createdTime = 1'700'000'000;
    s.bytes = keptBytes(0);
    ASSERT_TRUE(spool->push(s));
    testsupport::LogCapture log;
    int64_t now = 1'700'000'000'000;
    int tries = 0;
    int givenUp = 0;
    UnsentDrain::Refusals refusals;
    // A run an hour, the longest pause: each finds its retry due.
    for (int run = 0; givenUp == 0 && run < 200; ++run) {
      // A restart in the middle keeps the count of each cause.
      if (run == 30) {
        spool.reset();
        spool = open();
      }
      UnsentDrain::Hooks h;
      h.offer = [&](const std::string&, int, int64_t, int64_t) {
        return tries++ == 0 ? FileUploadReply::kUnreadable : c.later;
      };
      h.stillOurs = [] { return true; };
      h.nowMs = [&] { return now; };
      UnsentDrain drain(*spool, kAccount, std::move(h), &refusals);
      ASSERT_TRUE(eventually([&] { return !drain.running(); }));
      givenUp = drain.givenUp();
      now += SpoolAside::kRetryPauseMs;
    }
    ASSERT_EQ(givenUp, 1);
    EXPECT_GE(tries, SpoolAside::kGiveUpTries);
    EXPECT_EQ(filesIn(spool->asideFolder()), 0u);
    const std::string why = c.later == FileUploadReply::kUnreadable
                                ? "given up and deleted: its file could not be read " + std::to_string(tries) + " times"
                                : "given up and deleted: its store refused its camera's tries " +
                                      std::to_string(tries - 1) + " times and its file could not be read once";
    const std::vector<std::string> said = log.matching({"upload spool:", "given up and deleted"});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("cut-short.fm of camera 11"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(why), std::string::npos) << said[0];
  }
}

}  // namespace
