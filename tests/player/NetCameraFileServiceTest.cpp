/*
 * Tests the ranged HTTP fetcher together with the parts it rests on: sorting addresses, planning
 * byte ranges and reading from the device's own storage. Most tests use a requester that holds
 * each request until the test answers it, so order, failures and silence are fully under control.
 * The fetcher asks for the header first, plans its ranges from the index there, and requests them
 * as its records are read. The last test runs the same fetcher over a real keep-alive pool and a
 * local HTTPS store that injects faults.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/media/FmFileReader.h"
#include "core/media/FmRangeDecoder.h"
#include "player/PlayerFixture.h"
#include "player/recorded/FetchRange.h"
#include "player/recorded/HttpRangeHeaders.h"
#include "player/recorded/KeepAlivePool.h"
#include "player/recorded/NetCameraFileService.h"
#include "player/recorded/RecordingUrl.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::TempDir;

namespace {

// Never contacted: the scripted requester takes every request made to it.
const std::string kStore = "https://store.test";

// Requests kept until the test answers them, from the file's bytes or with
// a fault.
class ScriptedRequester : public RangeRequester {
 public:
  struct Pending {
    uint64_t id;
    RangeRequest request;
  };
  // Nothing is sent or answered here, so a request stays in flight until the test calls answer or
  // the fetcher cancels it.
  uint64_t addRequest(const std::string& host, RangeRequest request) override {
    hosts.push_back(host);
    pending.push_back({nextId, std::move(request)});
    return nextId++;
  }
  // The id is noted even if its request has already been answered, so cancelled lists the calls,
  // not the requests removed.
  void cancel(uint64_t id) override {
    cancelled.push_back(id);
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (it->id == id) {
        // Moved out before the erase, so that the callback, and a fetcher it may hold, is
        // destroyed only on return, when the list is in order again.
        Pending gone = std::move(*it);
        pending.erase(it);
        return;
      }
  }
  // Answers the oldest request: 206 with the file's bytes, or a failure.
  bool answer(const std::string& file, bool ok = true) {
    // False tells the callers' loops that the fetcher has asked for nothing more.
    if (pending.empty()) return false;
    // Taken off the list before its callback runs, because the callback may add the next request
    // to that same list.
    Pending p = std::move(pending.front());
    pending.erase(pending.begin());
    KeepAliveResponse r;
    r.id = p.id;
    r.tag = p.request.tag;
    // A failed answer keeps the default status and an empty header and body.
    if (ok) {
      r.status = 206;
      r.header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                 std::to_string(p.request.firstByte) + "-" + std::to_string(p.request.lastByte) + "/" +
                 std::to_string(file.size()) + "\r\n\r\n";
      // Both ends of an HTTP range are included, hence the + 1: bytes 0 to 707 are 708 bytes. At
      // the end of the file substr gives only what is left.
      r.body = file.substr(p.request.firstByte, p.request.lastByte - p.request.firstByte + 1);
    }
    // Failed requests are logged too, so asked counts attempts.
    asked.push_back(p.request.tag);
    // p lives until answer returns, so a fetcher held only by its request stays alive through its
    // own callback.
    p.request.callback(r);
    return true;
  }

  uint64_t nextId = 1;
  std::vector<Pending> pending;
  std::vector<std::string> hosts;
  std::vector<std::string> asked;
  std::vector<uint64_t> cancelled;
};

// The requester, the local reader and the clock are all process-wide; SetUp replaces them and
// TearDown must undo each one.
class FetcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TempDir scratch;
    FmRecordingSpec spec;
    spec.seconds = 12;
    spec.audio = true;
    file_ = new std::string(FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch.path()));
  }
  static void TearDownTestSuite() { delete file_; }
  void SetUp() override {
    ASSERT_FALSE(file_->empty());
    // The process-wide requester and local reader are the engine's and the
    // shell's: put back as found, for the tests that run after these.
    previousRequester_ = NetCameraFileService::requester();
    // Clears the reader and returns the old one in a single call, so no test reads real storage by
    // accident.
    previousReader_ = NetCameraFileService::setLocalReader(nullptr);
    NetCameraFileService::setRequester(&requester_);
    NetCameraFileV3::setClock([this] { return now_; });
    FmFileReader reader;
    ASSERT_EQ(reader.open(*file_, kHeaderKey), FmFileReader::Status::kOk);
    for (const auto& r : reader.records(kMediaKey)) all_.push_back(wire(r));
  }
  void TearDown() override {
    // requester_ is a member of the fixture, so the global pointer to it must be gone before the
    // fixture is.
    NetCameraFileService::setRequester(previousRequester_);
    NetCameraFileService::setLocalReader(std::move(previousReader_));
    NetCameraFileV3::setClock(nullptr);
  }
  // The 5 is the device's own number: a local-storage host with port 5 means its own disk. The
  // caller releases the fetcher.
  NetCameraFileService* make(const std::string& path = "/7_1.fm", int start = 0, int fastSec = 0,
                             const std::string& host = kStore) {
    return new NetCameraFileService(host, path, 5, kHeaderKey, kMediaKey, start, fastSec);
  }
  // Reads records until the fetcher has none ready; answers requests.
  std::vector<std::string> drain(NetCameraFileV3* f, int* last = nullptr) {
    std::vector<std::string> got;
    // A limit on the turns, so a fetcher that never finishes fails the test instead of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
      std::string r;
      int code = f->readRecord(&r);
      if (code == NetCameraFileV3::kRecord) {
        got.push_back(r);
        continue;
      }
      // Overwritten at each pause, so the caller ends up with the code that was current when no
      // request was left.
      if (last) *last = code;
      // A request is answered only once no record is ready, as with a player that reads faster
      // than the network delivers.
      if (!requester_.answer(*file_)) break;
    }
    return got;
  }

  static std::string* file_;
  RangeRequester* previousRequester_ = nullptr;
  NetCameraFileService::LocalReader previousReader_;
  ScriptedRequester requester_;
  // In seconds; it moves only when a test moves it.
  int64_t now_ = 1'000'000;
  std::vector<std::string> all_;
};

std::string* FetcherTest::file_ = nullptr;

}  // namespace

// On the local-storage host the port decides. Compared with device number 5, port 5 is own storage
// and port 6 another device; a missing port counts as 80 and so is another device too. A query is
// cut off before the file name is taken, so "/a/b.fm?x=1" gives "b.fm".
TEST(RecordingUrl, AddressesAreTakenApartAndSorted) {
  struct Case {
    std::string url;
    int cls;
    int port;
    const char* path;
    const char* name;
  } cases[] = {
      {"https://b.s3.example/x/7_1.fm", RecordingUrl::kCloud, 80, "/x/7_1.fm", "7_1.fm"},
      {"http://h:8080/a/b.fm?x=1", RecordingUrl::kCloud, 8080, "/a/b.fm", "b.fm"},
      {"h/a/b.fm", RecordingUrl::kUnusable, 0, "", ""},
      {"ftp://h/a.fm", RecordingUrl::kUnusable, 0, "", ""},
      {"file:///etc/passwd", RecordingUrl::kUnusable, 0, "", ""},
      {"http://h:/a.fm", RecordingUrl::kUnusable, 0, "", ""},
      {"http://h", RecordingUrl::kUnusable, 0, "", ""},
      {"http://h:99999999999/a.fm", RecordingUrl::kUnusable, 0, "", ""},
      {std::string("http://") + RecordingUrl::kLocalStorageHost + ":5/7_1.fm", RecordingUrl::kOwnStorage, 5,
       "/7_1.fm", "7_1.fm"},
      {std::string("http://") + RecordingUrl::kLocalStorageHost + ":6/7_1.fm", RecordingUrl::kOtherDevice, 6,
       "/7_1.fm", "7_1.fm"},
      {std::string("http://") + RecordingUrl::kLocalStorageHost + "/7_1.fm", RecordingUrl::kOtherDevice, 80,
       "/7_1.fm", "7_1.fm"},
  };
  EXPECT_EQ(std::string(RecordingUrl::kLocalStorageHost).size(), 28u);
  for (const Case& c : cases) {
    EXPECT_EQ(RecordingUrl::classify(c.url, 5), c.cls) << c.url;
    RecordingUrl u;
    // An unusable address has no parts to compare.
    if (c.cls == RecordingUrl::kUnusable) continue;
    ASSERT_TRUE(RecordingUrl::parse(c.url, &u, "")) << c.url;
    EXPECT_EQ(u.port, c.port) << c.url;
    EXPECT_EQ(u.path, c.path) << c.url;
    EXPECT_EQ(u.fileName, c.name) << c.url;
  }
  // These names could leave the storage folder or be read differently elsewhere: empty, dot names,
  // a separator, a space, a percent escape and a control character.
  for (const char* bad : {"", ".", "..", "a/b", "a b", "a%2f", "\x01"})
    EXPECT_FALSE(RecordingUrl::isSafeFileName(bad)) << bad;
  EXPECT_FALSE(RecordingUrl::isSafeFileName(std::string(129, 'a')));
  EXPECT_TRUE(RecordingUrl::isSafeFileName("7_1700000000.fm"));
}

TEST(FetchRangePlan, RangesGrowFromOneEntryToFiveAndStopAtTheFileEnd) {
  t_VideoHeader h;
  // The index of the last entry, so the file has 70 entries, 0 to 69.
  h.indexCount = 69;
  for (int i = 0; i < 70; ++i) {
    h.indexOffsets[i] = i * 1000;
    h.indexSizes[i] = 160;
  }
  // The data starts at byte 708 and index offsets count from there, so entry 1 begins at 708 +
  // 1000 = 1708.
  const uint64_t fileSize = 708 + 70 * 1000;
  int units = 1;
  // units carries the range size from one call to the next. It starts at 1, so the first range
  // covers entry 0 alone, and the second then covers the five entries 1 to 5.
  auto ranges = FetchRangePlan(h, fileSize).buildRanges(0, 0, &units);
  ASSERT_GE(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].firstIndex, 0);
  EXPECT_EQ(ranges[0].nextIndex, 1);
  EXPECT_EQ(ranges[1].nextIndex, 6);
  EXPECT_EQ(ranges[0].text, "708-1708");
  EXPECT_EQ(ranges.back().end, fileSize);
  // A range from entry 65 on runs to the end of the file.
  units = 5;
  FetchRange r;
  // Five entries from 65 reach 70, one past the last, so there is no next entry to mark the end
  // and the file size is used.
  ASSERT_TRUE(FetchRangePlan(h, fileSize).buildRange(&r, 65, false, &units));
  EXPECT_EQ(r.end, fileSize);
  EXPECT_EQ(r.nextIndex, 70);
  // Timelapse: the key blob of every tenth entry.
  units = 1;
  auto lapse = FetchRangePlan(h, fileSize).buildRanges(3, 10, &units);
  // Steps of ten from 3 give 3, 13, 23, 33, 43, 53 and 63; 73 would be past the last entry.
  ASSERT_EQ(lapse.size(), 7u);
  EXPECT_EQ(lapse[1].firstIndex, 13);
  EXPECT_TRUE(lapse[1].keyOnly);
  EXPECT_EQ(lapse[1].length, 160u);
  // A start beyond the index is pulled back to 68, one before the last entry, instead of giving an
  // empty plan.
  EXPECT_EQ(FetchRangePlan(h, fileSize).buildRanges(80, 90, &units).at(0).firstIndex, 68);
}

// The index comes from the file, so each entry is checked against the real size, here 3708 bytes.
// Entry 1 starts at 1708, so 160 bytes fit but 5000 would end at 6708. The offset near 4 GiB plus
// 708 wraps in 32 bits to 452, which would look like a valid place, so the sum needs a wider type.
TEST(FetchRangePlan, EntriesBeyondTheFileOrTheCapsAreRefused) {
  struct Case {
    const char* name;
    uint32_t offset1, size1;
    bool keyOnly;
    bool ok;
  } cases[] = {
      {"plain", 1000, 160, true, true},
      {"offset near 4 GiB", 0xFFFFFF00u, 160, true, false},
      {"key blob of 2 GiB", 1000, 0x80000000u, true, false},
      {"key blob past the end", 1000, 5000, true, false},
      {"zero size", 1000, 0, true, false},
      {"zero offset above entry 0", 0, 160, true, false},
  };
  for (const Case& c : cases) {
    t_VideoHeader h;
    h.indexCount = 2;
    h.indexSizes[0] = 160;
    h.indexOffsets[1] = c.offset1;
    h.indexSizes[1] = c.size1;
    // Entries 0 and 2 stay valid, so entry 1 alone decides the result.
    h.indexOffsets[2] = 2000;
    h.indexSizes[2] = 160;
    int units = 1;
    FetchRange r;
    EXPECT_EQ(FetchRangePlan(h, 708 + 3000).buildRange(&r, 1, c.keyOnly, &units), c.ok) << c.name;
  }
}

TEST_F(FetcherTest, PlaysEveryRecordInOrderOneRangeAtATime) {
  NetCameraFileService* f = make();
  f->start(0, 0, nullptr);
  // Only the header can be asked for at first, since the offsets of the media ranges are in it.
  EXPECT_EQ(requester_.pending.size(), 1u);
  EXPECT_EQ(requester_.pending[0].request.tag, "header");
  int last = 0;
  std::vector<std::string> got = drain(f, &last);
  EXPECT_EQ(last, NetCameraFileV3::kFinished);
  EXPECT_EQ(got, all_);
  // The first range is one second, the next ones five.
  ASSERT_GE(requester_.asked.size(), 3u);
  // Reached only after the last record has been read, not when the last range arrives.
  EXPECT_EQ(f->getState(), NetCameraFileV3::kComplete);
  EXPECT_TRUE(f->hasHeader());
  EXPECT_EQ(f->header().indexCount, 11);
  f->release();
}

TEST_F(FetcherTest, ARangeFailingThreeTimesIsSkippedAndTheNextFollows) {
  NetCameraFileService* f = make();
  f->start(0, 0, nullptr);
  ASSERT_TRUE(requester_.answer(*file_));  // header
  ASSERT_GE(f->ranges().size(), 2u);
  // Taken before the failures, while the first range is still at the head of the plan.
  int firstNext = f->ranges()[0].nextIndex;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(requester_.answer(*file_, false)) << i;
  // Records of the first range never come; the rest does.
  std::vector<std::string> got = drain(f);
  FmFileReader reader;
  reader.open(*file_, kHeaderKey);
  // Works out the expected record without the fetcher: the file is decoded from the place where
  // the second range begins. 4096 bytes are enough here because only the first record is used.
  std::string firstOfNext = FmRangeDecoder::decode(
      reader.header().header, FmRangeDecoder::kDataOffset + reader.header().header.indexOffsets[firstNext],
      file_->substr(FmRangeDecoder::kDataOffset + reader.header().header.indexOffsets[firstNext], 4096),
      kMediaKey)[0];
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), firstOfNext);
  // Playing on to the last record shows that the failed range costs only its own records.
  EXPECT_EQ(got.back(), all_.back());
  f->release();
}

TEST_F(FetcherTest, HeaderFailuresAndBadHeadersEndTheFetch) {
  // Four failed header requests: stopped, the engine sees "inactive".
  NetCameraFileService* f = make();
  f->start(0, 0, nullptr);
  // One try more than a media range gets. Without a header nothing can be played, so the fetch
  // ends instead of skipping ahead.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(requester_.answer(*file_, false));
  EXPECT_TRUE(requester_.pending.empty());
  std::string r;
  EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kInactive);
  f->release();
  // A header under another key fails at once, without a 30 s wait.
  NetCameraFileService* g = new NetCameraFileService(kStore, "/7_1.fm", 5, "another-key-0123", kMediaKey, 0, 0);
  g->start(0, 0, nullptr);
  // The bytes are good and the key has the usual 16 characters, so only its value makes the header
  // unreadable.
  ASSERT_TRUE(requester_.answer(*file_));
  EXPECT_EQ(g->readRecord(&r), NetCameraFileV3::kInactive);
  g->release();
}

// The limit runs from the last activity and the code names the stage, so the caller can tell a
// missing header from missing media.
TEST_F(FetcherTest, SilenceBeyondThirtySecondsIsReportedAsATimeOut) {
  NetCameraFileService* f = make();
  f->start(0, 0, nullptr);
  std::string r;
  EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kWaitingHeader);
  now_ += 31;
  EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kHeaderTimedOut);
  // A time-out is only a report: the request was still pending, and its answer is taken as usual.
  ASSERT_TRUE(requester_.answer(*file_));  // the header: activity again
  EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kWaitingMedia);
  now_ += 31;
  EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kMediaTimedOut);
  f->release();
}

TEST_F(FetcherTest, ThumbnailIsCachedAndPreviewGivesTheKeyFrameAtItsSecond) {
  NetCameraFileService* f = make("/7_1.fm", 4, NetCameraFileV3::kThumbnail);
  std::vector<std::string> delivered;
  auto keep = [&](NetCameraFileV3*, std::string record) { delivered.push_back(record); };
  f->start(4, NetCameraFileV3::kThumbnail, keep);
  // Answers the header and whatever the fetcher asks for after it, until nothing is pending.
  while (requester_.answer(*file_)) {
  }
  ASSERT_EQ(delivered.size(), 1u);
  MediaPacketHeader h;
  ASSERT_TRUE(MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(delivered[0].data()), &h));
  EXPECT_TRUE(h.isKeyFrame());
  // Times are in milliseconds and the first key frame stands at 1000, so index 4 is at 5000 and
  // index 7 below at 8000.
  EXPECT_EQ(h.time, 5000u);
  size_t asked = requester_.asked.size();
  f->start(4, NetCameraFileV3::kThumbnail, keep);
  EXPECT_EQ(delivered.size(), 2u);
  // The second start delivers the same bytes before it returns.
  EXPECT_EQ(delivered[1], delivered[0]);
  EXPECT_EQ(requester_.asked.size(), asked);  // nothing asked again
  f->release();

  NetCameraFileService* p = make("/7_1.fm", 7, NetCameraFileV3::kPreview);
  std::vector<std::string> previews;
  p->start(7, NetCameraFileV3::kPreview, [&](NetCameraFileV3*, std::string record) { previews.push_back(record); });
  while (requester_.answer(*file_)) {
  }
  ASSERT_EQ(previews.size(), 1u);
  ASSERT_TRUE(MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(previews[0].data()), &h));
  EXPECT_EQ(h.time, 8000u);
  p->release();
}

// A request in flight keeps its fetcher alive through the callback, so the owner may release it at
// any moment.
TEST_F(FetcherTest, AFetcherReleasedWithARequestInFlightLivesUntilItsAnswer) {
  NetCameraFileService* f = make();
  f->start(0, 0, nullptr);
  f->release();  // only the request holds it now
  ASSERT_EQ(requester_.pending.size(), 1u);
  // The answer runs on a live fetcher (ASan would see a freed one), which
  // then goes away with the callback.
  EXPECT_TRUE(requester_.answer(*file_));
  // The answered header may have led to a range request that holds the fetcher again. Moved into a
  // local, such requests are destroyed at the end of the test, while the fixture is still set up
  // and apart from the list that cancel walks.
  auto gone = std::move(requester_.pending);
}

// Stopping must withdraw the request itself, or its late answer would reach a stopped fetcher.
TEST_F(FetcherTest, StopCancelsWhatIsInFlight) {
  NetCameraFileService* f = make();
  f->start(0, 0, nullptr);
  f->stop();
  EXPECT_EQ(requester_.cancelled.size(), 1u);
  EXPECT_TRUE(requester_.pending.empty());
  f->release();
}

TEST_F(FetcherTest, OwnStorageReadsPlainNamesFromDisk) {
  std::vector<std::string> names;
  // Serves any part of the file and reports the full size, which the range plan needs just as it
  // does over HTTP.
  NetCameraFileService::setLocalReader([&](const std::string& name, int64_t offset, int64_t length) {
    names.push_back(name);
    NetCameraFileService::LocalRead read;
    read.found = true;
    read.fileSize = static_cast<int64_t>(file_->size());
    read.data = file_->substr(offset, length);
    return read;
  });
  std::string host = std::string("http://") + RecordingUrl::kLocalStorageHost + ":5";
  NetCameraFileService* f = make("/7_1.fm", 0, 0, host);
  f->start(0, 0, nullptr);
  EXPECT_EQ(drain(f), all_);
  // Own storage goes through the reader alone; not one range was asked of the requester.
  EXPECT_TRUE(requester_.asked.empty());
  EXPECT_EQ(names.front(), "7_1.fm");
  f->release();
  // Refused on creation: the last part of the path is not a plain file name, so no fetcher exists
  // that could read it.
  EXPECT_EQ(NetCameraFileV3::create(host, "/..", 5, kHeaderKey, kMediaKey, 0, 0, false), nullptr);
  EXPECT_EQ(NetCameraFileV3::create("file://", "/etc/passwd", 5, kHeaderKey, kMediaKey, 0, 0, false), nullptr);
}

// The whole road over HTTPS: the stand-in store, the keep-alive pool and a
// fault on the way.
TEST_F(FetcherTest, PlaysFromTheHttpsStoreThroughFaults) {
  // Separate folders, so the store serves only the recording and not its certificate files.
  TempDir files, certs;
  ASSERT_TRUE(testsupport::writeFile(files.file("7_1.fm"), *file_));
  RangeStore store(files.path(), certs.path());
  ASSERT_TRUE(store.running());
  KeepAlivePool pool;
  KeepAliveOptions options;
  options.caFile = store.caFile();
  options.lowSpeedTimeS = 2;
  pool.setOptions(options);
  // The pool is local to this test and now serves as the process-wide requester, so it has to be
  // taken out again before the test returns.
  NetCameraFileService::setRequester(&pool);
  // Back to the real clock: now_ would stand still while the transfers take real time.
  NetCameraFileV3::setClock(nullptr);
  for (const char* fault : {"none", "short", "whole", "shifted"}) {
    // The fault is set before the fetch starts, so it strikes within this round; "none" is the
    // plain run to compare with.
    ASSERT_TRUE(store.setFault(fault, 1));
    NetCameraFileService* f = make("/7_1.fm", 0, 0, store.host());
    f->start(0, 0, nullptr);
    std::vector<std::string> got;
    int code = 0;
    EXPECT_TRUE(eventually([&] {
      // Replies reach the fetcher only through this call, on the test's own thread, so the loop
      // has to make it every time.
      pool.dispatchResponses();
      std::string r;
      while ((code = f->readRecord(&r)) == NetCameraFileV3::kRecord) got.push_back(r);
      return code == NetCameraFileV3::kFinished || code == NetCameraFileV3::kInactive;
    }, 20000)) << fault;
    EXPECT_EQ(code, NetCameraFileV3::kFinished) << fault;
    // Equal lists mean that the faulty reply was fetched again, with no record lost, repeated or
    // taken from the wrong place.
    EXPECT_EQ(got, all_) << fault;
    f->release();
  }
  // Connections are reused: one per client, plus one new after each reply
  // that broke its connection.
  EXPECT_LE(pool.connectionsOpened(), KeepAlivePool::kClients + 3);
  // The pool is destroyed at the end of this body, before TearDown puts the previous requester
  // back; in between the pointer must not lead to it.
  NetCameraFileService::setRequester(nullptr);
}
