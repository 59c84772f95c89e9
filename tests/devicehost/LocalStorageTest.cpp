/*
 * Tests the .fm recording format and the LocalStorage that writes it, from header bytes up to
 * recovery after a killed process. Header tests build with FmFileHeader and decrypt with the
 * openssl command line, so the layout is checked by a second implementation. Storage tests drive
 * startRecording and then savePacket against a clock they move themselves, and inspect the cache
 * folder, where a recording grows, and the storage folder, where it lands at rollover. The crash
 * test forks a child that leaves a recording unfinished, cuts that file, and reads it back through
 * a new LocalStorage and FmFileReader.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/base/JsonText.h"
#include "core/media/FmFileHeader.h"
#include "core/media/FmFileReader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/record/LocalStorage.h"
#include "gateway/PeerJson.h"
#include "rangestore/LocalStoreSink.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

const std::string kPacketKey = "camera-key-16byt";

// Decrypts bytes 4..707 with the openssl command line, from a zero IV.
std::string opensslHeaderPlaintext(const TempDir& dir, const std::string& header) {
  // The first four header bytes are stored unencrypted, so they are skipped here and put back in
  // front of the result. The remaining 704 bytes are exactly 44 AES blocks, which is why -nopad
  // works; without it openssl would treat the end of the last block as padding.
  testsupport::writeFile(dir.file("hdr.bin"), header.substr(4));
  std::string cmd = "openssl enc -d -aes-128-cbc -nopad -K " + gatewaypeer::toHex(kHeaderKey) +
                    " -iv 00000000000000000000000000000000 -in " + dir.file("hdr.bin");
  std::string out;
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  // Callers therefore check that the result is 708 bytes before slicing it.
  EXPECT_EQ(testsupport::runCommand(cmd, &out), 0);
  return header.substr(0, 4) + out;
}

t_VideoHeader streamDescription() {
  t_VideoHeader h = StreamHeader::cameraHeader(320, 240);
  // These two sizes must add up to the length of kExtradata, 22 + 2 = 24: they tell the parser
  // where the video part ends and the audio part starts.
  h.videoExtradataSize = 22;
  h.audioExtradataSize = 2;
  return h;
}

// The explicit lengths 14 and 8 are needed because the literals contain zero bytes; built from a
// plain char pointer, each string would end at its first zero and come out empty.
const std::string kExtradata = std::string("\0\0\0\1\x67\x42\x00\x1E\x95\xA0\x50\x7E\x40\x10", 14) +
                               std::string("\0\0\0\1\x68\xCE\x3C\x80", 8) + "\x0D\x88";

TEST(FmFileHeader, PlaintextMatchesHandWrittenLayoutThroughOpenssl) {
  TempDir dir;
  t_VideoHeader h = streamDescription();
  h.indexCount = 1;
  h.indexOffsets[1] = 0x1000;
  h.indexSizes[0] = 0x20;
  h.indexSizes[1] = 0x30;
  std::string header = FmFileHeader::build(h, kExtradata, kHeaderKey);
  ASSERT_EQ(header.size(), 708u);
  EXPECT_EQ(bytesOf(header.substr(0, 4)), (Bytes{0xF2, 0x00, 0x02, 0x00}));

  // The fixed part is 589 bytes: 29 bytes of leading fields, then two tables of 70 four-byte
  // slots. Offsets start at 29 and sizes at 29 + 280 = 309, ending at 589, where the extradata
  // begins.
  Bytes expected(589, 0);
  const uint8_t head[] = {0xF2, 0x00, 0x02, 0x00, 0x31, 0x63, 0x76, 0x61, 0x01, 0x40, 0x00, 0xF0,
                          0x61, 0x34, 0x70, 0x6D, 0x01, 0x00, 0x00, 0x1F, 0x40, 0x03, 0xE8, 0x00,
                          0x16, 0x00, 0x02, 0x00, 0x01};
  std::copy(std::begin(head), std::end(head), expected.begin());
  // offsets[1] at 33, sizes[0] at 309, sizes[1] at 313
  expected[33 + 2] = 0x10;
  expected[309 + 3] = 0x20;
  expected[313 + 3] = 0x30;
  Bytes extra = bytesOf(kExtradata);
  expected.insert(expected.end(), extra.begin(), extra.end());

  std::string plain = opensslHeaderPlaintext(dir, header);
  ASSERT_EQ(plain.size(), 708u);
  // 613 is 589 fixed bytes plus 24 of extradata. The unused space after that is not compared.
  EXPECT_EQ(bytesOf(plain.substr(0, 613)), expected);

  FmFileHeader::Parsed parsed;
  ASSERT_TRUE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(header.data()), header.size(),
                                  kHeaderKey, &parsed));
  EXPECT_EQ(parsed.header.indexOffsets[1], 0x1000u);
  EXPECT_EQ(parsed.videoExtradata + parsed.audioExtradata, kExtradata);
  // One byte less than a full header must be refused, even though the fields in use all lie before
  // the missing byte.
  EXPECT_FALSE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(header.data()), 707,
                                   kHeaderKey, &parsed));
}

TEST(FmFileHeader, ExtradataBeyond119BytesIsCut) {
  TempDir dir;
  t_VideoHeader h = streamDescription();
  // 138 video bytes plus 2 audio bytes make 140, but only 708 - 589 = 119 fit after the fixed
  // part. The cut falls inside the video part, so parsing yields 119 video bytes and raises
  // extradataCut.
  h.videoExtradataSize = 138;
  std::string extra(140, '\0');
  // Each position gets a different value, 1 to 140, so a shifted or reordered copy would not pass
  // the comparison.
  for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<char>(i + 1);
  std::string plain = opensslHeaderPlaintext(dir, FmFileHeader::build(h, extra, kHeaderKey));
  ASSERT_EQ(plain.size(), 708u);
  EXPECT_EQ(plain.substr(589), extra.substr(0, 119));
  FmFileHeader::Parsed parsed;
  ASSERT_TRUE(FmFileHeader::parsePlaintext(reinterpret_cast<const uint8_t*>(plain.data()),
                                           plain.size(), &parsed));
  EXPECT_TRUE(parsed.extradataCut);
  EXPECT_EQ(parsed.videoExtradata.size(), 119u);
}

// A store over a fresh writable folder with a clock the test moves.
class LocalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { reopen(); }
  // Replaces the store with a new one over the same folder. Hooks go in before init, so the store
  // has the test clock and report sink by the time it gets its keys.
  void reopen() {
    store = std::make_unique<LocalStorage>(dir.path() + "/");
    LocalStorage::Hooks hooks;
    // Reads the fixture member on each call, so a test advances the store's time just by changing
    // nowMs.
    hooks.nowMs = [this] { return nowMs; };
    hooks.sendReport = [this](const std::string& body) {
      reports.push_back(body);
      return true;
    };
    store->setHooks(hooks);
    store->init(kHeaderKey, kPacketKey);
  }
  // An index unit: 32 bytes standing for an encrypted key frame.
  std::string unit(uint32_t tag, size_t n = 32) {
    // The fill keeps only the low eight bits of the tag, so tags 256 apart would look alike; the
    // full tag written over the first four bytes keeps them distinct. n must therefore be at least
    // 4.
    std::string u(n, static_cast<char>(tag));
    byteorder::putBE32(reinterpret_cast<uint8_t*>(u.data()), tag);
    return u;
  }
  std::vector<std::string> stored() {
    std::vector<std::string> names;
    for (const auto& e : scanFolder(store->storageFolder(), 1, true).entries)
      names.push_back(e.fileName);
    return names;
  }
  FmFileHeader::Parsed headerOf(const std::string& path) {
    std::string file = testsupport::readFile(path);
    FmFileHeader::Parsed p;
    EXPECT_TRUE(FmFileHeader::parse(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                    kHeaderKey, &p));
    return p;
  }

  TempDir dir;
  int64_t nowMs = 1'700'000'000'000;
  std::vector<std::string> reports;
  // Declared last so that it is destroyed first, while the folder, the clock and the report list
  // that its hooks refer to still exist.
  std::unique_ptr<LocalStorage> store;
};

TEST_F(LocalStorageTest, CreatesItsFoldersOnAFreshInstall) {
  for (const std::string& f : {store->cacheFolder(), store->storageFolder(), store->driveFolder()}) {
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  EXPECT_EQ(store->cacheFolder(), dir.path() + "/cache");
  EXPECT_TRUE(store->startRecording(kCamera, streamDescription(), kExtradata));
}

TEST_F(LocalStorageTest, RefusesWithoutKeysOrASecondRecordingOfOneCamera) {
  LocalStorage bare(dir.path() + "/");
  // This store never had init called, so it has no keys to encrypt with and must not start.
  EXPECT_FALSE(bare.startRecording(kCamera, streamDescription(), kExtradata));
  ASSERT_TRUE(store->startRecording(kCamera, streamDescription(), kExtradata));
  EXPECT_FALSE(store->startRecording(kCamera, streamDescription(), kExtradata));
  // A packet for a camera with no running recording is refused.
  EXPECT_FALSE(store->savePacket(kCamera + 1, true, 1000, unit(1)));
  EXPECT_TRUE(store->discardRecording(kCamera));
  EXPECT_FALSE(store->discardRecording(kCamera));
  // Discarding must also remove the cache file, not just forget the recording.
  EXPECT_TRUE(scanFolder(store->cacheFolder(), 0, true).entries.empty());
}

// Sixty rounds of a 32-byte index unit and a 48-byte packet fill seconds 0 to 59 of one file. The
// index packet 60,000 ms after the first closes that file and belongs to the next one, so the
// first stays at 708 + 60 * 80 bytes.
TEST_F(LocalStorageTest, RollsOverAtTheFirstIndexPacketSixtySecondsOn) {
  ASSERT_TRUE(store->startRecording(kCamera, streamDescription(), kExtradata));
  // Dropping still returns true, so callers don't see it as a failure. The checks below prove the
  // drop: the first index offset is 0 and the file size has no room for these 32 bytes.
  EXPECT_TRUE(store->savePacket(kCamera, false, 0, unit(99)));  // before any index: dropped
  const uint32_t t0 = 5000;
  for (uint32_t s = 0; s < 60; ++s) {
    ASSERT_TRUE(store->savePacket(kCamera, true, t0 + s * 1000, unit(s))) << s;
    ASSERT_TRUE(store->savePacket(kCamera, false, 0, unit(1000 + s, 48)));
    nowMs += 1000;
  }
  // 59,999 ms is still second 59, whose slot is filled, so the packet is refused and must not
  // trigger a rollover.
  ASSERT_TRUE(store->savePacket(kCamera, true, t0 + 59'999, unit(7, 16)) == false);  // second 59 taken
  EXPECT_TRUE(stored().empty());
  // Puts the clock 60,500 ms past the start while the packets span 60,000, so the report check at
  // the end shows that the extra half second does not reach endTime.
  nowMs += 500;
  ASSERT_TRUE(store->savePacket(kCamera, true, t0 + 60'000, unit(60)));
  ASSERT_EQ(stored().size(), 1u);

  std::string first = store->storageFolder() + "/" + stored()[0];
  EXPECT_EQ(stored()[0], "42_1700000000.fm");
  FmFileHeader::Parsed p = headerOf(first);
  // indexCount is the number of the last second used, not the number of entries: 60 entries give
  // 59.
  EXPECT_EQ(p.header.indexCount, 59);
  EXPECT_EQ(p.header.indexOffsets[0], 0u);
  EXPECT_EQ(p.header.indexOffsets[1], 80u);
  EXPECT_EQ(p.header.indexSizes[59], 32u);
  EXPECT_EQ(testsupport::readFile(first).size(), 708u + 60 * 80);

  ASSERT_EQ(reports.size(), 1u);
  Json::Value report = stringToJson(reports[0]);
  EXPECT_EQ(report["cameraId"].asInt(), kCamera);
  EXPECT_EQ(report["fileName"].asString(), "42_1700000000.fm");
  EXPECT_EQ(report["startTime"].asInt64(), 1'700'000'000'000);
  EXPECT_EQ(report["endTime"].asInt64() - report["startTime"].asInt64(), 60'000);
}

TEST_F(LocalStorageTest, IndexEntriesOfOneSecond) {
  ASSERT_TRUE(store->startRecording(kCamera, streamDescription(), kExtradata));
  ASSERT_TRUE(store->savePacket(kCamera, true, 1000, unit(1)));   // second 0
  ASSERT_TRUE(store->savePacket(kCamera, true, 1500, unit(2)));   // second 0 again: replaces
  // Seconds are still counted from the first packet at 1000, not from its replacement at 1500:
  // 2100 - 1000 gives second 1, while 2100 - 1500 would give second 0.
  ASSERT_TRUE(store->savePacket(kCamera, true, 2100, unit(3)));   // second 1
  EXPECT_FALSE(store->savePacket(kCamera, true, 2900, unit(4)));  // second 1 again: refused
  ASSERT_TRUE(store->savePacket(kCamera, false, 0, unit(5)));     // still written
  EXPECT_FALSE(store->savePacket(kCamera, true, 900, unit(6)));   // before the first
  // The header in the cache is kept current with the index.
  std::string cache = store->cacheFolder() + "/" + scanFolder(store->cacheFolder(), 0, true).entries[0].fileName;
  FmFileHeader::Parsed p = headerOf(cache);
  // Replacing moves the index entry but leaves the old bytes in the file: unit 1 stays at 0, and
  // second 0 now points to unit 2 at 32. The two refused units were not written, so the body holds
  // four units.
  EXPECT_EQ(p.header.indexOffsets[0], 32u);
  EXPECT_EQ(p.header.indexOffsets[1], 64u);
  EXPECT_EQ(p.header.indexCount, 1);
  std::string file = testsupport::readFile(cache);
  ASSERT_EQ(file.size(), 708u + 4 * 32);
  EXPECT_EQ(file.substr(708 + 96), unit(5));
}

TEST_F(LocalStorageTest, StorageLimitDeletesTheOldestFiles) {
  store->setStorageLimit(100);
  // 120 files of 1 MiB, oldest first (sparse: only their sizes matter).
  for (int i = 0; i < 120; ++i) {
    std::string path = store->storageFolder() + "/7_" + std::to_string(1000 + i) + ".fm";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(ftruncate(fileno(f), LocalStorage::kMiB), 0);
    fclose(f);
    // Sets distinct modification times one second apart, so "oldest" is well defined for files
    // created almost at once.
    struct timeval times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    utimes(path.c_str(), times);
  }
  ASSERT_TRUE(store->startRecording(kCamera, streamDescription(), kExtradata));
  ASSERT_TRUE(store->savePacket(kCamera, true, 1000, unit(1)));
  // 60 seconds after the first index packet, this forces the rollover that moves a file into
  // storage and applies the limit. That file is 708 + 32 = 740 bytes, so removing 20 old files
  // would leave 100 MiB + 740 bytes, still too much; a 21st goes too, and 7_1000 to 7_1020
  // disappear.
  ASSERT_TRUE(store->savePacket(kCamera, true, 61'000, unit(2)));
  FolderListing after = scanFolder(store->storageFolder(), 1, true);
  EXPECT_LE(after.totalSize, 100 * LocalStorage::kMiB);
  EXPECT_GT(after.totalSize, 99 * LocalStorage::kMiB);
  EXPECT_FALSE(pathExists(store->storageFolder() + "/7_1000.fm"));
  EXPECT_FALSE(pathExists(store->storageFolder() + "/7_1020.fm"));
  EXPECT_TRUE(pathExists(store->storageFolder() + "/7_1021.fm"));
  // The listing runs from oldest to newest by modification time, so the file just recorded comes
  // last although "42_" precedes "7_" as text.
  EXPECT_EQ(after.entries.back().fileName, "42_1700000000.fm");
}

TEST_F(LocalStorageTest, RangeReadsAcrossHeaderAndBody) {
  ASSERT_TRUE(store->startRecording(kCamera, streamDescription(), kExtradata));
  ASSERT_TRUE(store->savePacket(kCamera, true, 1000, unit(1)));
  ASSERT_TRUE(store->savePacket(kCamera, false, 0, unit(2, 100)));
  ASSERT_TRUE(store->savePacket(kCamera, true, 61'000, unit(3)));
  std::string name = stored()[0];
  std::string whole = testsupport::readFile(store->storageFolder() + "/" + name);
  // 708 header bytes plus units of 32 and 100. The packet at 61,000 opens the next file and is not
  // counted.
  ASSERT_EQ(whole.size(), 840u);

  struct Case {
    int64_t offset, length;
    int64_t expectRead;
  };
  // Offset 700 with length 20 takes 8 header bytes and 12 body bytes. Length 0 means up to the
  // end, a length past the end is shortened, and an offset at or past the end still finds the file
  // but reads nothing.
  const Case cases[] = {{700, 20, 20}, {0, 0, 840}, {800, 0, 40}, {800, 100, 40}, {840, 10, 0},
                        {5000, 0, 0}};
  for (const auto& c : cases) {
    StoredFileData d = store->openRecordingFile(name, c.offset, c.length);
    EXPECT_TRUE(d.found);
    EXPECT_EQ(d.fileSize, 840);
    EXPECT_EQ(d.bytesRead, c.expectRead) << c.offset;
    // The offset is clamped because substr throws when the start lies past the end, as 5000 would.
    EXPECT_EQ(d.data, whole.substr(std::min<size_t>(c.offset, whole.size()), c.expectRead));
  }
  EXPECT_FALSE(store->openRecordingFile("42_1.fm", 0, 0).found);
}

TEST_F(LocalStorageTest, NamesFromOutsideAreRefused) {
  // This file really exists one level above the storage folder, so "../x" and the absolute path
  // would return "secret" if names were not checked. The refusals can't be explained by a missing
  // file.
  testsupport::writeFile(dir.file("x"), "secret");
  testsupport::writeFile(store->storageFolder() + "/1_2.fm", "data");
  const std::string names[] = {"../x",   "../../x", "/etc/passwd", dir.file("x"),
                               "1_2.fm/../../x", "",        "1_2.fm\n",    "a_2.fm",
                               "1_2.fmx", ".fm",     "1_.fm"};
  for (const std::string& n : names) {
    StoredFileData d = store->openRecordingFile(n, 0, 0);
    EXPECT_FALSE(d.found) << n;
    EXPECT_TRUE(d.data.empty()) << n;
  }
  EXPECT_FALSE(store->openRecordingFile("1_2.fm", -1, 0).found);
  EXPECT_FALSE(store->openRecordingFile("1_2.fm", 0, -5).found);
  // The same name with a valid range is served, so the two refusals above come from the negative
  // offset and length.
  EXPECT_EQ(store->openRecordingFile("1_2.fm", 0, 0).data, "data");
}

TEST(FolderListing, MissingFolderSubfoldersAndSorting) {
  TempDir dir;
  FolderListing none = scanFolder(dir.file("missing"), 1, true);
  EXPECT_FALSE(none.exists);
  EXPECT_TRUE(none.entries.empty());
  testsupport::writeFile(dir.file("big"), std::string(300, 'b'));
  testsupport::writeFile(dir.file("small"), "s");
  testsupport::writeFile(dir.file("mid"), std::string(20, 'm'));
  mkdir(dir.file("sub").c_str(), 0700);
  FolderListing bySize = scanFolder(dir.path(), 2, false);
  ASSERT_EQ(bySize.entries.size(), 3u);
  EXPECT_EQ(bySize.folder, dir.path() + "/");
  // 300 + 20 + 1 bytes: the subfolder adds neither an entry nor its own size.
  EXPECT_EQ(bySize.totalSize, 321);
  EXPECT_EQ(bySize.entries[0].fileName, "big");
  EXPECT_EQ(bySize.entries[2].fileName, "small");
}

}  // namespace

namespace {

// Writes a recording in a child process that ends without finishing it, as a
// killed process would, then cuts the file inside its last packet.
std::string recordPayload(uint32_t seq) {
  // Sizes vary with seq so that records don't line up at regular offsets: seq 60 gives 100 + 780 %
  // 700 = 180 bytes. The content depends only on seq, so the parent can rebuild what the child
  // wrote.
  std::string p(100 + seq * 13 % 700, static_cast<char>(seq));
  byteorder::putBE32(reinterpret_cast<uint8_t*>(p.data()), seq);
  return p;
}

TEST(LocalStorageCrash, CutRecordingIsReadUpToItsLastWholePacketAndOthersStayIntact) {
  TempDir dir;
  const std::string root = dir.path() + "/";
  {
    // Constructing a store creates the cache and storage folders, which the files written next
    // need.
    LocalStorage first(root);
  }
  testsupport::writeFile(root + "storage/5_100.fm", std::string(5000, 'k'));
  testsupport::writeFile(root + "cache/5_101.fm", std::string(708, '\0'));  // never got a header

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LocalStorage store(root);
    LocalStorage::Hooks hooks;
    hooks.nowMs = [] { return int64_t{1'700'000'000'000}; };
    store.setHooks(hooks);
    store.init(kHeaderKey, kPacketKey);
    store.startRecording(kCamera, streamDescription(), kExtradata);
    LocalStoreSink sink(&store, kCamera);
    MediaChunkChain chain(&sink, [] { return kPacketKey; }, false);
    // 120 records 100 ms apart span 11.9 seconds, well under the minute that causes a rollover, so
    // everything stays in one cache file. Every twentieth record is a key frame.
    for (uint32_t seq = 0; seq < 120; ++seq) {
      bool key = seq % 20 == 0;
      std::string p = recordPayload(seq);
      MediaPacketHeader h{key ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo,
                          1001 + seq * 100, static_cast<uint32_t>(p.size())};
      chain.writeRecord(h, reinterpret_cast<const uint8_t*>(p.data()), key);
    }
    // _exit runs no destructors or exit handlers, so neither the child's store nor its copy of the
    // temp folder object gets to tidy up.
    _exit(0);  // no finish, no clean-up: the file stays in the cache
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));

  std::string cache = root + "cache/42_1700000000.fm";
  std::string whole = testsupport::readFile(cache);
  ASSERT_GT(whole.size(), 30'000u);
  // The payloads of records 117 to 119 total 221 + 234 + 247 = 702 bytes, so this cut can cost
  // several records. That is why the record count below is checked against bounds and not an exact
  // number.
  ASSERT_EQ(truncate(cache.c_str(), static_cast<off_t>(whole.size() - 777)), 0);

  // The constructor alone does the recovery: the cache is already empty of both files before init
  // supplies the keys. The cut recording moves to storage, the one without a header is deleted,
  // and the finished file is untouched.
  LocalStorage restarted(root);
  EXPECT_FALSE(pathExists(cache));
  EXPECT_FALSE(pathExists(root + "cache/5_101.fm"));
  EXPECT_EQ(testsupport::readFile(root + "storage/5_100.fm"), std::string(5000, 'k'));
  restarted.init(kHeaderKey, kPacketKey);
  StoredFileData data = restarted.openRecordingFile("42_1700000000.fm", 0, 0);
  ASSERT_TRUE(data.found);
  // Recovery keeps the cut file's length as it is, so leaving out the broken tail is up to the
  // reader.
  ASSERT_EQ(data.data.size(), whole.size() - 777);

  FmFileReader reader;
  ASSERT_EQ(reader.open(data.data, kHeaderKey), FmFileReader::Status::kOk);
  ASSERT_FALSE(reader.segments().empty());
  auto records = reader.records(kPacketKey);
  ASSERT_GT(records.size(), 90u);
  ASSERT_LT(records.size(), 120u);
  // Matching each record to its position from 0 shows that what was read is an unbroken run from
  // the start, with no gap or damaged record.
  for (uint32_t seq = 0; seq < records.size(); ++seq) {
    ASSERT_EQ(records[seq].payload, recordPayload(seq)) << seq;
  }
}

TEST(FmFileReader, RefusesBrokenHeadersAndIndexes) {
  std::string garbage(2000, 'x');
  FmFileReader reader;
  EXPECT_EQ(reader.open(garbage.substr(0, 100), kHeaderKey), FmFileReader::Status::kShort);
  EXPECT_EQ(reader.open(garbage, kHeaderKey), FmFileReader::Status::kBadHeader);
  t_VideoHeader h = streamDescription();
  h.indexCount = 1;
  h.indexOffsets[0] = 0;
  h.indexSizes[0] = 64;
  // Key unit 0 covers bytes 0 to 63 and unit 1 covers 32 to 63. Both fit in the 200-byte body, so
  // the overlap is the one thing wrong with the index.
  h.indexOffsets[1] = 32;  // overlaps the first key unit
  h.indexSizes[1] = 32;
  std::string file = FmFileHeader::build(h, kExtradata, kHeaderKey) + std::string(200, '\0');
  EXPECT_EQ(reader.open(file, kHeaderKey), FmFileReader::Status::kBadIndex);
  // The key has the right length and the unencrypted first four bytes still match, so the refusal
  // has to come from the decrypted part. The same file gave kBadIndex above, which shows the
  // header is checked before the index.
  EXPECT_EQ(reader.open(file, "wrong-key-16byte"), FmFileReader::Status::kBadHeader);
}

}  // namespace
