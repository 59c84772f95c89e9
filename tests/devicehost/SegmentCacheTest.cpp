// The cloud segment cache: where segments and motion clips are cut, what
// their ".fm" index says, how the bitrate follows the uploads, and the
// on-disk spool that keeps handed-off segments until they are stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/FileAccess.h"
#include "core/media/FmFileHeader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "support/NoFreeDescriptors.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Segment n of camera 7: its bytes are size copies of the letter n places
// after first, so that each segment's bytes tell which it is.
CloudSegment cameraSevenSegment(int n, size_t size, char first) {
  CloudSegment s;
  s.cameraId = 7;
  s.objectName = "1d/7_" + std::to_string(n) + ".fm";
  s.createdTime = n;
  s.bytes = std::string(size, static_cast<char>(first + n));
  return s;
}

using testsupport::TempDir;

constexpr int64_t kEpochMs = 1'700'000'000'000;

struct CacheRig {
  TempDir dir;
  int64_t now = kEpochMs;
  bool continuous = true;
  bool inSchedule = true;
  std::vector<float> scales;
  std::unique_ptr<LocalStorageB2Cache> cache;
  uint8_t motion = 0;

  CacheRig() {
    LocalStorageB2Cache::Hooks h;
    h.nowMs = [this] { return now; };
    h.recordsContinuously = [this](int) { return continuous; };
    h.inSchedule = [this](int) { return inSchedule; };
    h.connected = [] { return true; };
    h.isOwnCamera = [](int id) { return id == kCamera; };
    h.scaleBitrate = [this](float f) { scales.push_back(f); };
    h.headerKey = [] { return kHeaderKey; };
    h.storagePlan = [](int) { return LocalStorageB2Cache::StoragePlan{720, "30d/"}; };
    cache = std::make_unique<LocalStorageB2Cache>(h, dir.file("spool"));
    cache->init(kCamera);
    t_VideoHeader header = StreamHeader::cameraHeader(320, 240);
    cache->clearCacheData(header, "");
  }

  // One group: its key unit (marked with its time) then `extra` continuation
  // units, arriving spread over the group's second of wall clock.
  std::string group(uint32_t t, size_t keySize, int extra, size_t unitSize) {
    const int64_t groupStart = now;
    std::string key(keySize, static_cast<char>('A' + (t / 1000) % 26));
    const std::string mark = std::to_string(t);
    key.replace(0, std::min(keySize, mark.size()), mark, 0, std::min(keySize, mark.size()));
    bool ok = cache->addPacket(kCamera, true, t, key, &motion);
    EXPECT_TRUE(ok) << "key at " << t;
    std::string all = key;
    for (int i = 0; i < extra; ++i) {
      now = groupStart + 1000 * (i + 1) / (extra + 1);
      std::string unit(unitSize, static_cast<char>('a' + i % 26));
      cache->addPacket(kCamera, false, 0, unit, &motion);
      all += unit;
    }
    now = groupStart + 1000;
    return all;
  }

  // Every spooled segment, oldest first (taken out of the spool).
  std::vector<CloudSegment> drain() {
    std::vector<CloudSegment> out;
    CloudSegment s;
    std::string key;
    while (cache->spool().front(&s, &key)) {
      out.push_back(s);
      cache->spool().remove(key);
    }
    return out;
  }
};

FmFileHeader::Parsed segmentHeaderOf(const CloudSegment& s) {
  FmFileHeader::Parsed p;
  EXPECT_TRUE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size(), kHeaderKey, &p));
  return p;
}

TEST(SegmentCache, ContinuousSegmentsCloseAtTheFirstKeyFrameDue) {
  struct Case {
    const char* name;
    uint32_t keyEveryMs;
    size_t unitSize;
    int keysBeforeHandOff;  // key frames in the first segment
  } cases[] = {
      // 60 keys at 1000..60000 ms; the key at 61000 ms is 60 s after the first.
      {"sixty seconds", 1000, 1000, 60},
      // 7 groups of 300,000 bytes pass 2 MiB; the 8th key frame hands off.
      {"two MiB", 1000, 100'000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheRig rig;
    std::vector<size_t> starts;
    size_t at = 0;
    for (int k = 0; k < c.keysBeforeHandOff; ++k) {
      starts.push_back(at);
      at += rig.group(1000 + k * c.keyEveryMs, c.unitSize, 2, c.unitSize).size();
    }
    EXPECT_TRUE(rig.cache->spool().empty());
    rig.group(1000 + c.keysBeforeHandOff * c.keyEveryMs, c.unitSize, 0, 0);
    std::vector<CloudSegment> segments = rig.drain();
    ASSERT_EQ(segments.size(), 1u);
    const CloudSegment& s = segments[0];
    EXPECT_EQ(s.bytes.size(), FmFileHeader::kSize + at);
    FmFileHeader::Parsed p = segmentHeaderOf(s);
    ASSERT_EQ(p.header.indexCount, c.keysBeforeHandOff - 1);
    for (int k = 0; k < c.keysBeforeHandOff; ++k) {
      EXPECT_EQ(p.header.indexOffsets[k], starts[k]) << k;
      EXPECT_EQ(p.header.indexSizes[k], c.unitSize) << k;
    }
    EXPECT_EQ(s.objectName, "30d/42_" + std::to_string(s.createdTime) + ".fm");
    EXPECT_EQ(s.endTime - s.startTime, c.keysBeforeHandOff * c.keyEveryMs);
    EXPECT_EQ(s.expiry, s.startTime + 720 * LocalStorageB2Cache::kHourMs);
  }
}

// Segments closed within one second (a camera filling 2 MiB that fast)
// still get names of their own: the store would keep only one of them.
TEST(SegmentCache, SegmentsClosedWithinOneSecondHaveTheirOwnNames) {
  CacheRig rig;
  for (int k = 0; k < 24; ++k) {
    rig.group(1000 + k * 1000, 100'000, 2, 100'000);
    rig.now = kEpochMs;  // the wall clock stands still
  }
  std::vector<CloudSegment> segments = rig.drain();
  ASSERT_EQ(segments.size(), 3u);
  std::set<std::string> names;
  for (const CloudSegment& s : segments) names.insert(s.objectName);
  EXPECT_EQ(names.size(), segments.size());
  EXPECT_LT(segments[0].createdTime, segments[1].createdTime);
}

TEST(SegmentCache, RefusesKeyFramesTheIndexCannotTake) {
  CacheRig rig;
  rig.group(5000, 100, 1, 50);
  rig.group(6000, 100, 1, 50);
  uint8_t m = 0;
  // Older than the segment's first key frame, and a second one in second 1.
  EXPECT_FALSE(rig.cache->addPacket(kCamera, true, 4999, std::string(100, 'x'), &m));
  EXPECT_FALSE(rig.cache->addPacket(kCamera, true, 6500, std::string(100, 'x'), &m));
  // What follows a refused key frame belongs to it: dropped with it, the
  // group before it ends where it did.
  rig.cache->addPacket(kCamera, false, 0, std::string(50, 'y'), &m);
  EXPECT_EQ(rig.cache->fill(), 300u);
  rig.group(7000, 100, 1, 50);
  EXPECT_EQ(rig.cache->segmentHeader().indexOffsets[2], 300u);
  EXPECT_EQ(rig.cache->fill(), 450u);
  // Second 0 keeps the segment's first key frame: a reader starts at the
  // segment's first byte. A second one within it goes with its group.
  CacheRig zero;
  zero.group(5000, 100, 1, 50);
  EXPECT_FALSE(zero.cache->addPacket(kCamera, true, 5400, std::string(100, 'z'), &m));
  zero.cache->addPacket(kCamera, false, 0, std::string(50, 'y'), &m);
  zero.group(6000, 100, 1, 50);
  EXPECT_EQ(zero.cache->segmentHeader().indexOffsets[0], 0u);
  EXPECT_EQ(zero.cache->segmentHeader().indexSizes[0], 100u);
  EXPECT_EQ(zero.cache->segmentHeader().indexOffsets[1], 150u);
  EXPECT_EQ(zero.cache->fill(), 300u);
}

// A session ends (its camera went quiet, the recorder or the program
// stops, or a new session begins without the old one's end being told):
// what the cache collected since its last hand-off goes to the spool as a
// segment of its own, from its first key frame to the last unit that
// came. A short rest says nothing of the uploads' pace: the bitrate stays.
TEST(SegmentCache, TheRestOfASessionIsASegmentOfItsOwn) {
  struct Row {
    const char* name;
    int groups;  // one a second, from stream time 1000 ms
    std::function<void(CacheRig&)> end;
    int restGroups;  // in the rest segment; 0: none
  } rows[] = {
      {"the camera frozen 30 s into a minute", 90, [](CacheRig& r) { r.cache->handOffRest(); }, 30},
      {"the recorder stopped 5 s after a full minute", 65, [](CacheRig& r) { r.cache->stop(); }, 5},
      {"stopped twice", 65,
       [](CacheRig& r) {
         r.cache->stop();
         r.cache->stop();
       },
       5},
      {"a new session begins", 65,
       [](CacheRig& r) { r.cache->clearCacheData(StreamHeader::cameraHeader(640, 480), ""); }, 5},
      {"the recorder stopped as the minute was handed off", 61, [](CacheRig& r) { r.cache->stop(); }, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CacheRig rig;
    std::string rest;
    std::vector<size_t> starts;
    for (int k = 0; k < r.groups; ++k) {
      const std::string g = rig.group(1000 + 1000 * k, 200, 4, 50);
      if (k < 60) continue;
      starts.push_back(rest.size());
      rest += g;
    }
    r.end(rig);
    std::vector<CloudSegment> segments = rig.drain();
    ASSERT_EQ(segments.size(), 2u);
    const CloudSegment& s = segments[1];
    // As read back: the 320x240 stream's header, an entry a second from
    // the segment's first byte, and every unit after the minute.
    FmFileHeader::Parsed p = segmentHeaderOf(s);
    EXPECT_EQ(p.header.width, 320);
    ASSERT_EQ(p.header.indexCount, r.restGroups - 1);
    for (int k = 0; k < r.restGroups; ++k) EXPECT_EQ(p.header.indexOffsets[k], starts[k]) << k;
    EXPECT_EQ(s.bytes.substr(FmFileHeader::kSize), rest);
    // From its first key frame's arrival to its last unit's, 800 ms into
    // the last group's second.
    EXPECT_EQ(s.startTime, kEpochMs + 60'000);
    EXPECT_EQ(s.endTime - s.startTime, (r.restGroups - 1) * 1000 + 800);
    EXPECT_EQ(s.expiry, s.startTime + 720 * LocalStorageB2Cache::kHourMs);
    EXPECT_NE(s.objectName, segments[0].objectName);
    // The minute found the spool empty, the rest found it waiting.
    EXPECT_EQ(rig.cache->bitrateRatio(), 100);
    EXPECT_TRUE(rig.scales.empty());
  }
}

// A frozen RTSP camera: the media library hands out the picture its parser
// held only when its socket time-out (5 s) ends the wait, and the session
// ends at the silence limit (10 s after the last media). The picture is
// kept, but the rest ends where the camera's media did, as the recorder
// says: not 5 s later, nor at the session's end.
TEST(SegmentCache, TheRestEndsWithTheCamerasLastMediaNotWithAPictureHandedOutLate) {
  struct Row {
    const char* name;
    int64_t quietMs;   // what the recorder says at the end; 0: nothing
    int64_t endAfter;  // the rest's end after its start
  } rows[] = {
      {"the recorder knows the last media", 10'000, 29'800},
      {"it does not: the last unit's arrival", 0, 34'800},
      {"media after the last unit: the last unit's arrival", 1, 34'800},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CacheRig rig;
    std::string rest;
    for (int k = 0; k < 90; ++k) {
      const std::string g = rig.group(1000 + 1000 * k, 200, 4, 50);
      if (k >= 60) rest += g;
    }
    // The last group's last unit came 800 ms into its second.
    rig.now += 4800;
    const std::string held(60, 'h');
    rig.cache->addPacket(kCamera, false, 0, held, &rig.motion);
    rest += held;
    rig.now += 5000;
    rig.cache->handOffRest(r.quietMs);
    std::vector<CloudSegment> segments = rig.drain();
    ASSERT_EQ(segments.size(), 2u);
    const CloudSegment& s = segments[1];
    EXPECT_EQ(s.bytes.substr(FmFileHeader::kSize), rest);
    EXPECT_EQ(s.startTime, kEpochMs + 60'000);
    EXPECT_EQ(s.endTime - s.startTime, r.endAfter);
  }
}

// Nothing is handed off that could not be read or was not asked for.
TEST(SegmentCache, TheRestOfASessionWithoutAKeyFrameOrOutsideTheScheduleIsNoSegment) {
  struct Row {
    const char* name;
    std::function<void(CacheRig&)> session;
  } rows[] = {
      {"no key frame yet",
       [](CacheRig& r) {
         for (int i = 0; i < 20; ++i) r.cache->addPacket(kCamera, false, 0, std::string(50, 'x'), &r.motion);
       }},
      {"no unit at all", [](CacheRig&) {}},
      {"outside the schedule",
       [](CacheRig& r) {
         r.inSchedule = false;
         for (int k = 0; k < 10; ++k) r.group(1000 + 1000 * k, 100, 2, 50);
       }},
      {"motion clips, no motion",
       [](CacheRig& r) {
         r.continuous = false;
         for (int k = 0; k < 8; ++k) r.group(1000 + 1000 * k, 100, 2, 50);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CacheRig rig;
    r.session(rig);
    rig.cache->stop();
    EXPECT_TRUE(rig.cache->spool().empty());
  }
}

// The same for motion clips: the clip under way ends with the session, and
// a motion that came before five groups were kept makes a clip of what
// there is before it.
TEST(SegmentCache, AMotionClipEndsWithItsSession) {
  {
    SCOPED_TRACE("the clip after the pre-motion clip");
    CacheRig rig;
    rig.continuous = false;
    for (int k = 0; k < 6; ++k) rig.group(1000 + 1000 * k, 200, 3, 40);
    rig.motion = 1;
    rig.group(7000, 200, 3, 40);  // the pre-motion clip
    ASSERT_EQ(rig.drain().size(), 1u);
    std::string clip = rig.group(8000, 200, 3, 40);
    for (uint32_t t = 9000; t <= 12000; t += 1000) clip += rig.group(t, 200, 3, 40);
    rig.cache->stop();
    std::vector<CloudSegment> clips = rig.drain();
    ASSERT_EQ(clips.size(), 1u);
    // The key frame that cut the pre-motion clip opens this one.
    FmFileHeader::Parsed p = segmentHeaderOf(clips[0]);
    EXPECT_EQ(p.header.indexCount, 5);
    EXPECT_EQ(clips[0].bytes.substr(FmFileHeader::kSize + p.header.indexOffsets[1]), clip);
    EXPECT_EQ(clips[0].startTime, kEpochMs + 6000);
    EXPECT_EQ(clips[0].eventTime, clips[0].startTime);
    EXPECT_EQ(clips[0].endTime, kEpochMs + 11'750);
  }
  {
    SCOPED_TRACE("motion before five groups");
    CacheRig rig;
    rig.continuous = false;
    rig.motion = 1;
    std::string clip;
    for (int k = 0; k < 3; ++k) clip += rig.group(1000 + 1000 * k, 200, 3, 40);
    rig.cache->stop();
    std::vector<CloudSegment> clips = rig.drain();
    ASSERT_EQ(clips.size(), 1u);
    FmFileHeader::Parsed p = segmentHeaderOf(clips[0]);
    EXPECT_EQ(p.header.indexCount, 2);
    EXPECT_EQ(clips[0].bytes.substr(FmFileHeader::kSize), clip);
    EXPECT_EQ(clips[0].startTime, kEpochMs);
    EXPECT_EQ(clips[0].eventTime, kEpochMs);
    EXPECT_EQ(clips[0].endTime, kEpochMs + 2750);
  }
}

// A rest the disk does not take leaves nothing behind: no file of it, in
// the spool or beside it.
TEST(SegmentCache, ARestTheSpoolCannotWriteLeavesNothing) {
  CacheRig rig;
  for (int k = 0; k < 5; ++k) rig.group(1000 + 1000 * k, 200, 2, 50);
  const std::string folder = rig.dir.file("spool");
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(testsupport::writeFile(folder, "not a folder"));
  testsupport::LogCapture log;
  rig.cache->stop();
  EXPECT_EQ(log.matching({"error 3927:save fail"}).size(), 1u);
  EXPECT_EQ(readLocalFile(folder), "not a folder");
  std::vector<std::string> names;
  for (const FolderEntry& e : scanFolder(rig.dir.path(), 0, true).entries) names.push_back(e.fileName);
  EXPECT_EQ(names, std::vector<std::string>{"spool"});
}

TEST(SegmentCache, MotionClipHoldsTheFiveGroupsBeforeTheMotion) {
  CacheRig rig;
  rig.continuous = false;
  std::vector<std::string> groups;
  for (int k = 0; k < 6; ++k) groups.push_back(rig.group(1000 + 1000 * k, 200, 3, 40));
  EXPECT_EQ(rig.cache->historySize(), 5u);
  rig.motion = 1;
  // The motion arrives with the next group: it flushes the history plus the
  // group it ends, the last five before the motion key frame.
  rig.group(7000, 200, 0, 0);
  std::vector<CloudSegment> clips = rig.drain();
  ASSERT_EQ(clips.size(), 1u);
  std::string expected;
  FmFileHeader::Parsed p = segmentHeaderOf(clips[0]);
  ASSERT_EQ(p.header.indexCount, 4);
  for (int k = 1; k < 6; ++k) {
    EXPECT_EQ(p.header.indexOffsets[k - 1], expected.size()) << k;
    EXPECT_EQ(p.header.indexSizes[k - 1], 200u) << k;
    expected += groups[k];
  }
  EXPECT_EQ(clips[0].bytes.substr(FmFileHeader::kSize), expected);
  EXPECT_EQ(rig.cache->motionStatus(), 2);
  EXPECT_EQ(clips[0].eventTime, kEpochMs + 6000);
}

TEST(SegmentCache, MotionWaitsForFiveGroupsThenClipsTheNextSixteenSeconds) {
  CacheRig rig;
  rig.continuous = false;
  rig.motion = 1;
  // The sixth key frame puts the fifth group into the history.
  for (int k = 0; k < 6; ++k) rig.group(1000 + 1000 * k, 100, 1, 10);
  EXPECT_TRUE(rig.cache->spool().empty());
  rig.group(7000, 100, 1, 10);  // pre-motion clip
  ASSERT_EQ(rig.drain().size(), 1u);
  // The clip after it: from 7000 up to the key frame 16 s later.
  for (uint32_t t = 8000; t < 23000; t += 1000) rig.group(t, 100, 1, 10);
  EXPECT_TRUE(rig.cache->spool().empty());
  rig.group(23000, 100, 1, 10);
  std::vector<CloudSegment> clips = rig.drain();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(segmentHeaderOf(clips[0]).header.indexCount, 15);
  EXPECT_EQ(rig.cache->motionStatus(), 3);
  EXPECT_EQ(rig.motion, 1);
  rig.group(24000, 100, 0, 0);
  EXPECT_EQ(rig.motion, 0);
  EXPECT_EQ(rig.cache->motionStatus(), 0);
}

TEST(SegmentCache, HistoryAndPendingGroupStayWithinTheSegmentBuffer) {
  CacheRig rig;
  rig.continuous = false;
  // Groups of about 1 MiB: five of them cannot share one segment.
  for (int k = 0; k < 6; ++k) rig.group(1000 + 1000 * k, 1000, 10, 100'000);
  // A pending group that keeps growing is held at the segment size.
  for (int i = 0; i < 40; ++i) rig.cache->addPacket(kCamera, false, 0, std::string(100'000, 'p'), &rig.motion);
  rig.motion = 1;
  rig.group(7000, 1000, 0, 0);
  std::vector<CloudSegment> clips = rig.drain();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_LE(clips[0].bytes.size(), FmFileHeader::kSize + LocalStorageB2Cache::kSegmentBytes);
  // The newest groups are the ones kept.
  FmFileHeader::Parsed p = segmentHeaderOf(clips[0]);
  EXPECT_EQ(clips[0].bytes.substr(FmFileHeader::kSize + p.header.indexOffsets[p.header.indexCount], 4), "6000");
}

TEST(SegmentCache, BitrateFollowsWhetherUploadsKeepUp) {
  CacheRig rig;
  uint32_t t = 1000;
  // One segment per call; `drained`: the uploader emptied the spool before.
  auto segment = [&](bool drained) {
    if (drained) rig.drain();
    for (int k = 0; k < 61; ++k, t += 1000) rig.group(t, 10, 0, 0);
  };
  segment(true);  // first segment opens; nothing handed off yet
  segment(true);  // handed off, the spool was empty
  EXPECT_EQ(rig.cache->bitrateRatio(), 100);
  segment(false);  // the previous one is still waiting
  EXPECT_EQ(rig.cache->bitrateRatio(), 90);
  ASSERT_FALSE(rig.scales.empty());
  EXPECT_FLOAT_EQ(rig.scales.back(), 0.9f);
  segment(true);  // only clears the miss
  for (int i = 0; i < 5; ++i) segment(true);
  EXPECT_EQ(rig.cache->bitrateRatio(), 90);
  segment(true);  // the sixth success in a row
  EXPECT_EQ(rig.cache->bitrateRatio(), 95);
  EXPECT_FLOAT_EQ(rig.scales.back(), 0.95f);
  for (int i = 0; i < 12; ++i) segment(false);
  EXPECT_EQ(rig.cache->bitrateRatio(), LocalStorageB2Cache::kRatioFloor);
  rig.cache->resetBitrateRatio();
  EXPECT_EQ(rig.cache->bitrateRatio(), 100);
}

TEST(SegmentCache, OutsideTheScheduleNothingIsKept) {
  CacheRig rig;
  rig.inSchedule = false;
  for (uint32_t t = 1000; t <= 62000; t += 1000) rig.group(t, 10, 0, 0);
  EXPECT_TRUE(rig.cache->spool().empty());
  EXPECT_FALSE(rig.cache->isScheduled());
}

// The "Rec" mark: footage is being written while the stream's units arrive
// in the schedule, not merely while a recorder runs.
TEST(SegmentCache, WritingWhileUnitsArriveInTheSchedule) {
  CacheRig rig;
  EXPECT_FALSE(rig.cache->isWriting());  // no picture yet
  rig.group(1000, 10, 2, 10);
  EXPECT_TRUE(rig.cache->isWriting());
  rig.now += LocalStorageB2Cache::kWritingWindowMs;  // the picture stopped
  EXPECT_FALSE(rig.cache->isWriting());
  rig.group(2000, 10, 0, 0);
  EXPECT_TRUE(rig.cache->isWriting());

  CacheRig outside;
  outside.inSchedule = false;
  outside.cache->init(kCamera);
  outside.group(1000, 10, 2, 10);
  EXPECT_FALSE(outside.cache->isWriting());
}

TEST(SegmentCache, PlansFollowTheCameraParameters) {
  struct Case {
    const char* parameters;
    int hours;
    const char* prefix;
  } cases[] = {
      {"{}", 24, "1d/"},
      {"{\"save_time\":4}", 4, "4h/"},
      {"{\"save_time\":720}", 720, "30d/"},
      {"{\"save_time\":\"720\"}", 24, "1d/"},
      {"not json", 24, "1d/"},
  };
  for (const Case& c : cases) {
    LocalStorageB2Cache::StoragePlan p = LocalStorageB2Cache::planFromParameters(c.parameters);
    EXPECT_EQ(p.retentionHours, c.hours) << c.parameters;
    EXPECT_EQ(p.prefix, c.prefix) << c.parameters;
  }
}

TEST(UploadSpoolTest, KeepsSegmentsAcrossRestartsOldestFirstWithinItsLimit) {
  TempDir dir;
  const std::string folder = dir.file("spool");
  {
    UploadSpool spool(folder, 250);
    for (int i = 0; i < 3; ++i) {
      CloudSegment s;
      s.cameraId = 7;
      s.objectName = "1d/7_" + std::to_string(1000 + i) + ".fm";
      s.createdTime = 1000 + i;
      s.startTime = 10 + i;
      s.endTime = 70 + i;
      s.eventTime = i;
      s.expiry = 99;
      s.bytes = std::string(100, static_cast<char>('0' + i));
      ASSERT_TRUE(spool.push(s));
    }
    // 300 bytes over a 250-byte limit: the oldest went.
    EXPECT_EQ(spool.count(), 2);
  }
  // A write cut short by a killed process leaves data without facts.
  ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000001_000009.fm", "cut"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/x.fm.part", "cut"));
  // And a set-aside segment's retry schedule half rewritten.
  ASSERT_TRUE(makeFolders(folder + "/aside"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/aside/0000000000000002_000009.json.part", "{\"cut"));
  UploadSpool again(folder, 250);
  EXPECT_FALSE(pathExists(folder + "/0000000000000001_000009.fm"));
  EXPECT_FALSE(pathExists(folder + "/x.fm.part"));
  EXPECT_FALSE(pathExists(folder + "/aside/0000000000000002_000009.json.part"));
  EXPECT_EQ(again.asideBytes(), 0);
  CloudSegment s;
  std::string key;
  ASSERT_TRUE(again.front(&s, &key));
  EXPECT_EQ(s.objectName, "1d/7_1001.fm");
  EXPECT_EQ(s.cameraId, 7);
  EXPECT_EQ(s.startTime, 11);
  EXPECT_EQ(s.endTime, 71);
  EXPECT_EQ(s.eventTime, 1);
  EXPECT_EQ(s.expiry, 99);
  EXPECT_EQ(s.bytes, std::string(100, '1'));
  again.remove(key);
  ASSERT_TRUE(again.front(&s, &key));
  EXPECT_EQ(s.objectName, "1d/7_1002.fm");
}

// A recording handed over as a file is moved into the spool, not copied:
// its bytes and facts come back out and nothing stays where it was. One the
// spool cannot take (its folder gone, a file in its place) stays where it
// was, whole, for its owner to try again.
TEST(UploadSpoolTest, AFileHandedOverIsMovedInOrStaysWhereItWas) {
  TempDir dir;
  const std::string file = dir.file("whole-42-7-100-clip.mp41");
  CloudSegment s;
  s.cameraId = 7;
  s.objectName = "whole-42-7-100-clip.mp41";
  s.startTime = 40;
  s.endTime = 100;
  s.createdTime = 100000;
  {
    UploadSpool spool(dir.file("spool"));
    ASSERT_TRUE(testsupport::writeFile(file, "recorded bytes"));
    ASSERT_TRUE(spool.pushFile(s, file));
    EXPECT_FALSE(pathExists(file));
    EXPECT_EQ(spool.count(), 1);
  }
  UploadSpool again(dir.file("spool"));
  CloudSegment out;
  std::string key;
  ASSERT_TRUE(again.front(&out, &key));
  EXPECT_EQ(out.bytes, "recorded bytes");
  EXPECT_EQ(out.objectName, s.objectName);
  EXPECT_EQ(out.cameraId, 7);
  EXPECT_EQ(out.startTime, 40);
  EXPECT_EQ(out.endTime, 100);

  UploadSpool gone(dir.file("gone"));
  ASSERT_EQ(rmdir(dir.file("gone").c_str()), 0);
  ASSERT_TRUE(testsupport::writeFile(dir.file("gone"), "not a folder"));
  ASSERT_TRUE(testsupport::writeFile(file, "recorded again"));
  EXPECT_FALSE(gone.pushFile(s, file));
  EXPECT_EQ(readLocalFile(file), "recorded again");
}

// Facts a damaged disk or an older program left behind neither end the
// program nor vanish: the segment is set aside and the queue goes on.
TEST(UploadSpoolTest, FactsThatCannotBeReadAreSetAside) {
  struct Row {
    const char* name;
    std::string facts;
  } rows[] = {
      {"time beyond 64 bits", R"({"objectName":"1d/7_1.fm","startTime":14272791604041138688})"},
      {"negative beyond 64 bits", R"({"objectName":"1d/7_1.fm","endTime":-92233720368547758080})"},
      {"name of the wrong type", R"({"objectName":7,"startTime":1})"},
      {"not JSON", "\x01\x02{"},
      {"empty", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const std::string folder = dir.file("spool");
    ASSERT_TRUE(makeFolders(folder));
    ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000001_000000.fm", "damaged"));
    ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000001_000000.json", r.facts));
    UploadSpool spool(folder);
    CloudSegment good;
    good.objectName = "1d/7_2.fm";
    good.createdTime = 2;
    good.bytes = "good";
    ASSERT_TRUE(spool.push(good));
    CloudSegment s;
    std::string key;
    ASSERT_TRUE(spool.front(&s, &key));
    EXPECT_EQ(s.objectName, "1d/7_2.fm");
    EXPECT_EQ(spool.count(), 1);
    EXPECT_EQ(readLocalFile(spool.asideFolder() + "0000000000000001_000000.fm"), "damaged");
    EXPECT_EQ(readLocalFile(spool.asideFolder() + "0000000000000001_000000.json"), r.facts);
  }
}

// What the spool holds is counted where it changes, not listed: after every
// kind of change, and after a restart over what a previous run left, the
// figures are what lies on the disk.
TEST(UploadSpoolTest, RunningTotalsMatchTheDiskAfterEveryChange) {
  TempDir dir;
  const std::string folder = dir.file("spool");
  // Three segments of 60 bytes fit; a fourth is over the limit, and so is
  // a third set aside beside facts.
  constexpr int64_t kLimit = 200;
  auto segment = [](int n) { return cameraSevenSegment(n, 60, 'a'); };
  {
    UploadSpool earlier(folder, kLimit);
    ASSERT_TRUE(earlier.push(segment(1)));
    ASSERT_TRUE(earlier.push(segment(2)));
  }
  // Facts an older program damaged (the oldest), a write a killed run cut
  // short, data whose facts never came, and a file that is no segment.
  ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000000_000000.fm", std::string(60, 'd')));
  ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000000_000000.json", "not json"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000003_000000.fm.part", "cut"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/0000000000000004_000000.fm", "no facts"));
  ASSERT_TRUE(testsupport::writeFile(folder + "/notes.txt", "a person's notes"));

  std::unique_ptr<UploadSpool> spool;
  auto takeFront = [&](const char* expected, const std::function<void(const std::string&)>& then) {
    CloudSegment s;
    std::string key;
    ASSERT_TRUE(spool->front(&s, &key));
    EXPECT_EQ(s.objectName, expected);
    then(key);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    int count;  // segments waiting after it
  } steps[] = {
      {"a previous run's spool, swept", [&] { spool = std::make_unique<UploadSpool>(folder, kLimit); }, 3},
      {"front sets aside what cannot be read; the send of the one it gives fails",
       [&] { takeFront("1d/7_1.fm", [&](const std::string& key) { spool->release(key); }); }, 2},
      {"push", [&] { ASSERT_TRUE(spool->push(segment(5))); }, 3},
      {"pushFile past the limit drops the oldest",
       [&] {
         ASSERT_TRUE(testsupport::writeFile(dir.file("recorded"), std::string(60, 'r')));
         ASSERT_TRUE(spool->pushFile(segment(6), dir.file("recorded")));
       },
       3},
      {"setAside, past the limit and kept all the same",
       [&] { takeFront("1d/7_2.fm", [&](const std::string& key) { spool->setAside(key); }); }, 2},
      {"remove", [&] { takeFront("1d/7_5.fm", [&](const std::string& key) { spool->remove(key); }); }, 1},
      {"restart", [&] { spool = std::make_unique<UploadSpool>(folder, kLimit); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ASSERT_TRUE(spool);
    const UploadSpool::Totals t = spool->totals();
    size_t facts = 0;
    for (const FolderEntry& e : scanFolder(folder, 0, true).entries) facts += e.fileName.find(".json") != std::string::npos;
    EXPECT_EQ(t.count, step.count);
    EXPECT_EQ(static_cast<size_t>(t.count), facts);
    EXPECT_EQ(t.waiting, scanFolder(folder, 0, true).totalSize);
    EXPECT_EQ(t.aside, scanFolder(spool->asideFolder(), 0, true).totalSize);
    EXPECT_EQ(spool->bytes(), t.waiting + t.aside);
  }
  // Nothing set aside went for the limit: the damaged oldest and the one
  // set aside last are both kept; the file that is no segment was left
  // alone.
  EXPECT_GT(scanFolder(spool->asideFolder(), 0, true).totalSize, kLimit);
  EXPECT_EQ(readLocalFile(spool->asideFolder() + "0000000000000000_000000.fm"), std::string(60, 'd'));
  EXPECT_EQ(readLocalFile(spool->asideFolder() + "0000000000000002_000001.fm"), segment(2).bytes);
  EXPECT_TRUE(pathExists(folder + "/notes.txt"));
}

// The segment an uploader is sending stays until its send is over, whatever
// the limit asks: it may be stored a moment later, and would then be stored
// and counted as dropped both. Once its send failed it is the oldest like
// any other, and goes first.
TEST(UploadSpoolTest, TheSegmentBeingSentStaysWhileTheLimitDropsTheOldest) {
  struct Row {
    const char* name;
    std::function<void(UploadSpool&, const std::string& key)> sendEnds;  // before the third segment comes
    std::vector<std::string> kept;
  } rows[] = {
      {"still being sent", [](UploadSpool&, const std::string&) {}, {"1d/7_1.fm", "1d/7_3.fm"}},
      {"its send failed", [](UploadSpool& spool, const std::string& key) { spool.release(key); },
       {"1d/7_2.fm", "1d/7_3.fm"}},
      {"another segment's send ended", [](UploadSpool& spool, const std::string&) { spool.release("no such key"); },
       {"1d/7_1.fm", "1d/7_3.fm"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Two segments of 100 bytes fit, the third is over the limit.
    UploadSpool spool(dir.file("spool"), 250);
    auto segment = [](int n) { return cameraSevenSegment(n, 100, '0'); };
    ASSERT_TRUE(spool.push(segment(1)));
    ASSERT_TRUE(spool.push(segment(2)));
    CloudSegment sent;
    std::string sentKey;
    ASSERT_TRUE(spool.front(&sent, &sentKey));
    ASSERT_EQ(sent.objectName, "1d/7_1.fm");
    row.sendEnds(spool, sentKey);
    ASSERT_TRUE(spool.push(segment(3)));
    std::vector<std::string> kept;
    CloudSegment s;
    std::string key;
    while (spool.front(&s, &key)) {
      kept.push_back(s.objectName);
      spool.remove(key);
    }
    EXPECT_EQ(kept, row.kept);
  }
}

// A hub that meets many cameras at once may have no descriptor left for a
// moment: the oldest segment cannot be opened then, yet it is sound. It
// waits for the next try, rather than being set aside and never sent.
TEST(UploadSpoolTest, ASegmentThatCannotBeOpenedForWantOfDescriptorsWaits) {
  TempDir dir;
  UploadSpool spool(dir.file("spool"));
  CloudSegment s;
  s.cameraId = 7;
  s.objectName = "1d/7_1.fm";
  s.createdTime = 1;
  s.bytes = "sound bytes";
  ASSERT_TRUE(spool.push(s));
  CloudSegment out;
  std::string key;
  {
    testsupport::NoFreeDescriptors none;
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(spool.front(&out, &key));
  }
  EXPECT_EQ(spool.asideBytes(), 0);
  ASSERT_TRUE(spool.front(&out, &key));
  EXPECT_EQ(out.objectName, "1d/7_1.fm");
  EXPECT_EQ(out.bytes, "sound bytes");
}

// The figures are read from other threads at every step of their own work
// (the hub's uploads ask at each one): each reading is one state of the
// spool, never a segment counted in one figure and not yet in the other.
TEST(UploadSpoolTest, TotalsReadFromOtherThreadsAreOneStateEach) {
  TempDir dir;
  UploadSpool spool(dir.file("spool"));
  CloudSegment s;
  s.cameraId = 7;
  s.objectName = "1d/7_1.fm";
  s.createdTime = 1;
  s.bytes = std::string(1000, 'x');
  ASSERT_TRUE(spool.push(s));
  // Every segment is the same, so each one's two files take the same bytes
  // waiting or aside.
  const int64_t each = spool.waitingBytes();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> readings{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        const UploadSpool::Totals t = spool.totals();
        if (t.waiting != t.count * each || t.aside % each != 0) ++torn;
        ++readings;
      }
    });
  }
  for (int round = 0; round < 40; ++round) {
    EXPECT_TRUE(spool.push(s));
    EXPECT_TRUE(spool.push(s));
    CloudSegment out;
    std::string key;
    ASSERT_TRUE(spool.front(&out, &key));
    spool.setAside(key);
    ASSERT_TRUE(spool.front(&out, &key));
    spool.remove(key);
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0) << "of " << readings.load() << " readings";
  EXPECT_EQ(spool.count(), 1);
  EXPECT_EQ(spool.asideBytes(), 40 * each);
}

// What its store refused is kept whatever the aside folder holds (four
// times the spool's limit here), offered again once nothing waits, then,
// refused again, after pauses of its camera's doubling from a minute up to
// an hour, on the same schedule after a restart, while another camera's
// are due all along; and given up, said with its figures, only once
// refused over three days and its camera's tries refused at least
// kGiveUpTries times since: whichever comes last. One set aside because it
// cannot be read is kept and never offered.
TEST(UploadSpoolTest, SetAsideIsKeptOfferedAgainAndGivenUpOnlyAfterDaysOfRefusals) {
  constexpr int64_t kMinute = 60 * 1000;
  constexpr int64_t kHour = 60 * kMinute;
  constexpr int64_t kDay = 24 * kHour;
  constexpr int64_t kStart = 1'700'000'000'000;
  struct Case {
    const char* name;
    int64_t lateBy;  // each refusal comes this long after the try was due
    int givenUpAt;   // the refusal that gives it up
  } cases[] = {
      // 7 tries in the first hour, then one an hour: three days in.
      {"tried when due", 0, 79},
      // Three days pass at the fourth refusal; the count comes last: the
      // one that set it aside, then kGiveUpTries tries of its camera.
      {"a PC switched on once a day", kDay, 1 + SpoolAside::kGiveUpTries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir.file("spool");
    auto spool = std::make_unique<UploadSpool>(folder, 2500, UploadSpool::Overflow::kKeepAll);
    // The one refused again and again is camera 7's, alone; the others
    // are camera 8's.
    for (int n = 1; n <= 10; ++n) {
      CloudSegment s;
      s.cameraId = n == 2 ? 7 : 8;
      s.objectName = "1d/" + std::to_string(s.cameraId) + "_" + std::to_string(n) + ".fm";
      s.createdTime = n;
      s.bytes = std::string(1000, static_cast<char>('a' + n));
      ASSERT_TRUE(spool->push(s));
    }
    // The oldest cannot be read: kept, never offered. The others refused.
    const std::string unreadable = "0000000000000001_000000";
    ASSERT_TRUE(testsupport::writeFile(folder + "/" + unreadable + ".json", "not json"));
    testsupport::LogCapture log;
    CloudSegment out;
    std::string key;
    for (int n = 2; n <= 10; ++n) {
      ASSERT_TRUE(spool->front(&out, &key));
      spool->setAside(key, kStart);
    }
    EXPECT_GE(spool->asideBytes(), 4 * 2500);
    EXPECT_TRUE(log.matching({"deleted"}).empty());
    // What a pass offers at that time: each once.
    const auto dueAt = [&](int64_t at) {
      std::vector<std::string> keys;
      SpoolAside::Passed passed;
      for (CloudSegment o; spool->frontAside(at, &o, &key, UploadSpool::Bytes::kLeave, passed);) {
        keys.push_back(key);
        passed.insert(key);
      }
      return keys;
    };
    // Each refused one is due once the waiting ones are sent.
    const std::vector<std::string> due = dueAt(kStart);
    ASSERT_EQ(due.size(), 9u);
    EXPECT_EQ(std::count(due.begin(), due.end(), unreadable), 0);
    const std::string tried = due.front();
    ASSERT_TRUE(spool->frontAside(kStart, &out, &key));
    ASSERT_EQ(key, tried);
    EXPECT_EQ(out.bytes, std::string(1000, 'c'));
    // Refused again and again: each next try is due after its pause.
    std::vector<int64_t> pauses;
    int64_t now = kStart;
    int refusals = 1;
    int givenUpAt = 0;
    while (givenUpAt == 0 && refusals < 200) {
      now += c.lateBy;
      if (spool->refusedAgain(tried, now) == UploadSpool::Retry::kGivenUp) {
        givenUpAt = refusals + 1;
        break;
      }
      ++refusals;
      // A restart in the middle keeps the schedule.
      if (refusals == 10) spool = std::make_unique<UploadSpool>(folder, 2500, UploadSpool::Overflow::kKeepAll);
      const int64_t pause = SpoolAside::retryPauseMs(refusals);
      pauses.push_back(pause);
      const std::vector<std::string> early = dueAt(now + pause - 1);
      ASSERT_EQ(std::count(early.begin(), early.end(), tried), 0) << "due before its pause is over, refusal " << refusals;
      ASSERT_EQ(early.size(), 8u) << "camera 8's held back by camera 7's refusal";
      const std::vector<std::string> then = dueAt(now + pause);
      ASSERT_EQ(std::count(then.begin(), then.end(), tried), 1);
      EXPECT_TRUE(spool->asideDue(now + pause));
      now += pause;
    }
    EXPECT_EQ(givenUpAt, c.givenUpAt);
    const std::vector<int64_t> first(pauses.begin(), pauses.begin() + 8);
    if (c.lateBy == 0) {
      EXPECT_EQ(first, (std::vector<int64_t>{kMinute, 2 * kMinute, 4 * kMinute, 8 * kMinute, 16 * kMinute,
                                             32 * kMinute, kHour, kHour}));
    }
    EXPECT_GE(now - kStart, SpoolAside::kGiveUpAfterMs);
    EXPECT_FALSE(pathExists(spool->asidePath(tried)));
    const std::vector<std::string> said = log.matching({"upload spool:", "given up and deleted"});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("1d/7_2.fm of camera 7, 1000 bytes"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("refused its camera's tries " + std::to_string(c.givenUpAt - 1) + " times"),
              std::string::npos)
        << said[0];
    // The others, and the one that cannot be read, are still there.
    EXPECT_TRUE(pathExists(spool->asidePath(unreadable)));
    EXPECT_EQ(spool->asideBytes(), scanFolder(spool->asideFolder(), 0, true).totalSize);
    EXPECT_EQ(dueAt(now).size(), 8u);
    spool->removeAside(due[1]);
    EXPECT_FALSE(pathExists(spool->asidePath(due[1])));
    EXPECT_EQ(spool->asideBytes(), scanFolder(spool->asideFolder(), 0, true).totalSize);
  }
}

// Files deleted by hand are not seen by the running totals until the spool
// is asked to check them against the disk: then what is gone is forgotten,
// the figures are the disk's, and a segment with one file left stays
// listed and is set aside when its turn comes.
TEST(UploadSpoolTest, ARecountFollowsFilesDeletedByHand) {
  TempDir dir;
  const std::string folder = dir.file("spool");
  UploadSpool spool(folder, UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
  std::vector<std::string> keys;
  for (int n = 1; n <= 5; ++n) {
    CloudSegment s;
    s.cameraId = 7;
    s.objectName = "1d/7_" + std::to_string(n) + ".fm";
    s.createdTime = n;
    s.bytes = std::string(1000 * n, static_cast<char>('a' + n));
    ASSERT_TRUE(spool.push(s));
  }
  CloudSegment out;
  std::string key;
  ASSERT_TRUE(spool.front(&out, &key));
  spool.setAside(key);
  for (const FolderEntry& e : scanFolder(folder, 0, true).entries) keys.push_back(e.fileName);
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(keys.size(), 8u);  // segments 2 to 5, data and facts
  const UploadSpool::Totals counted = spool.totals();
  // Segment 3 whole, segment 4's data only, and everything set aside.
  for (const std::string& name : {keys[2], keys[3], keys[4]}) ASSERT_EQ(unlink((folder + "/" + name).c_str()), 0);
  for (const FolderEntry& e : scanFolder(spool.asideFolder(), 0, true).entries) ASSERT_TRUE(deleteFile(e.fullPath));
  EXPECT_EQ(spool.totals().waiting, counted.waiting) << "the totals follow the spool's own writes only";

  testsupport::LogCapture log;
  const UploadSpool::Totals now = spool.recount();
  EXPECT_EQ(now.count, 3);
  EXPECT_EQ(now.waiting, scanFolder(folder, 0, true).totalSize);
  EXPECT_EQ(now.aside, 0);
  EXPECT_EQ(spool.totals().waiting, now.waiting);
  EXPECT_EQ(log.matching({"upload spool:", "1 segments no longer there are forgotten"}).size(), 1u);
  // Nothing more changed: nothing more is said.
  spool.recount();
  EXPECT_EQ(log.matching({"upload spool:"}).size(), 1u);

  ASSERT_TRUE(spool.front(&out, &key));
  EXPECT_EQ(out.objectName, "1d/7_2.fm");
  spool.remove(key);
  ASSERT_TRUE(spool.front(&out, &key));
  EXPECT_EQ(out.objectName, "1d/7_5.fm") << "the segment without its data is set aside on the way";
  EXPECT_EQ(spool.count(), 1);
}

}  // namespace
