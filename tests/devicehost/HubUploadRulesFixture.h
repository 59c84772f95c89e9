// The hub's FTP service as the gateway link's worker drives it, on a clock
// and a disk the test moves, for the walk through its upload rules: real
// FTP uploads of real clips (an in-process client, one connection an
// upload), converted into recordings and offered to the service's model
// (HubServiceModel.h), and a look at what lies on the disk. Test thread
// only, apart from the hooks, which the hub's threads call.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/HubServiceModel.h"
#include "devicehost/HubUploadEvents.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/SpoolAside.h"
#include "devicehost/cloud/SpoolFiles.h"
#include "devicehost/ftp/HubFtpService.h"
#include "devicehost/ftp/WholeUploadName.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hubrules {

inline const std::string kPassword = "rules-fixture";
inline const std::string kHubRecord =
    R"({"id":3,"account_id":42,"type":1,"name":"Hall","parameters":"{}","addr_id":0})";
// The clock's start: any day will do.
constexpr int64_t kStartMs = 1'700'000'000'000;
// The disk: its desktop's reserve is 1 GiB (a twentieth of it, at most
// 1 GiB), and far more than that and the share stays free.
constexpr int64_t kDiskBytes = 256LL << 30;
constexpr int64_t kFreeBytes = 128LL << 30;
// The share of the disk kept recordings may hold, in long clips.
constexpr int kShareClips = 6;
// Worker steps after each event: the upload's conversion and offer, the
// drain's run after it, and its next.
constexpr int kSettleSteps = 5;
// The clock moves on a second a worker step, as the gateway link's worker
// steps the service, so that the drain's pauses (counted in steps, up to a
// minute's after refusals or "try later") and the set-aside gates (on the
// clock) meet as in a running hub. While nothing waits to be sent or
// converted and the drain is in no pause, only the set-aside gates run on
// the clock, and it moves on kIdleStepMs a step.
constexpr int64_t kIdleStepMs = 30 * kSecond;
// A camera the service takes again is let in once the hub has learnt it:
// at its held try, kHeldRetryPauseMs after its last refusal at the latest,
// at the worker step after, which may come a step of the clock later.
constexpr int64_t kLetInMs = SpoolAside::kHeldRetryPauseMs + kIdleStepMs;
constexpr int kReplyMs = 30000;
constexpr int kQuietMs = 120000;

inline std::string clockText(int64_t ms) {
  const long long t = (ms - kStartMs) / kSecond;
  char text[48];
  snprintf(text, sizeof text, "day %lld %02lld:%02lld:%02lld", t / 86400, t / 3600 % 24, t / 60 % 60, t % 60);
  return text;
}

// A recording kept on the disk, waiting in the spool or set aside.
struct Kept {
  std::string key;
  int camera = 0;
  int64_t bytes = 0;  // its data and its facts
  bool aside = false;
  int64_t refusedFirst = 0;  // set aside: its first refusal on the hub's clock
};

class HubUploadRulesFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clipsDir_ = new testsupport::TempDir();
    for (int i = 0; i < kClips; ++i) {
      const std::string path = clipsDir_->file("clip" + std::to_string(i) + ".mp4");
      ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t " +
                                        std::to_string(1 + i) + " -c:v libx264 -preset ultrafast -g 10 '" + path +
                                        "'"),
                0);
      clips_[i] = readLocalFile(path);
      ASSERT_FALSE(clips_[i].empty());
    }
  }
  static void TearDownTestSuite() {
    delete clipsDir_;
    clipsDir_ = nullptr;
  }

  void SetUp() override {
    folder_ = dir_.file("uploads");
    spool_ = folder_ + "-unsent/" + std::to_string(kAccount) + "/";
    share_ = kShareClips * static_cast<int64_t>(clips_[kClips - 1].size());
    model_ = std::make_unique<ServiceModel>(spool_, [this] { return clock_.load(); }, kLetInMs);
    ASSERT_NO_FATAL_FAILURE(start());
  }
  void TearDown() override { service_.reset(); }

  HubFtpService::Hooks hooks() {
    HubFtpService::Hooks h;
    h.isHub = [] { return true; };
    h.localAddress = [] { return std::string("127.0.0.1"); };
    h.password = [] { return kPassword; };
    h.hubRecord = [] { return kHubRecord; };
    h.keepHubRecord = [](const std::string&) {};
    h.sendHubUpdate = [](const std::string&) { return true; };
    h.cameraOfUser = [](const std::string& user) {
      return HubFtpService::cameraIdFromUser(user, kAccount, {std::begin(kCameras), std::end(kCameras)});
    };
    h.accountId = [this] { return account_.load(); };
    h.nowMs = [this] { return clock_.load(); };
    h.room.spoolShareBytes = [this] { return share_; };
    h.room.freeBytes = [] { return kFreeBytes; };
    h.room.diskBytes = [] { return kDiskBytes; };
    h.converter.headerKey = [] { return std::string("server-key-16byt"); };
    h.converter.bodyKey = [] { return std::string("camera-key-16byt"); };
    h.converter.reportEvent = [](int, int) {};
    h.converter.upload = [this](const std::string& path, int camera, int64_t, int64_t) {
      return model_->answer(path, camera);
    };
    return h;
  }
  // Made on the folders of the last one, if any, and serving. The ports it
  // tries, one a step, may be taken by whatever else runs: those steps take
  // no time of the clock, which is the same on every run.
  void start() {
    service_.reset();
    service_ = std::make_unique<HubFtpService>(folder_, hooks());
    for (int i = 0; i < 200 && service_->servingPort() < 0; ++i) ASSERT_NO_FATAL_FAILURE(step(0));
    ASSERT_GT(service_->servingPort(), 0);
  }

  // One worker step, a second of the clock, and what it started ended.
  void step(int64_t clockMs = kSecond) {
    clock_ += clockMs;
    service_->step();
    ASSERT_TRUE(testsupport::eventually(
        [&] { return service_->conversionsRunning() == 0 && !service_->sendingKept(); },
        std::chrono::milliseconds(kQuietMs), std::chrono::milliseconds(1)))
        << "the hub never finished what a step started";
    for (std::string& line : log_.take()) {
      const size_t of = line.find(" of camera ");
      if (line.find("given up and deleted") != std::string::npos && of != std::string::npos) {
        ++givenUp_[std::atoi(line.c_str() + of + 11)];
      }
      // The hub's own lines, for a failure's message; the FTP server's say
      // each command.
      if (line.rfind("ftp:", 0) != 0 && line.rfind("upload spool:", 0) != 0) continue;
      recentLog_.push_back(std::move(line));
      if (recentLog_.size() > 30) recentLog_.pop_front();
    }
  }
  void settle() {
    for (int i = 0; i < kSettleSteps; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }

  // The server's last reply to one upload of clip by camera: 226 once kept;
  // 0 when it said nothing in time.
  int upload(int camera, int clip) {
    testsupport::FtpControlClient control(service_->servingPort());
    if (!control.ok() || control.line(kReplyMs).rfind("220", 0) != 0) return 0;
    control.ask("USER " + std::to_string(kAccount) + "-" + std::to_string(camera) + "\r\n");
    if (control.ask("PASS " + kPassword + "\r\n").rfind("230", 0) != 0) return 0;
    testsupport::FtpControlClient data(testsupport::FtpControlClient::pasvPort(control.ask("PASV\r\n")));
    if (!data.ok()) return 0;
    const std::string started = control.ask("STOR alarm.mp4\r\n", kReplyMs);
    if (started.rfind("125", 0) != 0) return std::atoi(started.c_str());
    data.send(clips_[clip]);
    data.closeNow();
    return std::atoi(control.line(kReplyMs).c_str());
  }

  // What the account's spool keeps, its cameras read from the facts.
  std::vector<Kept> keptOnDisk() const {
    std::vector<Kept> kept;
    for (const bool aside : {false, true}) {
      const std::string in = aside ? spool_ + "aside/" : spool_;
      std::map<std::string, int64_t> sizes;
      for (const FolderEntry& e : scanFolder(in, 0, true).entries) sizes[e.fileName] = e.status.st_size;
      for (const auto& [name, size] : sizes) {
        const std::string stem = spoolfiles::stemOf(name);
        if (name != stem + spoolfiles::kData || !sizes.count(stem + spoolfiles::kFacts)) continue;
        const Json::Value facts = stringToJson(readLocalFile(in + stem + spoolfiles::kFacts));
        Kept k;
        k.key = stem;
        k.camera = jsonfields::getInt(facts, "cameraId");
        k.bytes = size + sizes[stem + spoolfiles::kFacts];
        k.aside = aside;
        k.refusedFirst = jsonfields::getInt64(facts, "refusedFirst");
        kept.push_back(k);
      }
    }
    return kept;
  }
  // Whole uploads not converted yet, by camera.
  std::map<int, int> wholeUploads() const {
    std::map<int, int> whole;
    for (const FolderEntry& e : scanFolder(folder_, 0, true).entries) {
      WholeUploadName name;
      if (WholeUploadName::parse(e.fileName, &name) && e.fileName.back() != '1') ++whole[name.cameraId];
    }
    return whole;
  }
  // Whether only the set-aside gates run on the clock now: the drain is in
  // no pause, and nothing waits to be sent or converted. Names only, no
  // look at each file: asked at every step of the clock.
  bool idle() const {
    if (model_->drainMayPause(clock_.load())) return false;
    const auto holds = [](const std::string& folder, auto wanted) {
      DIR* d = opendir(folder.c_str());
      if (d == nullptr) return false;
      bool found = false;
      while (dirent* e = readdir(d)) found = found || wanted(std::string(e->d_name));
      closedir(d);
      return found;
    };
    const std::string data = spoolfiles::kData;
    const bool waiting = holds(spool_, [&](const std::string& name) {
      return name.size() > data.size() && name.compare(name.size() - data.size(), data.size(), data) == 0;
    });
    return !waiting &&
           !holds(folder_, [](const std::string& name) { return name.rfind(WholeUploadName::kPrefix, 0) == 0; });
  }

  static testsupport::TempDir* clipsDir_;
  static std::string clips_[kClips];

  // Where the hub's folders lie: the disk it is told of is simulated, and on
  // a memory-backed folder the spool's syncs (of each recording kept, and
  // of the facts at each refused try) do not wait on a busy machine's disk.
  static std::string memoryBacked() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"; }

  testsupport::LogCapture log_;
  testsupport::TempDir dir_{memoryBacked()};
  std::string folder_;
  std::string spool_;
  int64_t share_ = 0;
  std::atomic<int64_t> clock_{kStartMs};
  std::atomic<int> account_{kAccount};
  std::unique_ptr<ServiceModel> model_;
  std::unique_ptr<HubFtpService> service_;
  std::map<int, int> givenUp_;  // by camera, as the log says
  std::deque<std::string> recentLog_;
};

inline testsupport::TempDir* HubUploadRulesFixture::clipsDir_ = nullptr;
inline std::string HubUploadRulesFixture::clips_[kClips];

}  // namespace hubrules
