/*
 * Plays the camera's side of a live stream against LiveMediaReceiver: records are built by hand,
 * encrypted by CameraCipher, handed to onStreamData and read back from the FrameQueue the receiver
 * fills. Data comes in two forms, told apart by the last argument: a unit holding one record,
 * encrypted from a zero IV, or a piece of a running chain that may be cut anywhere. A route must
 * be open with a usable key before anything is taken. After broken chain data only a unit gets the
 * stream going again. The last test checks the bounds of the stream header parser on its own.
 */
#include "player/decode/LiveMediaReceiver.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "core/media/StreamHeader.h"

namespace {

const std::string kKey = "0123456789abcdef";

// Bit 7 marks a record, and one without it is refused as malformed. Bit 0 adds audio and bit 1 a
// key frame.
constexpr uint8_t kWireVideo = 0x80;
constexpr uint8_t kWireAudio = 0x81;
constexpr uint8_t kWireKey = 0x82;

// A plain record as a camera writes it, header fields written by hand from
// the documented layout.
std::string plainRecord(uint8_t type, uint32_t time, const std::string& payload, uint32_t declared = 0xFFFFFFFF) {
  // One type byte, then the time and the payload size, each as four big-endian bytes.
  uint8_t head[9];
  head[0] = type;
  byteorder::putBE32(head + 1, time);
  // 0xFFFFFFFF stands for the payload's true size. Any other value is written as it is, which lets
  // a test announce a size that does not match.
  byteorder::putBE32(head + 5, declared == 0xFFFFFFFF ? static_cast<uint32_t>(payload.size()) : declared);
  return std::string(reinterpret_cast<char*>(head), 9) + payload;
}

// The camera's side: a unit from a zero IV, the chain from a running IV.
struct CameraCipher {
  unsigned char iv[16] = {};
  std::string unit(const std::string& plain) {
    unsigned char zero[16] = {};
    // The chain restarts at zero after a unit, as the receiver's does. The unit itself is
    // encrypted with a separate zero IV, so iv is still zero when the next chain call begins.
    memset(iv, 0, sizeof iv);
    return EncodeAESWithIV(kKey, plain, zero);
  }
  std::string chain(const std::string& plain) { return EncodeAESWithIV(kKey, plain, iv); }
};

struct Received {
  std::shared_ptr<FrameQueue> queue = std::make_shared<FrameQueue>();
  LiveMediaReceiver receiver{queue};
  Received() {
    // Live mode keeps the queue from refusing a frame because of its time, so what is missing from
    // it was refused by the receiver.
    queue->setModes(true, false);
    EXPECT_TRUE(receiver.beginRoute(kKey));
  }
  // Drains the queue, so a second call returns just what arrived since the first.
  std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (MediaFrame f = queue->pop(); !f.empty(); f = queue->pop()) {
      out.emplace_back(f.data.begin(), f.data.end());
    }
    return out;
  }
};

std::string payloadOf(size_t size, char seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

TEST(LiveMediaReceiver, ChainedRecordsComeOutTheSameWhateverTheSplit) {
  std::string plain = plainRecord(kWireKey, 1000, payloadOf(700, 'a')) +
                      plainRecord(kWireAudio, 1010, payloadOf(33, 'b')) +
                      plainRecord(kWireVideo, 1040, payloadOf(1, 'c')) +
                      plainRecord(kWireVideo, 1080, payloadOf(4000, 'd'));
  const std::vector<std::string> expected = {payloadOf(700, 'a'), payloadOf(33, 'b'), payloadOf(1, 'c'),
                                             payloadOf(4000, 'd')};
  // The records take 709, 42, 10 and 4009 bytes, 4770 together, which rounds up to 4784. The 14
  // zero bytes at the end must not count as a malformed record.
  plain.resize((plain.size() + 15) / 16 * 16, '\0');  // the sender's zero fill
  CameraCipher cam;
  std::string cipher = cam.chain(plain);
  struct Case {
    const char* name;
    std::vector<size_t> cuts;  // piece lengths; the rest goes last
  };
  // Record 2 starts at byte 709, so the cut at 712 leaves three bytes of its header in the first
  // piece. Cuts that are no multiple of 16 also split a cipher block, which the receiver must hold
  // back until the rest arrives.
  const Case cases[] = {
      {"whole", {}},
      {"block-aligned pieces", {16, 32, 64}},
      {"inside the 9-byte header of record 2", {712, 16}},
      {"inside a payload", {400}},
      {"unaligned pieces", {5, 11, 17, 3, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Received r;
    size_t at = 0;
    for (size_t n : c.cuts) {
      r.receiver.onStreamData(reinterpret_cast<const uint8_t*>(cipher.data()) + at, n, false);
      at += n;
    }
    r.receiver.onStreamData(reinterpret_cast<const uint8_t*>(cipher.data()) + at, cipher.size() - at, false);
    EXPECT_EQ(r.payloads(), expected);
    EXPECT_EQ(r.receiver.stats().malformed, 0u);
  }
  // Byte by byte as the worst split of all.
  Received r;
  for (char b : cipher) r.receiver.onStreamData(reinterpret_cast<const uint8_t*>(&b), 1, false);
  EXPECT_EQ(r.payloads(), expected);
}

TEST(LiveMediaReceiver, AUnitIsOneRecordAndRestartsTheChainFromAZeroIv) {
  CameraCipher cam;
  Received r;
  std::string first = cam.chain(plainRecord(kWireVideo, 0, payloadOf(40, 'x')) + std::string(7, '\0'));
  r.receiver.onStreamData(first, false);
  // Padding after the unit's record is ignored.
  r.receiver.onStreamData(cam.unit(plainRecord(kWireKey, 40, payloadOf(100, 'k'))), true);
  // The first chain piece had moved the IV on and the unit set it back to zero. This piece
  // decrypts correctly only if the receiver restarted its chain at the unit as well.
  std::string after = cam.chain(plainRecord(kWireVideo, 80, payloadOf(20, 'p')) + std::string(3, '\0'));
  r.receiver.onStreamData(after, false);
  EXPECT_EQ(r.payloads(), (std::vector<std::string>{payloadOf(40, 'x'), payloadOf(100, 'k'), payloadOf(20, 'p')}));
  EXPECT_EQ(r.receiver.stats().malformed, 0u);
}

TEST(LiveMediaReceiver, MalformedInputIsRefusedAndTheNextGoodUnitRecovers) {
  struct Case {
    const char* name;
    std::string cipher;
    bool unit;
  };
  CameraCipher cam;
  // Adding the 9 header bytes to 0xFFFFFFF7 gives exactly 2^32, which is 0 in 32 bits, so a length
  // check on a 32-bit sum would let that size through. The audio case announces 65537 bytes, one
  // more than 64 KiB.
  const Case cases[] = {
      {"unit of 7 bytes", std::string(7, 'z'), true},
      {"unit announcing more than it holds", cam.unit(plainRecord(kWireKey, 0, payloadOf(20, 'q'), 5000)), true},
      {"unit of size 0", cam.unit(plainRecord(kWireKey, 0, "")), true},
      {"size 0xFFFFFFF7 in the chain", cam.chain(plainRecord(kWireVideo, 0, payloadOf(20, 'q'), 0xFFFFFFF7)), false},
      {"audio over 64 KiB", cam.chain(plainRecord(kWireAudio, 0, payloadOf(20, 'q'), (64u << 10) + 1)), false},
      {"no bit 7", cam.chain(plainRecord(0x02, 0, payloadOf(40, 'q'))), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Received r;
    r.receiver.onStreamData(c.cipher, c.unit);
    // The chain after a broken record waits for a unit.
    r.receiver.onStreamData(cam.chain(plainRecord(kWireVideo, 5, payloadOf(16, 'n'))), false);
    // Neither the broken record nor the well-formed one behind it may reach the queue: once the
    // chain is broken, the receiver cannot tell where the next record starts.
    EXPECT_TRUE(r.payloads().empty());
    EXPECT_GE(r.receiver.stats().malformed, 1u);
    // A new cipher shows that recovery needs nothing from the earlier chain: the unit starts from
    // a zero IV, and the chain behind it does too.
    CameraCipher fresh;
    r.receiver.onStreamData(fresh.unit(plainRecord(kWireKey, 10, payloadOf(50, 'g'))), true);
    r.receiver.onStreamData(fresh.chain(plainRecord(kWireVideo, 50, payloadOf(30, 'h')) + std::string(7, '\0')), false);
    EXPECT_EQ(r.payloads(), (std::vector<std::string>{payloadOf(50, 'g'), payloadOf(30, 'h')}));
  }
}

TEST(LiveMediaReceiver, ARecordAtTheCapCompletesAndGarbageAfterItWaitsForAUnit) {
  CameraCipher cam;
  Received r;
  // A header promising the largest video record, its payload in 1 MiB
  // pieces, then bytes that are no record: the cut gives up on them rather
  // than buffering until a unit comes.
  r.receiver.onStreamData(cam.chain(plainRecord(kWireVideo, 0, "", LiveMediaReceiver::kMaxVideoRecord)), false);
  std::string filler(1 << 20, 'f');
  // The letter f is 0x66, with bit 7 clear, so whatever follows the completed record cannot pass
  // for a new one. Ten pieces are more than the record needs, which leaves such bytes over.
  for (int i = 0; i < 10; ++i) r.receiver.onStreamData(cam.chain(filler), false);
  auto got = r.payloads();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), LiveMediaReceiver::kMaxVideoRecord);
  // Giving up counts once, however many more pieces arrive while the receiver waits for a unit.
  EXPECT_EQ(r.receiver.stats().resyncs, 1u);
  r.receiver.onStreamData(cam.chain(plainRecord(kWireVideo, 5, payloadOf(16, 'n'))), false);
  EXPECT_TRUE(r.payloads().empty());
}

TEST(LiveMediaReceiver, NothingIsTakenOutsideARouteOrWithAnUnusableKey) {
  auto queue = std::make_shared<FrameQueue>();
  LiveMediaReceiver receiver(queue);
  CameraCipher cam;
  std::string unit = cam.unit(plainRecord(kWireKey, 0, payloadOf(30, 'u')));
  receiver.onStreamData(unit, true);
  // A key that cannot be used opens no route, so the unit sent next is ignored like the one before
  // it.
  EXPECT_FALSE(receiver.beginRoute("short key"));
  receiver.onStreamData(unit, true);
  ASSERT_TRUE(receiver.beginRoute(kKey));
  receiver.onStreamData(unit, true);
  receiver.endRoute();
  receiver.onStreamData(unit, true);
  EXPECT_EQ(queue->size(), 1u);
  // The counter is in bytes, not calls. Three of the four sends fell outside a route: before any,
  // after the refused key and after endRoute.
  EXPECT_EQ(receiver.stats().ignored, 3 * unit.size());
}

TEST(StreamHeaderCheck, RefusesWhatWouldOverrunOrDivideByZero) {
  t_VideoHeader h = StreamHeader::cameraHeader(640, 360);
  std::string good = StreamHeader::build(h, "vvvv", "aa");
  // Overwrites one 16-bit field in a copy of the good header, so each case differs from it in that
  // field alone: the time scale at 21, the extradata lengths at 23 and 25, the index count at 27.
  auto withBE16 = [&](size_t at, uint16_t v) {
    std::string s = good;
    byteorder::putBE16(reinterpret_cast<uint8_t*>(s.data()) + at, v);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    StreamHeader::Check expected;
  };
  // The good bytes carry four bytes of video and two of audio extradata. A video length of 5 makes
  // 5 + 2 = 7 where 6 are present, one byte past the end.
  const Case cases[] = {
      {"good", good, StreamHeader::Check::kOk},
      {"588 bytes", good.substr(0, 588), StreamHeader::Check::kShort},
      {"time scale 0", withBE16(21, 0), StreamHeader::Check::kTimeScale},
      {"index count 71", withBE16(27, 71), StreamHeader::Check::kIndexCount},
      {"index count 65535", withBE16(27, 65535), StreamHeader::Check::kIndexCount},
      {"video extradata past the end", withBE16(23, 5), StreamHeader::Check::kExtradata},
      {"audio extradata past the end", withBE16(25, 60000), StreamHeader::Check::kExtradata},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t_VideoHeader out;
    // The preset text shows whether a refused header leaves the caller's strings alone.
    std::string v = "untouched", a = "untouched";
    auto check = StreamHeader::parseChecked(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &out,
                                            &v, &a);
    EXPECT_EQ(check, c.expected);
    if (check == StreamHeader::Check::kOk) {
      EXPECT_EQ(v, "vvvv");
      EXPECT_EQ(a, "aa");
      EXPECT_EQ(out.width, 640);
    } else {
      EXPECT_EQ(v, "untouched");
    }
  }
}

}  // namespace
