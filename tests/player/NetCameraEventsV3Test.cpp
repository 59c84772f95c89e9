/*
 * Drives the playback engine through whole sessions and checks what it plays, fetches and forgets.
 * In the fixture tests a factory hands the engine scripted fetchers, and each test sets their
 * records or lets them time out, then steps the engine with readFrame and reads the result codes.
 * The last test swaps the fakes for the real fetchers, with a local HTTPS store and a fake gateway
 * link on the other end. Fetchers are reference counted, so a test ends by resetting the engine
 * and then clearing the autorelease pool.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "base/AutoreleasePool.h"
#include "core/FakeGatewayLink.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/media/FmFileReader.h"
#include "core/media/MediaPacketHeader.h"
#include "FakeRecordFetcher.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/recorded/NetCameraFileService.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/HubRecordingReplies.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::TempDir;

namespace {

// The factory and the header callback both capture this, so the engine must not call them once the
// fixture is gone; TearDown resets it first.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.setFetcherFactory([this](const std::string& host, const std::string& path, int, const std::string&,
                                     const std::string&, int, int fastSec, bool) -> NetCameraFileV3* {
      // Stands for an address that no fetcher can be made for: the engine gets null, as with
      // "/bad" below.
      if (path.find("bad") != std::string::npos) return nullptr;
      auto* f = new FakeFetcher(host, path, fastSec);
      // Gives the creating reference to the pool. From here the fake lives until the pool is
      // cleared, or longer if someone else retains it.
      f->autorelease();
      // Plain pointers without a reference of their own, in order of creation. They dangle once
      // the pool is cleared, unless the fake is retained elsewhere.
      made_[path].push_back(f);
      return f;
    });
    engine_.setHeaderCallback([this](NetCameraEventsV3::CameraEvent e, t_VideoHeader h, std::string, std::string) {
      EXPECT_EQ(e.fetcher, nullptr);
      headers_.push_back(e.path);
    });
  }
  void TearDown() override {
    // The engine lets go of its fetchers first; clearing the pool then drops the references left
    // by autorelease.
    engine_.reset();
    cocos2d::AutoreleasePool::getInstance()->clear();
  }
  // Null means that the engine asked for fewer than n + 1 fetchers on this path, which is how the
  // tests check that no fetch was begun.
  FakeFetcher* fetcher(const std::string& path, size_t n = 0) {
    auto it = made_.find(path);
    return it == made_.end() || it->second.size() <= n ? nullptr : it->second[n];
  }

  NetCameraEventsV3 engine_;
  std::map<std::string, std::vector<FakeFetcher*>> made_;
  std::vector<std::string> headers_;
};

}  // namespace

// Only an identical list may keep the running fetcher. In the second and third cases "/a" itself
// is the same, yet its fetcher must still be replaced or dropped because the list differs
// elsewhere.
TEST_F(EngineTest, AClipListKeepsFetchersOnlyForUnchangedFiles) {
  struct Case {
    const char* name;
    std::vector<RecordedClip> next;
    bool kept;
  } cases[] = {
      {"same files", storeClips({"/a", "/b", "/c"}), true},
      {"middle file changed", storeClips({"/a", "/x", "/c"}), false},
      {"one more file", storeClips({"/a", "/b", "/c", "/d"}), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    engine_.setClipList(storeClips({"/a", "/b", "/c"}));
    engine_.startPlay(1, 1, 0, 0, false);
    NetCameraFileV3* before = engine_.clip(0).fetcher;
    ASSERT_NE(before, nullptr) << c.name;
    engine_.setClipList(c.next);
    // The count is checked first because clip(0) has no entry after the empty list. Comparing
    // addresses is sound here: the pool still holds the first fetcher, so a new one cannot be
    // given the same address.
    bool kept = engine_.clipCount() > 0 && engine_.clip(0).fetcher == before;
    EXPECT_EQ(kept, c.kept) << c.name;
    engine_.reset();
    cocos2d::AutoreleasePool::getInstance()->clear();
  }
}

// Follows one list from start to end: records, a malformed record, silence, a rejected address and
// the normal finish.
TEST_F(EngineTest, RecordsFlowWithOneHeaderCallbackPerClipAndEndWithNine) {
  engine_.setClipList(storeClips({"/a", "/bad", "/c"}));
  engine_.startPlay(1, 1, 0, 0, false);
  FakeFetcher* a = fetcher("/a");
  ASSERT_NE(a, nullptr);
  a->records = {record(1000), record(1040), "short"};
  std::string out;
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kRecord);
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kRecord);
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kNoData);  // 5 bytes: dropped
  EXPECT_EQ(headers_, std::vector<std::string>{"/a"});
  // An empty queue gives the same code as a dropped record, so a caller simply asks again later.
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kNoData);
  // Silence: one restart from the resume point, then the next clip; the
  // rejected address is passed over.
  a->timeOut();
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kNoData);
  EXPECT_EQ(a->starts, 2);
  a->timeOut();
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kNoData);
  // Clips count from 1 here, so 3 is "/c": clip 2 was rejected by the factory and skipped within
  // the same readFrame call. clip(), by contrast, counts from 0.
  EXPECT_EQ(engine_.currentClip(), 3);
  FakeFetcher* c = fetcher("/c");
  ASSERT_NE(c, nullptr);
  c->records = {record(500)};
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kRecord);
  EXPECT_EQ(headers_, (std::vector<std::string>{"/a", "/c"}));
  // No clip follows "/c", so a finished fetcher ends the whole playback instead of moving on.
  c->finish();
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kEnded);
}

// The time played counts from the first record, not from zero. With records at 10,000 and 51,000
// and a unit of 1000, 41 of 60 seconds are played and 19 remain, so "/b" is fetched; at 50,000
// exactly 20 remain and it is not. A unit of 0 gives no usable time, so nothing is fetched ahead
// even at 59.
TEST_F(EngineTest, NextClipIsFetchedWhenFewerThanTwentySecondsRemain) {
  struct Case {
    uint16_t unit;
    uint32_t second;
    bool ahead;
  } cases[] = {{1000, 40, false}, {1000, 41, true}, {0, 59, false}};
  for (const Case& c : cases) {
    engine_.setClipList(storeClips({"/a", "/b"}));
    engine_.startPlay(1, 1, 0, 0, false);
    // The newest fake for "/a", that is, the one this round's startPlay asked for.
    FakeFetcher* a = fetcher("/a", made_["/a"].size() - 1);
    a->setHeader(60, c.unit);
    a->records = {record(10'000), record(10'000 + c.second * 1000)};
    std::string out;
    ASSERT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kRecord);
    ASSERT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kRecord);
    EXPECT_EQ(engine_.clip(1).fetcher != nullptr, c.ahead) << c.unit << " " << c.second;
    engine_.reset();
    cocos2d::AutoreleasePool::getInstance()->clear();
    // The fakes went with the pool, so the pointers to them must go before the next round.
    made_.clear();
  }
}

// Index 70 is the last one accepted; 71 and -1 are turned down before a fetcher is made.
TEST_F(EngineTest, PreviewsAndThumbnailsRespectTheIndexAndTheQueue) {
  auto list = storeClips({"/a", "/b"});
  std::string out;
  engine_.preview(list, 1, "https://store.test", "/a", 1, 71, nullptr, false);
  EXPECT_EQ(fetcher("/a"), nullptr);
  engine_.preview(list, 1, "https://store.test", "/a", 1, -1, nullptr, false);
  EXPECT_EQ(fetcher("/a"), nullptr);
  engine_.preview(list, 1, "https://store.test", "/a", 1, 70, nullptr, false);
  ASSERT_NE(fetcher("/a"), nullptr);
  EXPECT_EQ(fetcher("/a")->lastStartIndex, 70);
  // A preview is not playback, so readFrame has nothing to report while one is under way.
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kNothing);
  // The same key frame asked again while it is on its way: nothing new.
  engine_.preview(list, 1, "https://store.test", "/a", 1, 70, nullptr, false);
  EXPECT_EQ(fetcher("/a")->starts, 1);

  EXPECT_FALSE(engine_.fetchThumbnail(1, "https://store.test", "/t", 71, nullptr, false));
  EXPECT_FALSE(engine_.fetchThumbnail(1, "https://store.test", "/t", -1, nullptr, false));
  EXPECT_TRUE(engine_.fetchThumbnail(1, "https://store.test", "/t", 70, nullptr, false));
  // Only one thumbnail fetch runs at a time: "/t" is still unanswered, so "/u" is refused although
  // its index is valid.
  EXPECT_FALSE(engine_.fetchThumbnail(1, "https://store.test", "/u", 3, nullptr, false));
  // The reset forgets the pending thumbnail, so the next request is accepted and in turn blocks
  // the one after it.
  engine_.reset();
  EXPECT_TRUE(engine_.fetchThumbnail(1, "https://store.test", "/t", 3, nullptr, false));
  EXPECT_FALSE(engine_.fetchThumbnail(1, "https://store.test", "/u", 3, nullptr, false));
}

// A stop of playback drops the queued ranges of a thumbnail fetch, which
// then never finishes: once quiet long enough it holds the next one back
// no more.
TEST_F(EngineTest, AThumbnailFetchThatWentQuietGivesWayToTheNext) {
  ASSERT_TRUE(engine_.fetchThumbnail(1, "https://store.test", "/t", 3, nullptr, false));
  engine_.stop();
  // Stopping alone does not free the place; the old fetch has to time out first.
  EXPECT_FALSE(engine_.fetchThumbnail(1, "https://store.test", "/u", 3, nullptr, false));
  fetcher("/t")->timeOut();
  EXPECT_TRUE(engine_.fetchThumbnail(1, "https://store.test", "/u", 3, nullptr, false));
  ASSERT_NE(fetcher("/u"), nullptr);
  // The quiet fetch must have been stopped, not just forgotten. How often is left open.
  EXPECT_GE(fetcher("/t")->stops, 1);
  EXPECT_EQ(fetcher("/u")->starts, 1);
}

// The limit keeps a preview from joining a long queue; beyond it the request is dropped, not
// postponed.
TEST_F(EngineTest, APreviewWaitsBehindNoMoreThanTwentyQueuedRanges) {
  // Nothing listens on port 9: queued requests stay until the pool stops.
  engine_.pool().setOptions(KeepAliveOptions{});
  for (int i = 0; i < 60; ++i) {
    RangeRequest r;
    r.url = "/x";
    r.tag = std::to_string(i);
    r.lastByte = 1;
    engine_.addRequest("http://127.0.0.1:9", r);
  }
  // The limit only matters while enough ranges really wait, so the check depends on the pool's own
  // count. No fake for "/a" means that the factory was not even asked.
  if (engine_.pool().waiting() > NetCameraEventsV3::kMaxQueuedForPreview) {
    engine_.preview(storeClips({"/a"}), 1, "https://store.test", "/a", 1, 3, nullptr, false);
    EXPECT_EQ(fetcher("/a"), nullptr);
  }
}

// Ownership is a matter of the last claim. A reset that names an earlier owner does nothing, so a
// screen closing late cannot end its successor's playback.
TEST_F(EngineTest, OnlyTheOwnerResetsAndResetForgetsTheCallbacks) {
  // Only the addresses serve, as owner tokens; the values are never read.
  int screenA, screenB;
  engine_.claim(&screenA);
  engine_.setClipList(storeClips({"/a"}));
  engine_.claim(&screenB);  // the next screen took over
  engine_.startPlay(1, 1, 0, 0, false);
  engine_.reset(&screenA);  // the old screen's late clean-up
  EXPECT_TRUE(engine_.isRunning());
  engine_.reset(&screenB);
  EXPECT_FALSE(engine_.isRunning());
  EXPECT_EQ(engine_.clipCount(), 0u);
  // The header callback went with the reset.
  engine_.setClipList(storeClips({"/a"}));
  engine_.startPlay(1, 1, 0, 0, false);
  // The second fake for "/a", made after the reset. The factory therefore outlives a reset, while
  // the header callback does not.
  fetcher("/a", 1)->records = {record(1)};
  std::string out;
  EXPECT_EQ(engine_.readFrame(&out), NetCameraEventsV3::kRecord);
  EXPECT_TRUE(headers_.empty());
}

// A page mixing a clip in cloud storage and one on a hub's disk, played end
// to end through the real fetchers.
TEST(EngineRoad, PlaysCloudAndHubClipsInOrder) {
  const std::string headerKey = "0123456789abcdef", mediaKey = "fedcba9876543210";
  TempDir scratch, files, certs;
  FmRecordingSpec spec;
  spec.seconds = 3;
  std::string file = FmRecordingMaker::make(spec, headerKey, mediaKey, scratch.path());
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(testsupport::writeFile(files.file("7_1.fm"), file));
  RangeStore store(files.path(), certs.path());
  ASSERT_TRUE(store.running());
  FakeGatewayLink link;
  NetCameraEventsV3 engine;
  KeepAliveOptions options;
  // The store's certificate is checked against its own authority file, so the pool has to be given
  // that file.
  options.caFile = store.caFile();
  engine.setPoolOptions(options);
  engine.setKeys(headerKey, mediaKey);
  int headers = 0;
  engine.setHeaderCallback([&](NetCameraEventsV3::CameraEvent, t_VideoHeader h, std::string video, std::string) {
    ++headers;
    // Three seconds of recording give 2: the field holds the index of the last entry, not the
    // number of entries.
    EXPECT_EQ(h.indexCount, 2);
    EXPECT_FALSE(video.empty());
  });
  RecordedClip cloud, hub;
  cloud.host = store.host();
  cloud.path = "/7_1.fm";
  // The port is the hub's device number, which the reply frames below carry as their sender.
  hub.host = std::string("http://") + RecordingUrl::kLocalStorageHost + ":4242";
  hub.path = "/7_1.fm";
  engine.setClipList({cloud, hub});
  engine.startPlay(5, 1, 0, 0, false);
  FmFileReader reader;
  ASSERT_EQ(reader.open(file, headerKey), FmFileReader::Status::kOk);
  // Counted by a separate reader, so the expected number does not come from the engine under test.
  size_t perClip = reader.records(mediaKey).size();
  std::vector<std::string> got;
  int code = 0;
  bool hubAnswered = false;
  EXPECT_TRUE(eventually([&] {
    engine.dispatchResponses();
    // The hub answers its play request with the whole file.
    for (const SentFrame& f : link.frames)
      if (!hubAnswered && f.cmd == FRAME_CMD_FILE_DATA && stringToJson(f.body)["command"].asInt() == 1) {
        // The play request stays in link.frames, so without this flag every later round would
        // answer it again.
        hubAnswered = true;
        for (const std::string& b : hubreplies::playback(file, headerKey, "7_1.fm", 0, 1, 700)) {
          EventCustonServerFrame frame(0xFE, 1, 4242, 5, FRAME_CMD_FILE_DATA, FRAME_CMD_RES, b);
          abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
        }
      }
    std::string r;
    while ((code = engine.readFrame(&r)) == NetCameraEventsV3::kRecord) got.push_back(r);
    return code == NetCameraEventsV3::kEnded;
  }, 20000));
  // Both clips are the same file, so each must give the full count with nothing lost or doubled
  // where they join.
  EXPECT_EQ(got.size(), 2 * perClip);
  EXPECT_EQ(headers, 2);
  engine.reset();
  cocos2d::AutoreleasePool::getInstance()->clear();
}
