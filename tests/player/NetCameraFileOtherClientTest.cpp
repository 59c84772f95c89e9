/*
 * Tests the fetcher that plays a recording held on another device, with requests and replies
 * passed as gateway frames. A fake link collects what the fetcher sends, and deliver pushes
 * replies through the listener manager, which hands them over before it returns. The tests can
 * therefore check the fetcher's state and its next requests right after each reply. Expected
 * records come from reading the same recording directly. The clock is a variable of the fixture,
 * so pauses cost no real time.
 */
#include <gtest/gtest.h>

#include "core/FakeGatewayLink.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "player/PlayerFixture.h"
#include "player/recorded/NetCameraFileOtherClient.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/HubRecordingReplies.h"
#include "support/TempDir.h"

namespace {

// Must match the port in kHost: the fetcher takes its target device from the port and accepts
// replies from that sender.
constexpr int kHub = 4242;
const std::string kHost = std::string("http://") + RecordingUrl::kLocalStorageHost + ":4242";

// The recording is made once for the suite and shared through file_; a test that needs a damaged
// one works on a copy.
class HubFetcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::TempDir scratch;
    FmRecordingSpec spec;
    spec.seconds = 4;
    spec.audio = true;
    file_ = new std::string(FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch.path()));
  }
  static void TearDownTestSuite() { delete file_; }
  void SetUp() override {
    ASSERT_FALSE(file_->empty());
    // The clock is process-wide and captures this, so TearDown has to remove it before the fixture
    // is destroyed. It counts in seconds.
    NetCameraFileV3::setClock([this] { return now_; });
    FmFileReader reader;
    ASSERT_EQ(reader.open(*file_, kHeaderKey), FmFileReader::Status::kOk);
    // Kept in wire form, the same form that readRecord returns, so whole lists can be compared
    // directly.
    for (const auto& r : reader.records(kMediaKey)) all_.push_back(wire(r));
  }
  void TearDown() override { NetCameraFileV3::setClock(nullptr); }

  // The caller holds the creating reference and must end with release().
  NetCameraFileOtherClient* make(int fastSec = 0) {
    return new NetCameraFileOtherClient(kHost, "/7_1.fm", 5, kHeaderKey, kMediaKey, 0, fastSec, false);
  }
  // The defaults give a proper reply from the hub; tests change the sender to play another device,
  // or use -1 for the server.
  void deliver(const std::string& body, int sender = kHub, int cmd = FRAME_CMD_FILE_DATA) {
    EventCustonServerFrame frame(0xFE, 1, sender, 5, static_cast<uint8_t>(cmd), FRAME_CMD_RES, body);
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
  }
  // Each call also checks the command and target of every frame sent so far, so a request to the
  // wrong device fails in whichever test sent it.
  std::vector<Json::Value> sent() {
    std::vector<Json::Value> out;
    for (const SentFrame& f : link_.frames) {
      EXPECT_EQ(f.cmd, FRAME_CMD_FILE_DATA);
      EXPECT_EQ(f.target, kHub);
      out.push_back(stringToJson(f.body));
    }
    return out;
  }
  // Stops at the first code that is not a record and leaves it in last, which tells a finished
  // file from one still waiting.
  std::vector<std::string> readAll(NetCameraFileV3* f, int* last) {
    std::vector<std::string> got;
    std::string r;
    while ((*last = f->readRecord(&r)) == NetCameraFileV3::kRecord) got.push_back(r);
    return got;
  }

  static std::string* file_;
  FakeGatewayLink link_;
  int64_t now_ = 5'000'000;
  std::vector<std::string> all_;
};

std::string* HubFetcherTest::file_ = nullptr;

}  // namespace

// The hub may cut its data anywhere. With 20-byte pieces each one leaves 4 bytes over after a
// 16-byte cipher block, and these must be joined to the next piece; 16 always ends on a block.
TEST_F(HubFetcherTest, PlaysTheDevicesUnitsWhateverTheirCut) {
  for (size_t chunk : {16u, 20u, 1000u, 100000u}) {
    // Drops the frames of the previous round, so that exactly one request is expected again.
    link_.clear();
    NetCameraFileOtherClient* f = make();
    f->start(0, 0, nullptr);
    auto asked = sent();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["command"].asInt(), 1);
    EXPECT_EQ(asked[0]["fileName"].asString(), "7_1.fm");
    EXPECT_EQ(asked[0]["offset"].asInt(), 0);
    EXPECT_EQ(asked[0]["isp2p"].asBool(), false);
    for (const std::string& b : hubreplies::playback(*file_, kHeaderKey, "7_1.fm", 0, 1, chunk)) deliver(b);
    EXPECT_TRUE(f->headerReceived());
    int last = 0;
    EXPECT_EQ(readAll(f, &last), all_) << chunk;
    EXPECT_EQ(last, NetCameraFileV3::kFinished);
    f->stop();
    // Command 2 tells the hub to stop sending, even after the fetch has finished.
    EXPECT_EQ(sent().back()["command"].asInt(), 2);
    f->release();
  }
}

// Of 20 bytes, 16 are decrypted at once and 4 wait for the rest of their block. A key unit starts
// a new chain, so both leftovers are dropped, or they would corrupt the records after it.
TEST_F(HubFetcherTest, ChainedUnitsKeepTheirPartialBlockAndKeyUnitsRestart) {
  HubUnitStream s(kMediaKey);
  EXPECT_TRUE(s.chainedUnit(std::string(20, 'x')));
  EXPECT_EQ(s.cipherBytes(), 4u);
  EXPECT_EQ(s.plainBytes(), 16u);
  FmFileReader reader;
  ASSERT_EQ(reader.open(*file_, kHeaderKey), FmFileReader::Status::kOk);
  EXPECT_TRUE(s.keyUnit(reader.keyUnit(reader.segments()[0])));
  EXPECT_EQ(s.cipherBytes(), 0u);
  EXPECT_EQ(s.plainBytes(), 0u);
  // The unit's first record comes out whole, with nothing of the 20 stray bytes in front of it.
  EXPECT_EQ(s.pop(), all_[0]);
}

// Both the sender and the file name must match before a reply counts for anything.
TEST_F(HubFetcherTest, OnlyTheKeepingDeviceIsHeardAndKeepAlivesArePaced) {
  NetCameraFileOtherClient* f = make();
  f->start(0, 0, nullptr);
  auto replies = hubreplies::playback(*file_, kHeaderKey, "7_1.fm", 0, 1, 1000);
  // Another device, and a reply about another file: ignored, no keep-alive.
  now_ += 5;
  deliver(replies[0], kHub + 1);
  deliver(hubreplies::playback(*file_, kHeaderKey, "other.fm", 0, 1, 1000)[0]);
  EXPECT_FALSE(f->headerReceived());
  EXPECT_EQ(sent().size(), 1u);
  // A unit before the header: a keep-alive and a request for the header.
  deliver(replies[1]);
  auto asked = sent();
  // The play request, then command 9 to keep the hub sending and command 7 to ask for the missing
  // header.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1]["command"].asInt(), 9);
  EXPECT_EQ(asked[2]["command"].asInt(), 7);
  // Two replies within a second: no further keep-alive.
  deliver(replies[0]);
  // The header has arrived by now and the clock has not moved, so there is neither a header
  // request nor a keep-alive.
  deliver(replies[2]);
  EXPECT_EQ(sent().size(), 3u);
  // Two seconds on, the pause is over and the next reply brings exactly one more keep-alive.
  now_ += 2;
  deliver(replies[3]);
  EXPECT_EQ(sent().size(), 4u);
  f->release();
}

// The first byte of a body is the length of its JSON text. The second case claims 5 bytes where 2
// follow; the third has the right length, 3, but the text does not parse. A reply from sender -1
// ends the fetch even though its body is well formed.
TEST_F(HubFetcherTest, MalformedRepliesAndTheServersAnswerEndTheFetch) {
  struct Case {
    const char* name;
    std::string body;
    int sender;
  } cases[] = {
      {"empty body", "", kHub},
      {"length past the body", std::string(1, '\x05') + "{}", kHub},
      {"not JSON", std::string(1, '\x03') + "abc", kHub},
      {"server: device unreachable", hubreplies::body("{}", ""), -1},
  };
  for (const Case& c : cases) {
    NetCameraFileOtherClient* f = make();
    f->start(0, 0, nullptr);
    deliver(c.body, c.sender);
    std::string r;
    EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kInactive) << c.name;
    f->release();
  }
  // A header whose index count is beyond the tables stops the fetch.
  std::string file = *file_;
  FmFileHeader::Parsed parsed;
  ASSERT_TRUE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(), kHeaderKey, &parsed));
  // One more than 70, the last index the tables have room for.
  parsed.header.indexCount = 71;
  // Built again under the right key, so the header decrypts properly and the index count is the
  // only thing to refuse.
  std::string bad = FmFileHeader::build(parsed.header, parsed.videoExtradata + parsed.audioExtradata, kHeaderKey);
  NetCameraFileOtherClient* f = make();
  f->start(0, 0, nullptr);
  deliver(hubreplies::body("{\"fileName\":\"7_1.fm\",\"command\":5}", bad));
  std::string r;
  EXPECT_EQ(f->readRecord(&r), NetCameraFileV3::kInactive);
  f->release();
}

TEST_F(HubFetcherTest, AMissingFileIsReportedOnce) {
  int removed = 0;
  // The handler is static and captures a local variable, so it has to be cleared before the test
  // returns.
  NetCameraFileOtherClient::setFileRemovedHandler([&] { ++removed; });
  NetCameraFileOtherClient* f = make();
  f->start(0, 0, nullptr);
  // The doubled backslash leaves a JSON escape in the body, so the parsed error text ends in a
  // control character.
  deliver(hubreplies::body("{\"fileName\":\"7_1.fm\",\"command\":2,\"bGetMotion\":false,"
                           "\"errorinfo\":\"FrameList error\\u0001\"}", ""));
  EXPECT_EQ(removed, 1);
  NetCameraFileOtherClient::setFileRemovedHandler(nullptr);
  f->release();
}

TEST_F(HubFetcherTest, ThumbnailIsCachedAndTimesOutWithoutAnswer) {
  NetCameraFileOtherClient* f = make(NetCameraFileV3::kThumbnail);
  std::vector<std::string> got;
  auto keep = [&](NetCameraFileV3*, std::string r) { got.push_back(r); };
  f->start(2, NetCameraFileV3::kThumbnail, keep);
  EXPECT_EQ(sent().back()["command"].asInt(), 8);
  deliver(hubreplies::thumbnail(*file_, kHeaderKey, "7_1.fm", 2)[0]);
  ASSERT_EQ(got.size(), 1u);
  MediaPacketHeader h;
  ASSERT_TRUE(MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(got[0].data()), &h));
  EXPECT_TRUE(h.isKeyFrame());
  // Taken before the second start, to show that the cached answer sends no frame at all.
  size_t frames = link_.frames.size();
  f->start(2, NetCameraFileV3::kThumbnail, keep);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(link_.frames.size(), frames);  // the cache answered
  f->release();

  // No answer: 20 s later the fetch has ended without a callback; a
  // fetcher freed before then leaves no call behind.
  NetCameraFileOtherClient* silent = make(NetCameraFileV3::kThumbnail);
  // The same index as above, yet no callback comes: the cache belongs to one fetcher and is not
  // shared.
  silent->start(2, NetCameraFileV3::kThumbnail, keep);
  NetCameraFileOtherClient* freed = make(NetCameraFileV3::kThumbnail);
  freed->start(3, NetCameraFileV3::kThumbnail, keep);
  // Released while its time-out is still pending. A timer that outlived the fetcher would call
  // into freed memory on the next line.
  freed->release();
  // Moves the timers 21 seconds on in one step, just past the limit of 20.
  AccountData::getInstance()->updateData(21.0f);
  std::string r;
  EXPECT_EQ(silent->readRecord(&r), NetCameraFileV3::kInactive);
  // Having ended, the fetcher no longer listens, so a late reply cannot reach it.
  EXPECT_FALSE(abm::EventCustonListenerManager::getInstance()->isRegistered(silent));
  EXPECT_EQ(got.size(), 2u);
  silent->release();
}
