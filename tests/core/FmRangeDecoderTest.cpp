/*
 * Checks that byte ranges cut from a recording decode to the same records as reading the whole
 * file. A recording is generated once for the suite and kept in memory; each test opens it with
 * the file reader, whose header supplies the index and whose records serve as the reference. Other
 * cases damage the header or the range, and the last test feeds the record splitter hand-built
 * plain bytes without any recording.
 */
#include <gtest/gtest.h>

#include "core/media/FmFileHeader.h"
#include "core/media/FmFileReader.h"
#include "core/media/FmRangeDecoder.h"
#include "rangestore/FmRecordingMaker.h"
#include "support/TempDir.h"

namespace {

const std::string kHeaderKey = "0123456789abcdef";
const std::string kMediaKey = "fedcba9876543210";

// One recording with sound, made once for the suite.
class FmRangeDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::TempDir scratch;
    FmRecordingSpec spec;
    spec.seconds = 5;
    spec.audio = true;
    // Holds the recording's bytes, not a path, so the tests don't depend on the scratch directory,
    // which is local to this function.
    file_ = new std::string(FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch.path()));
  }
  static void TearDownTestSuite() { delete file_; }
  // A failed assertion here skips the test body, so no test runs with a header that was not read.
  void SetUp() override {
    ASSERT_FALSE(file_->empty());
    ASSERT_EQ(reader_.open(*file_, kHeaderKey), FmFileReader::Status::kOk);
    header_ = reader_.header().header;
  }
  // Plain records as the file reader cuts them (wire header + payload).
  std::vector<std::string> expected() const {
    std::vector<std::string> out;
    for (const auto& r : reader_.records(kMediaKey)) {
      // The header is written into a buffer of exactly kSize bytes and the payload appended, the
      // same layout the decoder's records are compared in.
      std::string bytes(MediaPacketHeader::kSize, '\0');
      r.header.writeWire(reinterpret_cast<uint8_t*>(bytes.data()));
      out.push_back(bytes + r.payload);
    }
    return out;
  }
  // Index offsets count from the start of the data area, so kDataOffset is added to get a position
  // in the file.
  uint64_t entryStart(int e) const { return FmRangeDecoder::kDataOffset + header_.indexOffsets[e]; }

  static std::string* file_;
  FmFileReader reader_;
  t_VideoHeader header_;
};

std::string* FmRangeDecoderTest::file_ = nullptr;

}  // namespace

TEST_F(FmRangeDecoderTest, RangesCutAtEntriesGiveTheFileReadersRecords) {
  // indexCount is the number of the last entry, not how many there are: 4 means entries 0 to 4,
  // which is why the loop below runs with <=.
  ASSERT_EQ(header_.indexCount, 4);
  std::vector<std::string> all = expected();
  // Whole body at once, then entry by entry and in pairs: the same records.
  for (int step : {5, 1, 2}) {
    std::vector<std::string> got;
    for (int e = 0; e <= header_.indexCount; e += step) {
      uint64_t start = entryStart(e);
      // The last range runs to the end of the file because no later entry marks its end. Step 5
      // gives one range, step 1 gives five, and step 2 starts at entries 0, 2 and 4.
      uint64_t end = e + step <= header_.indexCount ? entryStart(e + step) : file_->size();
      auto records = FmRangeDecoder::decode(header_, start, file_->substr(start, end - start), kMediaKey);
      got.insert(got.end(), records.begin(), records.end());
    }
    EXPECT_EQ(got, all) << "step " << step;
  }
}

TEST_F(FmRangeDecoderTest, KeyBlobAloneGivesTheKeyFrame) {
  uint64_t start = entryStart(2);
  // indexSizes[2] limits the input to the key blob, so the key frame has to come out without any
  // of the data that follows it.
  std::string record = FmRangeDecoder::firstRecord(file_->substr(start, header_.indexSizes[2]), kMediaKey);
  ASSERT_GT(record.size(), MediaPacketHeader::kSize);
  MediaPacketHeader h;
  ASSERT_TRUE(MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(record.data()), &h));
  EXPECT_TRUE(h.isKeyFrame());
  EXPECT_EQ(h.time, 3000u);  // second 2 after the first picture at 1000 ms
}

TEST_F(FmRangeDecoderTest, DamagedRangesAndHeadersNeverReadPastTheBody) {
  std::string body = file_->substr(FmRangeDecoder::kDataOffset);
  struct Case {
    const char* name;
    uint64_t start;
    size_t length;
    // Alters a copy of the header before decoding; null leaves the header intact so that only the
    // range is at fault.
    std::function<void(t_VideoHeader&)> damage;
    bool someRecords;
  } cases[] = {
      {"cut inside the first key blob", entryStart(0), 20, nullptr, false},
      {"cut inside the chain", entryStart(0), header_.indexSizes[0] + 100, nullptr, true},
      {"start matching no entry", entryStart(0) + 16, 4096, nullptr, false},
      {"start before the data", 10, 4096, nullptr, false},
      {"key size beyond the body", entryStart(0), 4096,
       [](t_VideoHeader& h) { h.indexSizes[0] = 0x80000000u; }, false},
      {"next offset far beyond", entryStart(0), body.size(),
       [](t_VideoHeader& h) { h.indexOffsets[1] = 0xFFFFFF00u; }, true},
      {"index count past the tables", entryStart(0), body.size(),
       [](t_VideoHeader& h) { h.indexCount = 71; }, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    t_VideoHeader h = header_;
    if (c.damage) c.damage(h);
    // substr throws when the start lies past the end of the string, so such a case would get an
    // empty piece instead.
    std::string piece = c.start < file_->size() ? file_->substr(c.start, c.length) : "";
    auto records = FmRangeDecoder::decode(h, c.start, piece, kMediaKey);
    EXPECT_EQ(!records.empty(), c.someRecords) << c.name;
    // A record longer than the piece it came from would have to contain bytes from outside it.
    for (const auto& r : records) EXPECT_LE(r.size(), piece.size()) << c.name;
  }
}

TEST(FmRangeDecoderSplit, RecordsNeedAWireTypeAndTheirWholeLength) {
  // The header declares size bytes while have bytes really follow, so the two can disagree:
  // record(0, 100, 50) promises 100, holds 50 and must yield nothing.
  auto record = [](uint8_t type, uint32_t size, size_t have) {
    std::string r(MediaPacketHeader::kSize, '\0');
    MediaPacketHeader h;
    h.type = type;
    h.time = 5;
    h.size = size;
    h.writeWire(reinterpret_cast<uint8_t*>(r.data()));
    return r + std::string(have, 'x');
  };
  struct Case {
    std::string plain;
    size_t count;
  } cases[] = {
      {record(0, 4, 4) + record(1, 4, 4), 2},
      {record(0, 4, 4) + std::string(12, '\0'), 1},        // zero fill
      {record(0, 100, 50), 0},                              // promises more
      {record(0, FmRangeDecoder::kMaxRecordPayload + 1, 8), 0},
      {std::string(1, '\x03') + record(0, 4, 4), 0},        // not a wire type
      {record(0, 2, 2), 0},                                  // 11 bytes: filler length
      {record(0, 4, 4), 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    FmRangeDecoder::splitRecords(c.plain, &out);
    // The plain input's length is printed on failure to help tell the unnamed cases apart.
    EXPECT_EQ(out.size(), c.count) << c.plain.size();
  }
}
