// A recording killed with SIGKILL loses at most the segment it had open.
// A real process (this test program, started again as a child) records
// continuously to the store stand-in and is killed in the middle of it;
// started again on the same spool it uploads what was left. Every closed
// segment is then in the store, and the spool holds nothing stray.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "core/base/FileAccess.h"
#include "core/base/JsonText.h"
#include "core/media/FmFileHeader.h"
#include "core/media/StreamHeader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/cloud/UploadSpool.h"
#include "support/ChildProcess.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "StoreCache.h"

namespace {

using testsupport::CloudStoreProcess;

constexpr uint32_t kGroupMs = 1000;
// The open segment holds at most this much stream time.
constexpr uint32_t kOpenSegmentMs = LocalStorageB2Cache::kSegmentMs + 2 * kGroupMs;
const char* kChildSpool = "ORVENDALE_KILLED_RECORDING_SPOOL";

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, by);) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// The child's cache: continuous segments of camera 42 uploaded to the S3
// stand-in named by the environment.
std::unique_ptr<LocalStorageB2Cache> childCache(const std::string& spool) {
  StoreCacheOptions o;
  o.continuous = true;
  o.plan = LocalStorageB2Cache::StoragePlan{720, "30d/"};
  o.user = "killed";
  o.headerKey = kHeaderKey;
  auto cache = makeStoreCache(kCamera, spool, getenv("ORVENDALE_KILLED_RECORDING_CA"),
                              split(getenv("ORVENDALE_KILLED_RECORDING_CONNECT_TO"), ','), o,
                              [](const std::string&) {});
  cache->init(kCamera);
  cache->clearCacheData(StreamHeader::cameraHeader(320, 240), "");  // starts the uploads
  return cache;
}

// The child: "record" feeds groups of one second (the key unit starts with
// its time in decimal) until it is killed, writing each fed time to a log;
// "drain" only uploads what the spool holds and ends when it is empty.
TEST(KilledRecordingChild, RecordsOrDrains) {
  const char* spool = getenv(kChildSpool);
  if (!spool) GTEST_SKIP() << "the child of KilledRecording only";
  std::unique_ptr<LocalStorageB2Cache> cache = childCache(spool);
  if (std::string(getenv("ORVENDALE_KILLED_RECORDING_MODE")) == "drain") {
    while (!cache->spool().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  int fed = open(getenv("ORVENDALE_KILLED_RECORDING_FED"), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fed, 0);
  uint8_t motion = 0;
  for (uint32_t t = 0;; t += kGroupMs) {
    std::string key(20'000, 'K');
    const std::string mark = std::to_string(t);
    key.replace(0, mark.size(), mark);
    cache->addPacket(kCamera, true, t, key, &motion);
    for (int i = 0; i < 4; ++i) cache->addPacket(kCamera, false, 0, std::string(5'000, 'p'), &motion);
    const std::string line = mark + "\n";
    ASSERT_EQ(write(fed, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class KilledRecording : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.start(dir.path())); }

  bool spawn(testsupport::ChildProcess& child, const char* mode, const std::string& log) {
    std::vector<std::string> env = testsupport::environmentWithout({"ORVENDALE_KILLED_RECORDING_*", "GTEST_*"});
    std::string connectTo;
    for (const std::string& c : store.connectTo()) connectTo += c + ",";
    env.push_back(std::string(kChildSpool) + "=" + dir.file("spool"));
    env.push_back("ORVENDALE_KILLED_RECORDING_MODE=" + std::string(mode));
    env.push_back("ORVENDALE_KILLED_RECORDING_FED=" + dir.file("fed"));
    env.push_back("ORVENDALE_KILLED_RECORDING_CA=" + store.caFile());
    env.push_back("ORVENDALE_KILLED_RECORDING_CONNECT_TO=" + connectTo);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    return child.spawn({self, "--gtest_filter=KilledRecordingChild.*"}, env, dir.file(log));
  }
  std::vector<uint32_t> fedTimes() {
    std::vector<uint32_t> out;
    for (const std::string& line : split(readLocalFile(dir.file("fed")), '\n')) {
      out.push_back(static_cast<uint32_t>(std::stoul(line)));
    }
    return out;
  }
  // The times of the groups in the store's segments.
  std::set<uint32_t> storedTimes() {
    std::set<uint32_t> times;
    for (const std::string& entry : store.storedEntries()) {
      const std::string bytes = store.s3Object(stringToJson(entry)["key"].asString());
      FmFileHeader::Parsed p;
      EXPECT_TRUE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kHeaderKey, &p));
      // Only the key units' marks are digits.
      std::string digits;
      for (size_t i = FmFileHeader::kSize; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
          digits += bytes[i];
        } else if (!digits.empty()) {
          times.insert(static_cast<uint32_t>(std::stoul(digits)));
          digits.clear();
        }
      }
    }
    return times;
  }

  testsupport::TempDir dir;
  CloudStoreProcess store;
};

TEST_F(KilledRecording, LosesAtMostTheOpenSegment) {
  {
    testsupport::ChildProcess recorder;
    ASSERT_TRUE(spawn(recorder, "record", "record.log"));
    // Killed well into the recording, while segments are being uploaded.
    ASSERT_TRUE(testsupport::eventually(
        [&] {
          std::vector<uint32_t> fed = fedTimes();
          return fed.size() > 4 * LocalStorageB2Cache::kSegmentMs / kGroupMs && store.storedEntries().size() >= 2;
        },
        60000))
        << readLocalFile(dir.file("record.log"));
    recorder.kill(9);
  }
  const std::vector<uint32_t> fed = fedTimes();
  {
    testsupport::ChildProcess drainer;
    ASSERT_TRUE(spawn(drainer, "drain", "drain.log"));
    ASSERT_TRUE(testsupport::eventually([&] { return !drainer.running(); }, 60000))
        << readLocalFile(dir.file("drain.log"));
  }
  // Every group from the first on is in the store, up to the segment that
  // was open at the kill.
  std::set<uint32_t> times = storedTimes();
  ASSERT_FALSE(times.empty());
  std::string story = "fed up to " + std::to_string(fed.back()) + "; stored:";
  for (const std::string& entry : store.storedEntries()) story += " " + entry;
  SCOPED_TRACE(story + "\nrecorder:\n" + readLocalFile(dir.file("record.log")) + "\ndrainer:\n" +
               readLocalFile(dir.file("drain.log")));
  uint32_t expected = 0;
  for (uint32_t t : times) {
    EXPECT_EQ(t, expected) << "a gap: the groups from " << expected << " ms are missing";
    expected = t + kGroupMs;
  }
  EXPECT_LE(fed.back() - *times.rbegin(), kOpenSegmentMs);
  // Nothing was left behind: no segment, no part of one, nothing set aside.
  std::vector<std::string> left;
  for (const FolderEntry& e : scanFolder(dir.file("spool"), 0, true).entries) left.push_back(e.fileName);
  for (const FolderEntry& e : scanFolder(dir.file("spool") + "/aside", 0, true).entries) left.push_back(e.fileName);
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
