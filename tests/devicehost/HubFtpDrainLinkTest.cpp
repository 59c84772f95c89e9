// The hub's kept recordings sent through the program's own link to the
// stand-in gateway after an outage, when the service or the machine has a
// bad moment: the service refusing every announcement for a second, the
// process out of descriptors as the link opens each file, the oldest file
// cut short once announced. Each case counts what reached the service and
// what was set aside: a bad moment costs no recording, and only a
// recording that cannot be sent itself is set aside, to be offered again
// once none waits. And when the service
// refuses some for good or now and then: two it always refuses at the head
// hold back none of those behind them, nor do forty (all of one camera, or
// over every camera): those behind are taken within a minute of the hub's
// steps; and one announcement in two, or a third at random, refused loses
// nothing: what is set aside is offered again (the hub's clock moved on an
// hour whenever nothing is due) until the service has taken every one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <cstdio>
#include <ctime>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/HubFtpService.h"
#include "gateway/GatewayPeer.h"
#include "gateway/UploadRefusals.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/NoFreeDescriptors.h"
#include "support/QuickLink.h"
#include "support/TempDir.h"

namespace {

using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerFrame;
using testsupport::eventually;

constexpr int kAccount = 42;
// A few hundred recordings at the loopback's 40 ms each, under a sanitizer
// on a loaded machine; a drain that works ends far sooner.
constexpr int kDrainMs = 180000;
constexpr size_t kRecordingBytes = 2100;
// The oldest one is larger than the link's reading buffer, which a file
// of a few kilobytes fits whole from the moment its size is asked.
constexpr size_t kOldestBytes = 40000;

enum class Moment {
  kRefusing,      // the stand-in answers "no" to every announcement for a second
  kNoDescriptor,  // the process has none free as the link opens the first files
  kCutShort,      // the oldest file is cut short once the service says "yes" to it
  kTwoForGood,    // the two oldest are always refused
  kFortyOfOneCamera,     // the 40 oldest, all of one camera, are always refused
  kFortyOverEveryCamera,  // the 40 oldest, of every camera, are always refused
  kEveryOther,    // one announcement in two is refused
  kRandomThird,   // 30 % of the announcements are refused, at random from a seed
};

struct Case {
  const char* name;
  Moment moment;
  int waiting;
  int taken, setAside;
  size_t bytes = kRecordingBytes;  // each recording's
};

class HubFtpDrainLinkTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    gatewaypeer::PeerOptions po;
    po.stateDir = root.file("gateway");
    peer = std::make_unique<GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    SessionState::getInstance()->reset();
    testsupport::QuickSession session;
    session.port = peer->port();
    session.serverPublicKey = peer->publicKeyPem();
    session.ownAddrId = peer->assignAddrId();
    testsupport::pointSessionAt(session);
    // The upload's own budgets are the program's.
    link = std::make_unique<LinuxNetMgr>(testsupport::quickLinkOptions());
    link->Start();
    ASSERT_TRUE(eventually([&] { return link->GetConnectState() == CONNECT_OK && peer->connections().size() == 1; }));
  }
  void TearDown() override {
    service.reset();
    if (link) link->Stop();
    link.reset();
    if (peer) peer->stop();
  }

  std::string spoolFolder() const { return root.file("uploads") + "-unsent/" + std::to_string(kAccount); }

  // What an outage left, the i-th of camera cameraOf(i); the data file of
  // the oldest.
  std::string leaveWaiting(int count, size_t bytes, const std::function<int(int)>& cameraOf) {
    UploadSpool spool(spoolFolder(), UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    std::string oldest;
    for (int i = 0; i < count; ++i) {
      CloudSegment s;
      s.cameraId = cameraOf(i);
      s.objectName = "outage-" + std::to_string(i) + ".fm";
      s.startTime = s.createdTime = 1'700'000'000 + 60 * i;
      s.endTime = s.startTime + 60;
      s.bytes.assign(i == 0 ? std::max(kOldestBytes, bytes) : bytes, static_cast<char>('a' + i % 26));
      if (!spool.push(s)) return "";
      if (i == 0) {
        CloudSegment front;
        std::string key;
        if (!spool.front(&front, &key, UploadSpool::Bytes::kLeave)) return "";
        spool.release(key);
        oldest = spool.dataPath(key);
      }
    }
    return oldest;
  }

  // The stand-in's answer to each announcement: "no" while refusing()
  // holds; before its "yes", cut() may shorten the file announced.
  void answerAnnouncements(std::function<bool()> refusing, std::function<void()> cut) {
    peer->setHandler(67, [refusing, cut](GatewayPeer& p, const PeerFrame& f) {
      if (f.payload.size() < 4 || f.payload[2] != 0 || f.payload[3] != 0) return;
      Json::Value answer;
      answer["sequence"] = 0;
      answer["fileId"] = (static_cast<uint8_t>(f.payload[0]) << 8) | static_cast<uint8_t>(f.payload[1]);
      answer["status"] = refusing && refusing() ? 0 : 1;
      if (answer["status"].asInt() == 1 && cut) cut();
      p.reply(f, jsonToString(answer));
    });
  }

  static size_t filesIn(const std::string& in) { return scanFolder(in, 0, true).entries.size(); }

  testsupport::TempDir root;
  std::unique_ptr<GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::UploadRefusals> refusals;
  std::unique_ptr<LinuxNetMgr> link;
  std::unique_ptr<HubFtpService> service;
};

TEST_P(HubFtpDrainLinkTest, NoPatternOfRefusalsCostsARecording) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name);
  constexpr int kFortyForGood = 40;
  // Every camera's in turn; with the 40 oldest of one camera, one that
  // recorded alone through the night's outage.
  const std::string oldest = leaveWaiting(c.waiting, c.bytes, [&](int i) {
    return c.moment == Moment::kFortyOfOneCamera && i < kFortyForGood ? 17 : 1 + i % 16;
  });
  ASSERT_FALSE(oldest.empty());
  // The stand-in's threads and the drain's.
  std::mutex mutex;
  bool cutDone = false;  // under mutex
  std::atomic<int> offers{0}, taken{0};
  gatewaypeer::UploadRefusals::Rules rules;
  if (c.moment == Moment::kRefusing) rules.refuseMs = 1000;
  // leaveWaiting's start times.
  if (c.moment == Moment::kTwoForGood) rules.refuseStarts = {1'700'000'000, 1'700'000'060};
  if (c.moment == Moment::kFortyOfOneCamera || c.moment == Moment::kFortyOverEveryCamera) {
    for (int i = 0; i < kFortyForGood; ++i) rules.refuseStarts.insert(1'700'000'000 + 60 * i);
  }
  if (c.moment == Moment::kEveryOther) rules.everyNth = 2;
  if (c.moment == Moment::kRandomThird) {
    rules.percent = 30;
    rules.seed = 85;
  }
  // The fixture's, so that it outlives the stand-in's threads.
  refusals = std::make_unique<gatewaypeer::UploadRefusals>(rules);
  if (c.moment == Moment::kCutShort) {
    answerAnnouncements(nullptr, [&] {
      std::lock_guard<std::mutex> lock(mutex);
      if (cutDone) return;
      cutDone = true;
      ASSERT_EQ(::truncate(oldest.c_str(), kOldestBytes / 2), 0);
    });
  } else {
    refusals->attach(*peer);
  }

  // The hub's clock, moved on an hour whenever nothing is due.
  std::atomic<int64_t> aheadMs{0};
  HubFtpService::Hooks h;
  h.isHub = [] { return true; };
  h.localAddress = [] { return std::string(); };  // no camera uploads here
  h.accountId = [] { return kAccount; };
  h.nowMs = [&] { return static_cast<int64_t>(time(nullptr)) * 1000 + aheadMs.load(); };
  h.converter.upload = [&](const std::string& path, int camera, int64_t start, int64_t end) {
    FileUploadReply reply;
    if (c.moment == Moment::kNoDescriptor && ++offers <= 20) {
      testsupport::NoFreeDescriptors none;
      EXPECT_TRUE(none.ok());
      reply = link->offerFile(path, camera, start, end);
    } else {
      reply = link->offerFile(path, camera, start, end);
    }
    if (reply == FileUploadReply::kTaken) ++taken;
    return reply;
  };
  testsupport::LogCapture log;
  service = std::make_unique<HubFtpService>(root.file("uploads"), std::move(h));
  const std::string aside = spoolFolder() + "/aside";
  if (c.moment == Moment::kTwoForGood) {
    // A deadline for waiting, not a measure of speed.
    EXPECT_TRUE(eventually([&] {
      service->step();
      return taken.load() >= c.taken;
    }, 60000)) << taken.load() << " taken within a minute";
  }
  if (c.moment == Moment::kFortyOfOneCamera || c.moment == Moment::kFortyOverEveryCamera) {
    // Each step stands for a second of the link's worker, and one that
    // starts a run lets it end before the next: what is counted is the
    // pauses between runs, which the link's pace does not shorten. The
    // deadline is for waiting only.
    int steps = 0;
    ASSERT_TRUE(eventually([&] {
      if (service->sendingKept()) return false;
      if (taken.load() >= c.taken) return true;
      service->step();
      ++steps;
      return false;
    }, kDrainMs)) << taken.load() << " taken";
    EXPECT_LE(steps, 60) << "the " << c.taken << " behind taken within a minute of the hub's steps";
    std::printf("refusals \"%s\": the %d behind taken in %d steps\n", c.name, c.taken, steps);
  }
  ASSERT_TRUE(eventually([&] {
    service->step();
    if (service->sendingKept()) return false;
    const int setAside = static_cast<int>(filesIn(aside) / 2);
    if (taken.load() + setAside == c.waiting && setAside == c.setAside) return true;
    if (setAside > 0 && filesIn(spoolFolder()) == 0) aheadMs += SpoolAside::kRetryPauseMs;
    return false;
  }, kDrainMs)) << taken.load() << " taken";
  EXPECT_EQ(taken.load(), c.taken);
  EXPECT_EQ(filesIn(aside), 2u * c.setAside);
  EXPECT_EQ(filesIn(spoolFolder()), 0u);
  EXPECT_TRUE(log.matching({"deleted"}).empty());
  if (c.moment == Moment::kCutShort) {
    EXPECT_EQ(log.matching({"upload:", "could not be read to its end"}).size(), 1u);
    EXPECT_EQ(log.matching({"ftp:", "is set aside: the link cannot read it"}).size(), 1u);
    return;
  }
  // Each recording reached the service once, every one it refused on a
  // later offer, but those it refuses for good.
  const gatewaypeer::UploadRefusals::Counts counts = refusals->counts();
  const std::set<int64_t> takenOnce(counts.takenStarts.begin(), counts.takenStarts.end());
  EXPECT_EQ(takenOnce.size(), counts.takenStarts.size()) << "a recording taken twice";
  EXPECT_EQ(static_cast<int>(takenOnce.size()), c.taken);
  for (int64_t start : counts.refusedStarts) {
    if (!rules.refuseStarts.count(start)) EXPECT_EQ(takenOnce.count(start), 1u) << "refused and never taken: " << start;
  }
  std::printf("refusals \"%s\": %d refused, %d taken\n", c.name, counts.refused, counts.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HubFtpDrainLinkTest,
    ::testing::Values(Case{"the service refuses every announcement for 1 s", Moment::kRefusing, 200, 200, 0},
                      Case{"no descriptor free as the link opens the first 20 files", Moment::kNoDescriptor, 100,
                           100, 0},
                      // Set aside, then offered again once none waits: its
                      // file, whole at its new size, is taken.
                      Case{"the oldest cut short once announced", Moment::kCutShort, 50, 50, 0},
                      Case{"100 waiting, the 2 oldest always refused", Moment::kTwoForGood, 100, 98, 2},
                      Case{"200 waiting, the 40 oldest, of one camera, always refused", Moment::kFortyOfOneCamera,
                           200, 160, 40},
                      Case{"200 waiting, the 40 oldest, of every camera, always refused",
                           Moment::kFortyOverEveryCamera, 200, 160, 40},
                      Case{"300 of 1 MB waiting, one announcement in two refused", Moment::kEveryOther, 300, 300, 0,
                           1000 * 1000},
                      Case{"300 waiting, 30 % of the announcements refused at random", Moment::kRandomThird, 300,
                           300, 0}),
    [](const ::testing::TestParamInfo<Case>& info) {
      switch (info.param.moment) {
        case Moment::kRefusing: return std::string("Refusing");
        case Moment::kNoDescriptor: return std::string("NoDescriptor");
        case Moment::kCutShort: return std::string("CutShort");
        case Moment::kTwoForGood: return std::string("TwoForGood");
        case Moment::kFortyOfOneCamera: return std::string("FortyOfOneCamera");
        case Moment::kFortyOverEveryCamera: return std::string("FortyOverEveryCamera");
        case Moment::kEveryOther: return std::string("EveryOther");
        case Moment::kRandomThird: return std::string("RandomThird");
      }
      return std::string("Other");
    });

}  // namespace
