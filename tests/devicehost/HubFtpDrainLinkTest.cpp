// The hub's kept recordings sent through the program's own link to the
// stand-in gateway after an outage, when the service or the machine has a
// bad moment: the service refusing every announcement for a second, the
// process out of descriptors as the link opens each file, the oldest file
// cut short once announced. Each case counts what reached the service and
// what was set aside: a bad moment costs no recording, and only a
// recording that cannot be sent itself is set aside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/HubFtpService.h"
#include "gateway/GatewayPeer.h"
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
};

struct Case {
  const char* name;
  Moment moment;
  int waiting;
  int taken, setAside;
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

  // What an outage left; the data file of the oldest.
  std::string leaveWaiting(int count) {
    UploadSpool spool(spoolFolder(), UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    std::string oldest;
    for (int i = 0; i < count; ++i) {
      CloudSegment s;
      s.cameraId = 1 + i % 16;
      s.objectName = "outage-" + std::to_string(i) + ".fm";
      s.startTime = s.createdTime = 1'700'000'000 + 60 * i;
      s.endTime = s.startTime + 60;
      s.bytes.assign(i == 0 ? kOldestBytes : kRecordingBytes, static_cast<char>('a' + i % 26));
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
  std::unique_ptr<LinuxNetMgr> link;
  std::unique_ptr<HubFtpService> service;
};

TEST_P(HubFtpDrainLinkTest, ABadMomentCostsNoRecording) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name);
  const std::string oldest = leaveWaiting(c.waiting);
  ASSERT_FALSE(oldest.empty());
  // The stand-in's threads and the drain's.
  std::mutex mutex;
  std::chrono::steady_clock::time_point firstAnnounced{};  // under mutex
  bool cutDone = false;                                     // under mutex
  std::atomic<int> offers{0}, taken{0};
  std::function<bool()> refusing;
  std::function<void()> cut;
  if (c.moment == Moment::kRefusing) {
    refusing = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      const auto now = std::chrono::steady_clock::now();
      if (firstAnnounced == std::chrono::steady_clock::time_point{}) firstAnnounced = now;
      return now - firstAnnounced < std::chrono::seconds(1);
    };
  }
  if (c.moment == Moment::kCutShort) {
    cut = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      if (cutDone) return;
      cutDone = true;
      ASSERT_EQ(::truncate(oldest.c_str(), kOldestBytes / 2), 0);
    };
  }
  answerAnnouncements(refusing, cut);

  HubFtpService::Hooks h;
  h.isHub = [] { return true; };
  h.localAddress = [] { return std::string(); };  // no camera uploads here
  h.accountId = [] { return kAccount; };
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
  ASSERT_TRUE(eventually([&] {
    service->step();
    return !service->sendingKept() && taken.load() + static_cast<int>(filesIn(spoolFolder() + "/aside") / 2) ==
                                          c.waiting;
  }, kDrainMs)) << taken.load() << " taken";
  EXPECT_EQ(taken.load(), c.taken);
  EXPECT_EQ(filesIn(spoolFolder() + "/aside"), 2u * c.setAside);
  EXPECT_EQ(filesIn(spoolFolder()), 0u);
  EXPECT_TRUE(log.matching({"deleted"}).empty());
  if (c.moment == Moment::kCutShort) {
    EXPECT_EQ(log.matching({"upload:", "could not be read to its end"}).size(), 1u);
    EXPECT_EQ(log.matching({"ftp:", "is set aside: the link cannot read it"}).size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HubFtpDrainLinkTest,
    ::testing::Values(Case{"the service refuses every announcement for 1 s", Moment::kRefusing, 200, 200, 0},
                      Case{"no descriptor free as the link opens the first 20 files", Moment::kNoDescriptor, 100,
                           100, 0},
                      Case{"the oldest cut short once announced", Moment::kCutShort, 50, 49, 1}),
    [](const ::testing::TestParamInfo<Case>& info) {
      switch (info.param.moment) {
        case Moment::kRefusing: return std::string("Refusing");
        case Moment::kNoDescriptor: return std::string("NoDescriptor");
        case Moment::kCutShort: return std::string("CutShort");
      }
      return std::string("Other");
    });

}  // namespace
