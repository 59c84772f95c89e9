// The recorders' upload spools against a real small disk: a file system of
// a fixed size (a tmpfs in a mount namespace of its own, made for one child
// run of this program and gone with it), one or two cameras' recorders fed
// through their segment caches as a camera's stream feeds them, and their
// uploads going to a store that is away, one that takes each segment at
// once (the store stand-in), or one that holds an upload for a while. What
// the spools keep stays out of the desktop's share of the disk: the oldest
// waiting segment of any camera on the disk goes first, never one being
// sent, and what only passes through (a working store's segments) passes
// however short the disk is; every shortage is said once, with its end. A
// spool of recordings someone was told are safe keeps every one it
// accepted and refuses what the disk cannot take.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/media/FmFileHeader.h"
#include "core/media/StreamHeader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "support/ChildProcess.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace {

using testsupport::CloudStoreProcess;

constexpr const char* kRowVar = "ORVENDALE_SPOOL_DISK_ROW";
constexpr const char* kDirVar = "ORVENDALE_SPOOL_DISK_DIR";
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kEpochMs = 1'700'000'000'000;
// A camera's minute: 1.4 MB, as an RTSP camera of the hub sends it, in a
// group of pictures a second.
constexpr int kGroupsPerMinute = 60;
constexpr int64_t kSecondBytes = 1'400'000 / kGroupsPerMinute;
constexpr int64_t kMinuteBytes = kSecondBytes * kGroupsPerMinute;
// What a minute's segment takes from the disk at most: its bytes and ".fm"
// header, its facts, and the blocks the files and the folder round up to.
constexpr int64_t kSegmentRoom = kMinuteBytes + 64 * 1024;
// A child's whole run under the sanitizers, with room to spare.
constexpr int kChildLimitMs = 5 * 60 * 1000;
// The store stand-in's account folder, between the retention prefix and
// the file name of each object.
constexpr const char* kStoreUser = "row";

// Where a recorder's uploads go.
enum class Store {
  kNone,     // no such recorder
  kAway,     // nobody listens: every upload fails, and is tried again
  kWorking,  // the store stand-in takes each at once
  kHolding,  // the stand-in holds the first upload until releaseAfter, then takes every one
};

struct DiskRow {
  const char* name;
  int64_t disk;
  UploadSpool::Overflow overflow = UploadSpool::Overflow::kDropOldest;
  int minutes = 0;          // segments the first recorder hands to its spool, one a minute
  int fillAfter = 0;        // another program takes fillBytes after this many; 0: nobody else writes
  int64_t fillBytes = 0;
  int storeBackAfter = 0;   // the first recorder's waiting segments are all taken after this many; 0: never
  int64_t leaveFree = 0;    // before the first minute another program leaves only this much free; 0: takes nothing
  Store store = Store::kAway;    // the first recorder's
  Store second = Store::kNone;   // a second recorder on the same disk
  int secondFrom = 0;       // seconds after the first that the second starts; it stops with the first
  int releaseAfter = 0;     // kHolding: the held upload is answered after this many
  int shortages = 1;        // times the disk is said to be short
  int roomAgain = 0;        // times it is said to have room again
  // Spools alone, no recorder: the first camera's oldest this many minutes
  // are set aside (no store would take them), the second camera's two
  // waiting ones older still, and the second camera's next minute comes
  // with leaveFree free.
  int setAside = 0;
};

// 8 MiB hold five minutes beside the desktop's 410 KiB. 16 MiB would hold
// ten beside its 819 KiB, but after four another program takes 6 MiB of
// them, which leaves room for six. 64 MiB with 2 MiB free are short of the
// desktop's 3.2 MiB from the start, yet hold a segment passing through.
const DiskRow kRows[] = {
    {.name = "a camera's recorder on an 8 MiB home, 30 minutes", .disk = 8 * kMiB, .minutes = 30},
    {.name = "a camera's recorder on 16 MiB, another program takes 6 MiB after 4 minutes",
     .disk = 16 * kMiB,
     .minutes = 30,
     .fillAfter = 4,
     .fillBytes = 6 * kMiB},
    {.name = "a camera's recorder on 8 MiB, the store back for a moment after 15 minutes",
     .disk = 8 * kMiB,
     .minutes = 30,
     .storeBackAfter = 15,
     .shortages = 2,
     .roomAgain = 1},
    {.name = "recordings someone was told are safe, on 8 MiB, 12 of them",
     .disk = 8 * kMiB,
     .overflow = UploadSpool::Overflow::kKeepAll,
     .minutes = 12},
    {.name = "a recorder whose store works, on 64 MiB with 2 MiB free, less than the desktop's share",
     .disk = 64 * kMiB,
     .minutes = 10,
     .leaveFree = 2 * kMiB,
     .store = Store::kWorking},
    {.name = "two recorders on 16 MiB, the first one's store away, the second one's working",
     .disk = 16 * kMiB,
     .minutes = 30,
     .store = Store::kAway,
     .second = Store::kWorking,
     .secondFrom = 30},
    {.name = "two recorders on 8 MiB, both stores away, the second from ten and a half minutes on",
     .disk = 8 * kMiB,
     .minutes = 30,
     .store = Store::kAway,
     .second = Store::kAway,
     .secondFrom = 630},
    {.name = "a recorder on 8 MiB whose store holds its first upload for 8 minutes, then takes every one",
     .disk = 8 * kMiB,
     .minutes = 12,
     .store = Store::kHolding,
     .releaseAfter = 8,
     .shortages = 1,
     .roomAgain = 1},
    // Short of the desktop's 3.2 MiB by 2.2 MiB, and the minute needs 1.4
    // MB more: the three set aside (4.2 MB) make the room, two would not,
    // and the older waiting ones all stay.
    {.name = "two cameras' spools on 64 MiB with 1 MiB free, the first with 3 minutes set aside and 3 waiting",
     .disk = 64 * kMiB,
     .minutes = 6,
     .leaveFree = 1 * kMiB,
     .setAside = 3},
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
  // What a short disk dropped left its camera's figures too.
  int64_t asideByCamera = 0;
  for (const auto& c : t.asideByCamera) asideByCamera += c.second.bytes;
  EXPECT_EQ(asideByCamera, t.aside);
  EXPECT_EQ(t.count, static_cast<int>(named(spool.folder(), ".json").size()));
  EXPECT_TRUE(named(spool.folder(), ".part").empty()) << "a write left half done";
}

// "1d/42_1700000060000.fm": the creation time, one clock for every camera.
int64_t createdOf(const std::string& objectName) {
  return std::stoll(objectName.substr(objectName.rfind('_') + 1));
}

// The count a "room again" line gives of what went while the disk was short.
int droppedSaid(const std::string& line) {
  const size_t at = line.rfind(" segments (");
  size_t from = at;
  while (from > 0 && line[from - 1] >= '0' && line[from - 1] <= '9') --from;
  return at == std::string::npos || from == at ? -1 : std::stoi(line.substr(from, at - from));
}

// The child: one row, on the disk mounted at the folder named in the
// environment.
class SpoolDiskRun {
 public:
  SpoolDiskRun(const DiskRow& row, const std::string& root) : row_(row), root_(root) {}

  void run() {
    if (row_.setAside > 0) {
      setAsideGoFirst();
    } else if (row_.overflow == UploadSpool::Overflow::kDropOldest) {
      recordPastTheDisk();
    } else {
      keepUntilTheDiskIsFull();
    }
    if (::testing::Test::HasFailure()) {
      for (const std::string& line : log_.matching({"upload spool"})) std::printf("log: %s\n", line.c_str());
    }
  }

 private:
  struct Recorder {
    int camera = 0;
    Store store = Store::kNone;
    uint32_t fromSecond = 0;
    std::unique_ptr<LocalStorageB2Cache> cache;
    size_t paced = 0;  // segments seen leave for the store
  };

  // A continuous recorder as a hub camera's: its cache cuts a segment a
  // minute; its uploader sends to the store the row names.
  std::unique_ptr<LocalStorageB2Cache> recorder(int camera, Store store) {
    LocalStorageB2Cache::Hooks h;
    h.nowMs = [this] { return now_; };
    h.recordsContinuously = [](int) { return true; };
    h.inSchedule = [](int) { return true; };
    h.connected = [] { return true; };
    h.isOwnCamera = [](int) { return false; };
    h.scaleBitrate = [](float) {};
    h.headerKey = [] { return kHeaderKey; };
    h.storagePlan = [](int) { return LocalStorageB2Cache::StoragePlan{24, "1d/"}; };
    auto cache = std::make_unique<LocalStorageB2Cache>(h, root_ + "/cloud/" + std::to_string(camera));
    CloudUploader::Hooks u;
    // The store stand-in checks the signature's time against its own clock.
    u.nowMs = [] { return static_cast<int64_t>(time(nullptr)) * 1000; };
    u.recordingType = [] { return 2; };
    u.s3Account = [] {
      return CloudUploader::S3Account{CloudStoreProcess::kKeyId, CloudStoreProcess::kSecret, kStoreUser,
                                      CloudStoreProcess::kBucket, CloudStoreProcess::kRegion};
    };
    u.requestB2 = [](int) { return 0; };
    u.requestS3 = [](int) {};
    u.sendReport = [](const std::string&) {};
    u.sendError = [](const std::string&) {};
    CloudUploader::Endpoints e;
    e.s3Host = [](const std::string&) { return std::string(CloudStoreProcess::kS3Endpoint); };
    if (store == Store::kAway) {
      // Every connection goes to a loopback port nobody listens on.
      e.http.connectTo = {"::127.0.0.1:1"};
    } else {
      e.http.caFile = store_.caFile();
      e.http.connectTo = store_.connectTo();
      // A held upload waits for the test, not for the transfer's patience.
      e.http.stallSeconds = kChildLimitMs / 1000;
    }
    cache->attachUploader(std::make_unique<CloudUploader>(camera, &cache->spool(), u, e));
    cache->init(camera);
    cache->clearCacheData(StreamHeader::cameraHeader(320, 240), "");
    return cache;
  }

  // One second of a camera: a key unit marked with its time, then two
  // more units.
  void second(Recorder& r, uint32_t t) {
    uint8_t motion = 0;
    std::string key(kSecondBytes - 10'000, 'K');
    const std::string mark = std::to_string(t);
    key.replace(0, mark.size(), mark);
    r.cache->addPacket(r.camera, true, t, key, &motion);
    for (int i = 0; i < 2; ++i) r.cache->addPacket(r.camera, false, 0, std::string(5'000, 'p'), &motion);
  }

  // The object names of a camera's segments handed to its spool, in order.
  std::vector<std::string> handedOff(int camera) {
    std::vector<std::string> names;
    for (const std::string& line : log_.matching({"Upload cameraId:" + std::to_string(camera) + " ", "strFileName:"})) {
      names.push_back(line.substr(line.find("strFileName:") + 12));
    }
    return names;
  }

  // The store's objects, by the name the recorder gave each, and their sizes.
  std::map<std::string, int64_t> stored() {
    std::map<std::string, int64_t> out;
    if (!storeUsed_) return out;
    const std::string folder = std::string("/") + kStoreUser + "/";
    for (const std::string& entry : store_.storedEntries()) {
      const Json::Value e = stringToJson(entry);
      std::string key = e["key"].asString();
      const size_t at = key.find(folder);
      if (at != std::string::npos) key.erase(at, folder.size() - 1);
      out[key] = e["size"].asInt64();
    }
    return out;
  }

  bool usesStore(Store s) { return s == Store::kWorking || s == Store::kHolding; }
  bool sendsNow(const Recorder& r) { return r.store == Store::kWorking || (r.store == Store::kHolding && released_); }

  // A recorder whose store takes every segment meets a new minute only
  // once the last has left, as it would a minute later.
  void paceUploads(Recorder& r) {
    const size_t handed = handedOff(r.camera).size();
    if (!sendsNow(r) || handed == r.paced) return;
    ASSERT_TRUE(testsupport::eventually([&] { return r.cache->spool().empty(); }))
        << "camera " << r.camera << "'s segments did not reach a working store";
    r.paced = handed;
  }

  void anotherProgramTakes(int64_t bytes) {
    ASSERT_EQ(testsupport::runCommand("head -c " + std::to_string(bytes) + " /dev/zero >> '" + root_ +
                                      "/another-program'"),
              0);
  }

  void recordPastTheDisk() {
    storeUsed_ = usesStore(row_.store) || usesStore(row_.second);
    if (storeUsed_) {
      const std::string storeRoot = root_ + ".store";
      ASSERT_TRUE(makeFolders(storeRoot));
      ASSERT_TRUE(store_.start(storeRoot));
      if (row_.store == Store::kHolding) store_.setFault("hold", 1);
    }
    if (row_.leaveFree > 0) anotherProgramTakes(diskOf(root_).free - row_.leaveFree);
    std::vector<Recorder> recorders(row_.second == Store::kNone ? 1 : 2);
    recorders[0].camera = kCamera;
    recorders[0].store = row_.store;
    if (recorders.size() > 1) {
      recorders[1].camera = kCamera + 1;
      recorders[1].store = row_.second;
      recorders[1].fromSecond = static_cast<uint32_t>(row_.secondFrom);
    }
    for (Recorder& r : recorders) r.cache = recorder(r.camera, r.store);
    const Disk start = diskOf(root_);
    // The spools keep nothing in the desktop's share; where another program
    // left less than that, only the segment passing through lies in it.
    const int64_t floor = row_.leaveFree > 0 ? start.free - kSegmentRoom : start.share;
    Disk lowest = start;
    bool filled = false;
    bool sawHold = false;
    std::set<std::string> takenBack;
    // One key frame past the first recorder's last minute closes it.
    const uint32_t last = static_cast<uint32_t>(row_.minutes * kGroupsPerMinute);
    for (uint32_t at = 0; at <= last; ++at) {
      for (Recorder& r : recorders) {
        if (at >= r.fromSecond) second(r, (at - r.fromSecond) * 1000);
      }
      now_ += 1000;
      const Disk d = diskOf(root_);
      if (d.free < lowest.free) lowest = d;
      ASSERT_GE(d.free, floor) << "the spools kept what the desktop's share holds, at second " << at;
      const int firstHanded = static_cast<int>(handedOff(kCamera).size());
      if (row_.fillAfter > 0 && !filled && firstHanded == row_.fillAfter) {
        filled = true;
        anotherProgramTakes(row_.fillBytes);
      }
      if (row_.storeBackAfter > 0 && takenBack.empty() && firstHanded == row_.storeBackAfter) {
        UploadSpool& spool = recorders[0].cache->spool();
        CloudSegment s;
        std::string key;
        while (spool.front(&s, &key)) {
          takenBack.insert(s.objectName);
          spool.remove(key);
        }
        ASSERT_FALSE(takenBack.empty());
      }
      if (row_.store == Store::kHolding && !sawHold && firstHanded == 1) {
        sawHold = true;
        ASSERT_TRUE(testsupport::eventually([&] { return store_.holding(); })) << "the first upload never came";
      }
      if (row_.store == Store::kHolding && !released_ && firstHanded == row_.releaseAfter) {
        released_ = true;
        store_.releaseHeld();
        const std::string held = handedOff(kCamera).front();
        ASSERT_TRUE(testsupport::eventually([&] { return stored().count(held) > 0; })) << "the held upload never ended";
      }
      for (Recorder& r : recorders) {
        paceUploads(r);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    // The uploads end here; the minutes are counted. (A stop would also
    // hand off the seconds after the last minute, which the segment
    // cache's own tests follow.)
    for (Recorder& r : recorders) {
      if (r.cache->uploader()) r.cache->uploader()->stop();
    }
    EXPECT_TRUE(log_.matching({"save fail"}).empty()) << "a segment the disk could hold was lost";
    const std::map<std::string, int64_t> inStore = stored();
    // What each recorder kept, what went to the store, and what was dropped.
    std::vector<std::string> dropped;
    std::vector<std::string> keptAfterTheFirst;
    size_t keptInAll = 0;
    for (Recorder& r : recorders) {
      SCOPED_TRACE("camera " + std::to_string(r.camera));
      const std::vector<std::string> handed = handedOff(r.camera);
      const int minutes = static_cast<int>((last - r.fromSecond) / kGroupsPerMinute);
      ASSERT_EQ(static_cast<int>(handed.size()), minutes) << "a segment was not handed to the spool";
      UploadSpool& spool = r.cache->spool();
      expectTotalsOfTheDisk(spool);
      std::set<std::string> kept;
      CloudSegment s;
      std::string key;
      while (spool.front(&s, &key)) {
        FmFileHeader::Parsed p;
        EXPECT_TRUE(
            FmFileHeader::parse(reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size(), kHeaderKey, &p))
            << s.objectName;
        EXPECT_EQ(s.bytes.size(), FmFileHeader::kSize + static_cast<size_t>(kMinuteBytes)) << s.objectName;
        // The first one kept may have stayed as it was being sent when its
        // turn to go came; every later one is newer than all that went.
        if (!kept.empty()) keptAfterTheFirst.push_back(s.objectName);
        kept.insert(s.objectName);
        spool.remove(key);
      }
      keptInAll += kept.size();
      size_t storedHere = 0;
      for (const std::string& name : handed) {
        const auto in = inStore.find(name);
        if (in != inStore.end()) {
          ++storedHere;
          EXPECT_EQ(in->second, static_cast<int64_t>(FmFileHeader::kSize + kMinuteBytes)) << name << " stored cut";
        } else if (!kept.count(name) && !takenBack.count(name)) {
          dropped.push_back(name);
        }
      }
      if (usesStore(r.store)) {
        EXPECT_TRUE(kept.empty());
      } else {
        EXPECT_EQ(storedHere, 0u);
      }
      if (r.store == Store::kWorking) {
        EXPECT_EQ(storedHere, handed.size()) << "a segment of a working store was lost";
      }
      if (r.store == Store::kHolding) {
        EXPECT_EQ(inStore.count(handed.front()), 1u) << "the segment being sent was dropped";
      }
      std::printf("spool row \"%s\", camera %d: %zu kept, %zu stored of %zu minutes\n", row_.name, r.camera,
                  kept.size(), storedHere, handed.size());
    }
    // Whatever went was older than whatever stays, of any camera.
    for (const std::string& name : dropped) {
      for (const std::string& staying : keptAfterTheFirst) {
        EXPECT_LT(createdOf(name), createdOf(staying)) << name << " went while the newer " << staying << " stayed";
      }
    }
    const bool storeAway = row_.store == Store::kAway;
    if (storeAway) {
      EXPECT_GE(keptInAll, 2u);
      ASSERT_FALSE(dropped.empty()) << "the disk held every minute: the row proves nothing";
    }
    if (row_.store == Store::kHolding) {
      ASSERT_FALSE(dropped.empty()) << "nothing went while the upload was held: the row proves nothing";
    }
    // Said once for each shortage, however many minutes it lasts, with its
    // figures; and when the disk had room again, with what went meanwhile.
    const std::vector<std::string> said = log_.matching({"upload spool:", "is short", "bytes free", "desktop keeps"});
    EXPECT_EQ(static_cast<int>(said.size()), row_.shortages);
    const std::vector<std::string> again =
        log_.matching({"upload spool:", "room on the disk again", "were dropped while it was short"});
    EXPECT_EQ(static_cast<int>(again.size()), row_.roomAgain);
    if (row_.roomAgain > 0 && row_.roomAgain == row_.shortages) {
      int droppedInAll = 0;
      for (const std::string& line : again) droppedInAll += droppedSaid(line);
      EXPECT_EQ(droppedInAll, static_cast<int>(dropped.size())) << "the log counts what did not go";
    }
    EXPECT_TRUE(log_.matching({"upload spool:", "dropping"}).empty()) << "dropped for its own limit on a small disk";
    // The disk was used, not given away: at its fullest what was left free
    // beside the desktop's share was less than a minute and the folder's
    // own blocks.
    EXPECT_LT(lowest.free - lowest.share, kSegmentRoom);
    std::printf("spool row \"%s\": %zu dropped, %" PRId64 " bytes free at the fullest, the desktop's share %" PRId64
                "\n",
                row_.name, dropped.size(), lowest.free, lowest.share);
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

  // What a store refused goes before what has not been tried, of any
  // camera on the disk: the second camera's waiting minutes are older than
  // the first one's set aside, and stay.
  void setAsideGoFirst() {
    UploadSpool first(root_ + "/cloud/" + std::to_string(kCamera));
    UploadSpool second(root_ + "/cloud/" + std::to_string(kCamera + 1));
    auto push = [](UploadSpool& spool, int camera, int minute) {
      CloudSegment s;
      s.cameraId = camera;
      s.objectName = std::to_string(camera) + "-" + std::to_string(minute) + ".fm";
      s.createdTime = kEpochMs + minute * 60'000;
      s.bytes = std::string(kMinuteBytes, static_cast<char>('a' + minute % 26));
      return spool.push(s);
    };
    ASSERT_TRUE(push(second, kCamera + 1, 0));
    ASSERT_TRUE(push(second, kCamera + 1, 1));
    for (int minute = 10; minute < 10 + row_.minutes; ++minute) ASSERT_TRUE(push(first, kCamera, minute));
    for (int i = 0; i < row_.setAside; ++i) {
      CloudSegment s;
      std::string key;
      ASSERT_TRUE(first.front(&s, &key, UploadSpool::Bytes::kLeave));
      first.setAside(key);
    }
    ASSERT_EQ(first.count(), row_.minutes - row_.setAside);
    expectTotalsOfTheDisk(first);
    anotherProgramTakes(diskOf(root_).free - row_.leaveFree);
    ASSERT_LT(diskOf(root_).free, diskOf(root_).share) << "the disk is not short: the row proves nothing";
    ASSERT_TRUE(push(second, kCamera + 1, 100));
    EXPECT_EQ(first.count(), row_.minutes - row_.setAside) << "a waiting minute went before one set aside";
    EXPECT_EQ(second.count(), 3) << "a waiting minute went before one set aside";
    EXPECT_EQ(first.asideBytes(), 0) << "what a store refused stayed on a short disk";
    EXPECT_TRUE(named(first.asideFolder(), ".fm").empty());
    expectTotalsOfTheDisk(first);
    expectTotalsOfTheDisk(second);
    EXPECT_EQ(log_.matching({"upload spool:", "is short", "those set aside first"}).size(), 1u);
  }

  const DiskRow& row_;
  const std::string root_;
  int64_t now_ = kEpochMs;
  bool storeUsed_ = false;
  bool released_ = false;
  CloudStoreProcess store_;
  testsupport::LogCapture log_;
};

TEST(SpoolDiskChild, RunsOneRow) {
  const char* which = getenv(kRowVar);
  if (!which) GTEST_SKIP() << "the child of SpoolDiskTest only";
  const size_t index = static_cast<size_t>(std::atoi(which));
  ASSERT_LT(index, std::size(kRows));
  SpoolDiskRun(kRows[index], getenv(kDirVar)).run();
}

TEST(SpoolDiskTest, RecordersKeepTheDesktopsShareAndLoseNothingThatPassesThrough) {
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
