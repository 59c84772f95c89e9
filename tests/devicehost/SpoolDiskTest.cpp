// The recorders' upload spool against a real small disk: a file system of
// a fixed size (a tmpfs in a mount namespace of its own, made for one child
// run of this program and gone with it), the cloud store away, and segments
// coming until well past what the disk can hold. A camera's recorder, fed
// through its segment cache as a camera's stream feeds it, keeps the
// desktop's share of the disk free at every segment, keeps its newest
// minutes and drops its oldest, and says so once; a spool of recordings
// someone was told are safe keeps every one it accepted and refuses what
// the disk cannot take.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/media/FmFileHeader.h"
#include "core/media/StreamHeader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kRowVar = "ORVENDALE_SPOOL_DISK_ROW";
constexpr const char* kDirVar = "ORVENDALE_SPOOL_DISK_DIR";
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kEpochMs = 1'700'000'000'000;
// A camera's minute: 1.4 MB, as an RTSP camera of the hub sends it, in a
// group of pictures a second.
constexpr int kGroupsPerMinute = 60;
constexpr int64_t kSecondBytes = 1'400'000 / kGroupsPerMinute;
constexpr int64_t kMinuteBytes = kSecondBytes * kGroupsPerMinute;
// A child's whole run under the sanitizers, with room to spare.
constexpr int kChildLimitMs = 5 * 60 * 1000;

struct DiskRow {
  const char* name;
  int64_t disk;
  UploadSpool::Overflow overflow;
  int minutes;       // segments handed to the spool, one a minute
  int fillAfter;     // another program takes fillBytes after this many; 0: nobody else writes
  int64_t fillBytes;
  int storeBackAfter;  // the store takes every waiting segment after this many; 0: it stays away
};

// 8 MiB hold five minutes beside the desktop's 410 KiB. 16 MiB would hold
// ten beside its 819 KiB, but after four another program takes 6 MiB of
// them, which leaves room for six.
const DiskRow kRows[] = {
    {"a camera's recorder on an 8 MiB home, 30 minutes", 8 * kMiB, UploadSpool::Overflow::kDropOldest, 30, 0, 0, 0},
    {"a camera's recorder on 16 MiB, another program takes 6 MiB after 4 minutes", 16 * kMiB,
     UploadSpool::Overflow::kDropOldest, 30, 4, 6 * kMiB, 0},
    {"a camera's recorder on 8 MiB, the store back for a moment after 15 minutes", 8 * kMiB,
     UploadSpool::Overflow::kDropOldest, 30, 0, 0, 15},
    {"recordings someone was told are safe, on 8 MiB, 12 of them", 8 * kMiB, UploadSpool::Overflow::kKeepAll, 12, 0,
     0, 0},
};

struct Disk {
  int64_t free = -1;
  int64_t share = 0;  // the desktop's: a twentieth, at most 1 GiB
};

Disk diskOf(const std::string& folder) {
  Disk d;
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return d;
  const int64_t block = static_cast<int64_t>(fs.f_frsize);
  d.free = static_cast<int64_t>(fs.f_bavail) * block;
  d.share = std::min<int64_t>(static_cast<int64_t>(fs.f_blocks) * block / 20, 1024 * kMiB);
  return d;
}

std::vector<std::string> named(const std::string& folder, const std::string& tail) {
  std::vector<std::string> names;
  for (const FolderEntry& e : scanFolder(folder, 0, true).entries) {
    if (e.fileName.size() >= tail.size() && e.fileName.compare(e.fileName.size() - tail.size(), tail.size(), tail) == 0) {
      names.push_back(e.fileName);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The figures the spool keeps match the folder it keeps them for.
void expectTotalsOfTheDisk(UploadSpool& spool) {
  const UploadSpool::Totals t = spool.totals();
  EXPECT_EQ(t.waiting, scanFolder(spool.folder(), 0, true).totalSize);
  EXPECT_EQ(t.aside, scanFolder(spool.asideFolder(), 0, true).totalSize);
  EXPECT_EQ(t.count, static_cast<int>(named(spool.folder(), ".json").size()));
  EXPECT_TRUE(named(spool.folder(), ".part").empty()) << "a write left half done";
}

// The child: one row, on the disk mounted at the folder named in the
// environment.
class SpoolDiskRun {
 public:
  SpoolDiskRun(const DiskRow& row, const std::string& root) : row_(row), root_(root) {}

  void run() {
    if (row_.overflow == UploadSpool::Overflow::kDropOldest) {
      recordPastTheDisk();
    } else {
      keepUntilTheDiskIsFull();
    }
    if (::testing::Test::HasFailure()) {
      for (const std::string& line : log_.matching({"upload spool"})) std::printf("log: %s\n", line.c_str());
    }
  }

 private:
  // A continuous recorder as a hub camera's: its cache cuts a segment a
  // minute; its uploader tries a store that is not there.
  std::unique_ptr<LocalStorageB2Cache> recorder() {
    LocalStorageB2Cache::Hooks h;
    h.nowMs = [this] { return now_; };
    h.recordsContinuously = [](int) { return true; };
    h.inSchedule = [](int) { return true; };
    h.connected = [] { return true; };
    h.isOwnCamera = [](int) { return false; };
    h.scaleBitrate = [](float) {};
    h.headerKey = [] { return kHeaderKey; };
    h.storagePlan = [](int) { return LocalStorageB2Cache::StoragePlan{24, "1d/"}; };
    auto cache = std::make_unique<LocalStorageB2Cache>(h, root_ + "/cloud/" + std::to_string(kCamera));
    CloudUploader::Hooks u;
    u.nowMs = [] { return kEpochMs; };
    u.recordingType = [] { return 2; };
    u.s3Account = [] { return CloudUploader::S3Account{"AKIDEXAMPLE", "secret", "user", "bucket", "us-east-1"}; };
    u.requestB2 = [](int) { return 0; };
    u.requestS3 = [](int) {};
    u.sendReport = [](const std::string&) {};
    u.sendError = [](const std::string&) {};
    CloudUploader::Endpoints e;
    e.s3Host = [](const std::string&) { return std::string("s3.store.test"); };
    // Every connection goes to a loopback port nobody listens on.
    e.http.connectTo = {"::127.0.0.1:1"};
    cache->attachUploader(std::make_unique<CloudUploader>(kCamera, &cache->spool(), u, e));
    cache->init(kCamera);
    cache->clearCacheData(StreamHeader::cameraHeader(320, 240), "");
    return cache;
  }

  // One second of the camera: a key unit marked with its time, then two
  // more units.
  void second(LocalStorageB2Cache& cache, uint32_t t) {
    uint8_t motion = 0;
    std::string key(kSecondBytes - 10'000, 'K');
    const std::string mark = std::to_string(t);
    key.replace(0, mark.size(), mark);
    cache.addPacket(kCamera, true, t, key, &motion);
    for (int i = 0; i < 2; ++i) cache.addPacket(kCamera, false, 0, std::string(5'000, 'p'), &motion);
    now_ += 1000;
  }

  // The object names of the segments handed to the spool, in order.
  std::vector<std::string> handedOff() {
    std::vector<std::string> names;
    for (const std::string& line : log_.matching({"Upload cameraId:", "strFileName:"})) {
      names.push_back(line.substr(line.find("strFileName:") + 12));
    }
    return names;
  }

  void recordPastTheDisk() {
    std::unique_ptr<LocalStorageB2Cache> cache = recorder();
    UploadSpool& spool = cache->spool();
    Disk lowest = diskOf(root_);
    bool filled = false;
    int uploaded = 0;
    // One key frame past the last minute closes it.
    for (uint32_t t = 0; t <= static_cast<uint32_t>(row_.minutes * kGroupsPerMinute) * 1000; t += 1000) {
      second(*cache, t);
      const Disk d = diskOf(root_);
      if (d.free < lowest.free) lowest = d;
      ASSERT_GE(d.free, d.share) << "the desktop's share taken at stream second " << t / 1000;
      if (row_.fillAfter > 0 && !filled && static_cast<int>(handedOff().size()) == row_.fillAfter) {
        filled = true;
        ASSERT_EQ(testsupport::runCommand("head -c " + std::to_string(row_.fillBytes) + " /dev/zero > '" + root_ +
                                          "/another-program'"),
                  0);
      }
      if (row_.storeBackAfter > 0 && uploaded == 0 && static_cast<int>(handedOff().size()) == row_.storeBackAfter) {
        CloudSegment s;
        std::string key;
        while (spool.front(&s, &key)) {
          spool.remove(key);
          ++uploaded;
        }
        ASSERT_GT(uploaded, 0);
      }
    }
    cache->stop();
    const std::vector<std::string> handed = handedOff();
    ASSERT_EQ(static_cast<int>(handed.size()), row_.minutes) << "a segment was not handed to the spool";
    EXPECT_TRUE(log_.matching({"save fail"}).empty()) << "the newest segment was lost";
    expectTotalsOfTheDisk(spool);
    // Kept: the newest, every one of them whole and in order; dropped: the
    // oldest.
    std::vector<std::string> kept;
    CloudSegment s;
    std::string key;
    while (spool.front(&s, &key)) {
      FmFileHeader::Parsed p;
      EXPECT_TRUE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size(), kHeaderKey, &p))
          << s.objectName;
      EXPECT_EQ(s.bytes.size(), FmFileHeader::kSize + static_cast<size_t>(kMinuteBytes)) << s.objectName;
      kept.push_back(s.objectName);
      spool.remove(key);
    }
    ASSERT_GE(kept.size(), 2u);
    ASSERT_LT(kept.size(), handed.size()) << "the disk held every minute: the row proves nothing";
    EXPECT_EQ(kept, std::vector<std::string>(handed.end() - static_cast<long>(kept.size()), handed.end()));
    // Said once for each shortage, however many minutes it lasts, with its
    // figures; and when the disk had room again, with what went meanwhile.
    const std::vector<std::string> said = log_.matching({"upload spool:", "is short", "bytes free", "desktop keeps"});
    EXPECT_EQ(said.size(), row_.storeBackAfter > 0 ? 2u : 1u);
    EXPECT_EQ(log_.matching({"upload spool:", "room on the disk again", "were dropped while it was short"}).size(),
              row_.storeBackAfter > 0 ? 1u : 0u);
    EXPECT_TRUE(log_.matching({"upload spool:", "dropping"}).empty()) << "dropped for its own limit on a small disk";
    // The disk was used, not given away: at its fullest what was left free
    // beside the desktop's share was less than a minute and the folder's
    // own blocks.
    EXPECT_LT(lowest.free - lowest.share, kMinuteBytes + 64 * 1024);
    std::printf("spool row \"%s\": %zu of %zu minutes kept, %" PRId64 " bytes free at the fullest, the desktop's "
                "share %" PRId64 "\n",
                row_.name, kept.size(), handed.size(), lowest.free, lowest.share);
  }

  void keepUntilTheDiskIsFull() {
    UploadSpool spool(root_ + "/unsent/" + std::to_string(kCamera), UploadSpool::kDefaultLimitBytes,
                      UploadSpool::Overflow::kKeepAll);
    std::vector<std::string> accepted;
    std::map<std::string, std::string> bytesOf;
    int refused = 0;
    for (int i = 0; i < row_.minutes; ++i) {
      CloudSegment s;
      s.cameraId = kCamera;
      s.objectName = "whole-" + std::to_string(i) + ".mp41";
      s.createdTime = kEpochMs + i * 60'000;
      s.bytes = std::string(kMinuteBytes, static_cast<char>('a' + i));
      bytesOf[s.objectName] = s.bytes;
      if (spool.push(s)) {
        EXPECT_EQ(refused, 0) << "kept after a refusal: the disk had room after all";
        accepted.push_back(s.objectName);
      } else {
        ++refused;
      }
      expectTotalsOfTheDisk(spool);
    }
    ASSERT_FALSE(accepted.empty());
    ASSERT_GT(refused, 0) << "the disk held every recording: the row proves nothing";
    std::vector<std::string> kept;
    CloudSegment s;
    std::string key;
    while (spool.front(&s, &key)) {
      EXPECT_TRUE(s.bytes == bytesOf[s.objectName]) << s.objectName << " is not what was kept";
      kept.push_back(s.objectName);
      spool.remove(key);
    }
    EXPECT_EQ(kept, accepted) << "a recording that was kept is gone";
    EXPECT_TRUE(log_.matching({"upload spool:", "dropp"}).empty());
    std::printf("spool row \"%s\": %zu kept, %d refused\n", row_.name, accepted.size(), refused);
  }

  const DiskRow& row_;
  const std::string root_;
  int64_t now_ = kEpochMs;
  testsupport::LogCapture log_;
};

TEST(SpoolDiskChild, RunsOneRow) {
  const char* which = getenv(kRowVar);
  if (!which) GTEST_SKIP() << "the child of SpoolDiskTest only";
  const size_t index = static_cast<size_t>(std::atoi(which));
  ASSERT_LT(index, std::size(kRows));
  SpoolDiskRun(kRows[index], getenv(kDirVar)).run();
}

TEST(SpoolDiskTest, RecordersKeepTheDesktopsShareAndTheirNewestMinutes) {
  std::string why;
  if (!testsupport::smallDisksHere(&why)) GTEST_SKIP() << why;
  testsupport::TempDir dir;
  const std::string self = testsupport::thisProgram();
  ASSERT_FALSE(self.empty());
  // A child per row, all at once: each is a disk of its own.
  struct Run {
    const DiskRow* row;
    std::string log;
    testsupport::ChildProcess child;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const std::string root = dir.file("row-" + std::to_string(i));
    ASSERT_TRUE(makeFolders(root));
    std::vector<std::string> env = testsupport::environmentWithout({kRowVar, kDirVar, "GTEST_*"});
    env.push_back(std::string(kRowVar) + "=" + std::to_string(i));
    env.push_back(std::string(kDirVar) + "=" + root);
    auto run = std::make_unique<Run>();
    run->row = &kRows[i];
    run->log = root + ".log";
    ASSERT_TRUE(run->child.spawn(
        testsupport::onSmallDisk(kRows[i].disk, root, {self, "--gtest_filter=SpoolDiskChild.*"}), env, run->log))
        << kRows[i].name;
    runs.push_back(std::move(run));
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->row->name);
    const bool ended = testsupport::eventually([&] { return !run->child.running(); }, kChildLimitMs);
    const int status = run->child.stop(SIGKILL, std::chrono::milliseconds(1000));
    const std::string log = testsupport::readFile(run->log);
    EXPECT_TRUE(ended) << "still running after " << kChildLimitMs / 1000 << " s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    for (size_t at = log.find("spool row"); at != std::string::npos; at = log.find("spool row", at + 1)) {
      std::printf("%s\n", log.substr(at, log.find('\n', at) - at).c_str());
    }
  }
}

}  // namespace
