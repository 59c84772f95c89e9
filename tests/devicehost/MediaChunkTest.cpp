/*
 * Checks how media records become encrypted stream messages and how those messages turn back into
 * records. A record is a 9-byte header and a payload; MediaChunkChain encrypts it and hands key
 * units or chunks to a sink, which is either an in-memory recorder or one of the relay, P2P and
 * LAN sinks. A key frame written as an opener is a cipher stream of its own, and the records after
 * it share a second stream that is cut at 16-byte blocks. The result of a write therefore depends
 * on the writes before it, and pendingBytes() shows what is still held back. Further tests cover
 * message parsing, the choice of opening key frames, and the reassembler that reads the chain's
 * output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LocalStreamMessage.h"
#include "core/p2p/P2PStreamMessage.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/serve/LocalStreamSink.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "core/media/MediaChunkReassembler.h"
#include "devicehost/serve/P2PMediaSink.h"
#include "devicehost/serve/RelayChannelSink.h"
#include "devicehost/stream/SegmentOpener.h"
#include "core/media/StreamHeader.h"

namespace {

// Sixteen characters, one AES-128 key. The length matters: a test below supplies a five-character
// key and expects the write to fail.
const std::string kKey = "0123456789abcdef";
// Four different bytes, so a swapped byte order would show up in the framed headers as something
// other than 1, 2, 3, 4.
constexpr uint32_t kChunkCamera = 0x01020304;

std::string payloadOf(size_t n, char fill) {
  std::string p(n, fill);
  // A step of 7 has no factor in common with 256, so the pattern repeats only after 256 bytes.
  // Neighbouring cipher blocks thus hold different plaintext, and a block that is lost, repeated
  // or moved by one place breaks the comparison. From 'a' (97) the bytes run 97, 104, 111.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(fill + i * 7);
  return p;
}

// Remembers every message a chain sends, and can be told to fail.
class RecordingChunkSink : public IMediaChunkSink {
 public:
  // The kind values are those of the framed messages: 2 for a key unit, 3 for a chunk. Time and
  // payload size stay 0 for a chunk, because sendChunk receives neither.
  struct Message {
    uint8_t kind;
    uint32_t time;
    uint32_t payloadSize;
    std::string cipher;
  };
  Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) override {
    // The message is stored before the result is returned, so a send that reports failure is still
    // listed.
    messages.push_back({2, time, payloadSize, cipher});
    return next;
  }
  Result sendChunk(const std::string& cipher) override {
    messages.push_back({3, 0, 0, cipher});
    return next;
  }
  std::vector<Message> messages;
  Result next = Result::kSent;
};

struct ChainFixture : ::testing::Test {
  RecordingChunkSink sink;
  // The sink is declared before the chain, so it is built first and outlives the chain that holds
  // its address. The last argument is false here and true where the tests exercise the relay's
  // slow-channel behaviour.
  MediaChunkChain chain{&sink, [] { return kKey; }, false};
  // The header's size is taken from the payload, so the two cannot disagree. Whether a key frame
  // opens a segment is the caller's decision, passed as a flag; these tests do not consult
  // SegmentOpener.
  bool write(uint8_t type, uint32_t time, const std::string& payload, bool opens) {
    MediaPacketHeader h{type, time, static_cast<uint32_t>(payload.size())};
    return chain.writeRecord(h, reinterpret_cast<const uint8_t*>(payload.data()), opens);
  }
};

TEST_F(ChainFixture, KeyUnitOf5000BytesInEveryFraming) {
  std::string frame = payloadOf(5000, 'k');
  ASSERT_TRUE(write(MediaPacketHeader::kKeyFrame, 0x1234, frame, true));
  ASSERT_EQ(sink.messages.size(), 1u);
  const auto& m = sink.messages[0];
  EXPECT_EQ(m.kind, 2);
  // 9 header bytes and 5000 payload bytes make 5009, which rounds up to 314 blocks, or 5024 bytes.
  // The payload size stays 5000, so the 15 filler bytes can be told from data.
  EXPECT_EQ(m.cipher.size(), 5024u);
  EXPECT_EQ(m.payloadSize, 5000u);

  // The ciphertext is the 5009-byte record, zero-completed, from a zero IV.
  unsigned char iv[16] = {};
  std::string plain = DecodeAESWithIV(kKey, m.cipher, iv);
  EXPECT_EQ(bytesOf(plain.substr(0, 9)), (Bytes{0x82, 0, 0, 0x12, 0x34, 0, 0, 0x13, 0x88}));
  EXPECT_EQ(plain.substr(9, 5000), frame);
  EXPECT_EQ(plain.substr(5009), std::string(15, '\0'));

  // One ciphertext, three headers. The relay puts the time after the camera id, P2P puts the
  // unpadded payload size there (0x1388 = 5000), and the local framing has no camera id and gives
  // the ciphertext size (0x13A0 = 5024).
  std::string relay = CameraChannelPacket::keyUnit(kChunkCamera, 0x1234, m.cipher);
  EXPECT_EQ(relay.size(), 5033u);
  EXPECT_EQ(bytesOf(relay.substr(0, 9)), (Bytes{2, 1, 2, 3, 4, 0, 0, 0x12, 0x34}));
  std::string p2p = P2PStreamMessage::keyUnit(kChunkCamera, m.payloadSize, m.cipher);
  EXPECT_EQ(bytesOf(p2p.substr(0, 9)), (Bytes{2, 1, 2, 3, 4, 0, 0, 0x13, 0x88}));
  std::string local = LocalStreamMessage::keyUnit(m.cipher);
  EXPECT_EQ(bytesOf(local.substr(0, 5)), (Bytes{2, 0, 0, 0x13, 0xA0}));
}

TEST_F(ChainFixture, ChunksCarryWholeBlocksAndTheNextKeyFlushesZeroFilled) {
  write(MediaPacketHeader::kKeyFrame, 1500, payloadOf(100, 'a'), true);
  // Drops the opening key unit, so that index 0 below is the segment's first chunk.
  sink.messages.clear();
  write(MediaPacketHeader::kAudio, 1510, payloadOf(100, 'b'), false);  // 109 bytes
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].cipher.size(), 96u);
  // 109 bytes are six whole blocks and 13 bytes over. Those 13 join the next 1009 to make 1022,
  // which is 63 blocks (1008 bytes) and 14 left.
  EXPECT_EQ(chain.pendingBytes(), 13u);
  write(MediaPacketHeader::kVideo, 1520, payloadOf(1000, 'c'), false);  // 1009 bytes
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[1].cipher.size(), 1008u);
  EXPECT_EQ(chain.pendingBytes(), 14u);
  write(MediaPacketHeader::kKeyFrame, 2600, payloadOf(50, 'd'), true);
  // The opening key frame causes two sends: first the 14 waiting bytes, filled to one block, then
  // its own unit. The order matters because the tail belongs to the segment that is ending.
  ASSERT_EQ(sink.messages.size(), 4u);
  EXPECT_EQ(sink.messages[2].kind, 3);
  EXPECT_EQ(sink.messages[2].cipher.size(), 16u);
  EXPECT_EQ(sink.messages[3].kind, 2);

  // The three chunks decrypted back to back from a zero IV are the two
  // records and two zero bytes.
  std::string stream = sink.messages[0].cipher + sink.messages[1].cipher + sink.messages[2].cipher;
  unsigned char iv[16] = {};
  std::string plain = DecodeAESWithIV(kKey, stream, iv);
  ASSERT_EQ(plain.size(), 1120u);
  // The type byte carries 0x80 on top of the record type, so audio reads 0x81, video 0x80 and a
  // key frame 0x82.
  EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0x81);
  EXPECT_EQ(plain.substr(9, 100), payloadOf(100, 'b'));
  EXPECT_EQ(static_cast<uint8_t>(plain[109]), 0x80);
  EXPECT_EQ(plain.substr(118, 1000), payloadOf(1000, 'c'));
  EXPECT_EQ(plain.substr(1118), std::string(2, '\0'));

  // Decrypting the second chunk from a zero IV garbles its first block only.
  unsigned char zero[16] = {};
  std::string alone = DecodeAESWithIV(kKey, sink.messages[1].cipher, zero);
  // In CBC each block is combined with the ciphertext block before it. The second chunk's first
  // block needs the last block of the first chunk, while its later blocks find their predecessor
  // inside the chunk itself. A reader must therefore carry the IV from chunk to chunk.
  EXPECT_NE(alone.substr(0, 16), plain.substr(96, 16));
  EXPECT_EQ(alone.substr(16), plain.substr(112, 992));
}

TEST_F(ChainFixture, SmallRecordWaitsForAWholeBlock) {
  write(MediaPacketHeader::kKeyFrame, 1500, payloadOf(40, 'a'), true);
  size_t before = sink.messages.size();
  write(MediaPacketHeader::kAudio, 1501, payloadOf(5, 'b'), false);  // 14 bytes
  EXPECT_EQ(sink.messages.size(), before);
  write(MediaPacketHeader::kAudio, 1502, payloadOf(5, 'c'), false);  // 28 bytes
  // 14 bytes are less than a block, so nothing is sent. With the next 14 there are 28, which gives
  // one 16-byte chunk and leaves 12.
  EXPECT_EQ(sink.messages.size(), before + 1);
  EXPECT_EQ(chain.pendingBytes(), 12u);
}

// The same records through each road's framing, pinned byte for byte: a
// record's tail short of a block waits for the next record; only the next
// segment's key unit flushes it, as a 16-byte chunk ending in zeros; no
// record of size 0 and no filler inside a segment.
TEST(MediaRoads, EveryRoadCarriesTheChainExactlyAsWritten) {
  const Bytes cam = {1, 2, 3, 4};
  // Shared by the three sinks and cleared for each road, so the indexes below count from that
  // road's first message.
  std::vector<std::string> sent;
  RelayChannelSink::Transport t;
  t.sendFrame = [&](const std::string& body) {
    sent.push_back(body);
    return true;
  };
  t.isDataChannelConnected = [] { return true; };
  RelayChannelSink relay(kChunkCamera, t);
  P2PMediaSink p2p(kChunkCamera, [&](const std::string& m) {
    sent.push_back(m);
    return true;
  });
  LocalStreamSink lan([&](const std::string& bytes) {
    sent.push_back(bytes);
    return bytes.size();
  });
  struct Road {
    const char* name;
    IMediaChunkSink* sink;
    // Passed as the chain's last argument. No send is refused or slow in this test, so the
    // expected bytes follow the same pattern whether it is true or false.
    bool relayRules;
    Bytes chunkHead;     // before the ciphertext of a 96-byte chunk
    Bytes keyHead;       // before the ciphertext of the 50-byte key frame at 2600 ms
  };
  // The chunk heads differ in whether they state a length: the relay's ends after the camera id,
  // while the other two add the ciphertext size, 96. In the key heads 0x0A28 is the time 2600, 50
  // the payload size and 64 the padded record of 59 bytes.
  const Road roads[] = {
      {"relay", &relay, true, {3, 1, 2, 3, 4}, {2, 1, 2, 3, 4, 0, 0, 0x0A, 0x28}},
      {"p2p", &p2p, false, {3, 1, 2, 3, 4, 0, 0, 0, 96}, {2, 1, 2, 3, 4, 0, 0, 0, 50}},
      {"lan", &lan, false, {3, 0, 0, 0, 96}, {2, 0, 0, 0, 64}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    sent.clear();
    MediaChunkChain chain(road.sink, [] { return kKey; }, road.relayRules);
    auto write = [&](uint8_t type, uint32_t time, const std::string& payload, bool opens) {
      MediaPacketHeader h{type, time, static_cast<uint32_t>(payload.size())};
      return chain.writeRecord(h, reinterpret_cast<const uint8_t*>(payload.data()), opens);
    };
    ASSERT_TRUE(write(MediaPacketHeader::kKeyFrame, 1500, payloadOf(100, 'a'), true));
    ASSERT_EQ(sent.size(), 1u);
    // A record under a block right after the key unit: nothing yet.
    ASSERT_TRUE(write(MediaPacketHeader::kAudio, 1505, payloadOf(3, 's'), false));  // 12 bytes
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(chain.pendingBytes(), 12u);
    ASSERT_TRUE(write(MediaPacketHeader::kAudio, 1510, payloadOf(88, 'b'), false));  // 97 bytes
    ASSERT_EQ(sent.size(), 2u);
    // The 12 waiting bytes and the new 97 make 109, so 96 go out and 13 stay. This proves that the
    // small record was kept and not sent by itself.
    EXPECT_EQ(chain.pendingBytes(), 13u);
    ASSERT_TRUE(write(MediaPacketHeader::kVideo, 1520, payloadOf(1000, 'c'), false));  // 1009 bytes
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(chain.pendingBytes(), 14u);
    ASSERT_TRUE(write(MediaPacketHeader::kKeyFrame, 2600, payloadOf(50, 'd'), true));
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(chain.pendingBytes(), 0u);

    const size_t ch = road.chunkHead.size();
    EXPECT_EQ(bytesOf(sent[1].substr(0, ch)), road.chunkHead);
    EXPECT_EQ(sent[1].size(), ch + 96);
    EXPECT_EQ(sent[2].size(), ch + 1008);
    EXPECT_EQ(sent[3].size(), ch + 16);  // the 14 bytes and two zeros
    EXPECT_EQ(bytesOf(sent[4].substr(0, road.keyHead.size())), road.keyHead);
    EXPECT_EQ(sent[4].size(), road.keyHead.size() + 64);

    // The segment's chunks back to back from a zero IV: the three records,
    // then exactly two zero bytes, and nothing else.
    std::string cipher = sent[1].substr(ch) + sent[2].substr(ch) + sent[3].substr(ch);
    unsigned char iv[16] = {};
    std::string plain = DecodeAESWithIV(kKey, cipher, iv);
    MediaPacketHeader s{MediaPacketHeader::kAudio, 1505, 3}, a{MediaPacketHeader::kAudio, 1510, 88},
        v{MediaPacketHeader::kVideo, 1520, 1000};
    // The temporary strings live until the end of the full expression, so the pointers passed to
    // plainRecord stay valid during the calls. The sizes are 12 + 97 + 1009 = 1118, two short of
    // 70 blocks, hence the two zeros.
    std::string records = MediaChunkChain::plainRecord(s, reinterpret_cast<const uint8_t*>(payloadOf(3, 's').data())) +
                          MediaChunkChain::plainRecord(a, reinterpret_cast<const uint8_t*>(payloadOf(88, 'b').data())) +
                          MediaChunkChain::plainRecord(v, reinterpret_cast<const uint8_t*>(payloadOf(1000, 'c').data()));
    ASSERT_EQ(records.size(), 1118u);
    EXPECT_EQ(plain, records + std::string(2, '\0'));
    // The second key unit decrypts alone from a zero IV to its record.
    unsigned char zero[16] = {};
    std::string unit = DecodeAESWithIV(kKey, sent[4].substr(road.keyHead.size()), zero);
    EXPECT_EQ(bytesOf(unit.substr(0, 9)), (Bytes{0x82, 0, 0, 0x0A, 0x28, 0, 0, 0, 50}));
    EXPECT_EQ(unit.substr(9, 50), payloadOf(50, 'd'));
  }
}

TEST_F(ChainFixture, UnusableKeySendsNothingAndFails) {
  // The key is refused at the write, not at construction, since the chain gets it through a
  // function. Even an opening key frame then reaches the sink with nothing.
  MediaChunkChain broken(&sink, [] { return std::string("short"); }, false);
  MediaPacketHeader h{MediaPacketHeader::kKeyFrame, 2000, 20};
  std::string p = payloadOf(20, 'x');
  EXPECT_FALSE(broken.writeRecord(h, reinterpret_cast<const uint8_t*>(p.data()), true));
  EXPECT_TRUE(sink.messages.empty());
}

TEST(RelayChain, SlowOrFailingChannelSkipsToTheNextKeyUnit) {
  int64_t clock = 100;
  bool accept = true;
  bool connected = true;
  int64_t sendCost = 0;
  std::vector<std::string> bodies;
  RelayChannelSink::Transport t;
  t.sendFrame = [&](const std::string& body) {
    // Time passes inside the send itself, so the sink sees a slow transfer without the test having
    // to wait.
    clock += sendCost;
    if (accept) bodies.push_back(body);
    return accept;
  };
  t.isDataChannelConnected = [&] { return connected; };
  t.nowSeconds = [&] { return clock; };
  RelayChannelSink sink(kChunkCamera, t);
  MediaChunkChain chain(&sink, [] { return kKey; }, true);
  auto write = [&](uint8_t type, size_t n, bool opens) {
    std::string p = payloadOf(n, 'r');
    // The time is the same for every record, so only the opens flag marks a new segment here.
    MediaPacketHeader h{type, 3000, static_cast<uint32_t>(n)};
    return chain.writeRecord(h, reinterpret_cast<const uint8_t*>(p.data()), opens);
  };

  ASSERT_TRUE(write(MediaPacketHeader::kKeyFrame, 100, true));
  EXPECT_FALSE(chain.slow());
  accept = false;  // the channel starts refusing, still connected
  // 100 payload bytes make a 109-byte record, enough to force a chunk out and meet the refusal.
  // The write still returns true: a refusal on a connected channel marks the chain slow but does
  // not end it.
  EXPECT_TRUE(write(MediaPacketHeader::kVideo, 100, false));
  EXPECT_TRUE(chain.slow());
  accept = true;
  size_t sent = bodies.size();
  EXPECT_TRUE(write(MediaPacketHeader::kVideo, 100, false));  // dropped while slow
  // The channel accepts again by now, so the unchanged count shows that the chain itself holds
  // back. Resuming in mid-segment would leave a gap in the cipher stream.
  EXPECT_EQ(bodies.size(), sent);
  sendCost = 4;  // a key unit that takes 4 s keeps the relay slow
  EXPECT_TRUE(write(MediaPacketHeader::kKeyFrame, 100, true));
  EXPECT_TRUE(chain.slow());
  sendCost = 0;  // a quick one clears it
  EXPECT_TRUE(write(MediaPacketHeader::kKeyFrame, 100, true));
  EXPECT_FALSE(chain.slow());
  EXPECT_TRUE(write(MediaPacketHeader::kVideo, 100, false));
  // Kind 3 is a chunk: ordinary records flow again after the quick key unit.
  EXPECT_EQ(bodies.back()[0], 3);
  accept = false;
  connected = false;  // the data channel is gone: the relay ends
  EXPECT_FALSE(write(MediaPacketHeader::kKeyFrame, 100, true));
}

TEST(MediaFramings, StreamHeaderMessages) {
  // The parameter sets contain a zero byte, so their lengths are given explicitly; a plain C
  // string would end at the third byte.
  std::string header = StreamHeader::cameraStreamHeader(
      640, 480, std::string("\x67\x42\x00\x1E\x95\xA0\x50\x7E\x40\x10", 10),
      std::string("\x68\xCE\x3C\x80", 4));
  ASSERT_EQ(header.size(), 613u);
  std::vector<std::string> relayed, p2p, local;
  RelayChannelSink::Transport t;
  t.sendFrame = [&](const std::string& b) {
    relayed.push_back(b);
    return true;
  };
  RelayChannelSink relay(kChunkCamera, t);
  ASSERT_TRUE(relay.sendStreamHeader(header));
  // The 613-byte header travels in a fixed field of 708 bytes after the 5-byte head. The P2P
  // message below has the same field and also states its size, 0x02C4 = 708.
  ASSERT_EQ(relayed[0].size(), 5u + 708u);
  EXPECT_EQ(bytesOf(relayed[0].substr(0, 5)), (Bytes{1, 1, 2, 3, 4}));
  EXPECT_EQ(relayed[0].substr(5, 613), header);

  P2PMediaSink peer(kChunkCamera, [&](const std::string& m) {
    p2p.push_back(m);
    return true;
  });
  ASSERT_TRUE(peer.sendStreamHeader(header));
  ASSERT_EQ(p2p[0].size(), 9u + 708u);
  EXPECT_EQ(bytesOf(p2p[0].substr(0, 9)), (Bytes{1, 1, 2, 3, 4, 0, 0, 0x02, 0xC4}));

  LocalStreamSink lan([&](const std::string& bytes) {
    local.push_back(bytes);
    return bytes.size();
  });
  ASSERT_TRUE(lan.sendStreamHeader(header));
  // The local framing sends the header unpadded, with a two-byte length, low byte first: 0x0265 =
  // 613. The lengths of its media items are high byte first.
  EXPECT_EQ(bytesOf(local[0].substr(0, 2)), (Bytes{0x65, 0x02}));
  EXPECT_EQ(local[0].substr(2), header);
}

TEST(MediaFramings, ParsersRefuseShortAndUnknownMessages) {
  CameraChannelPacket::Parsed c;
  // Kind 2, camera 7, time 0x100 = 256 and one byte of ciphertext. Cut to 8 bytes, it ends inside
  // the time field and is refused.
  const uint8_t key[] = {2, 0, 0, 0, 7, 0, 0, 1, 0, 0xAA};
  ASSERT_TRUE(CameraChannelPacket::parse(key, sizeof key, &c));
  EXPECT_EQ(c.cameraId, 7u);
  EXPECT_EQ(c.time, 256u);
  EXPECT_EQ(c.payloadSize, 1u);
  EXPECT_FALSE(CameraChannelPacket::parse(key, 8, &c));
  const uint8_t unknown[] = {9, 0, 0, 0, 7};
  EXPECT_FALSE(CameraChannelPacket::parse(unknown, sizeof unknown, &c));

  P2PStreamMessage::Parsed p;
  // A chunk that announces 16 bytes but ends right after its head. A P2P message must be complete,
  // whereas the local parser below reads from a byte stream and can ask for more.
  const uint8_t nine[] = {3, 0, 0, 0, 7, 0, 0, 0, 16};
  EXPECT_FALSE(P2PStreamMessage::parse(nine, sizeof nine, &p));

  size_t used = 0;
  uint8_t kind = 0;
  std::string cipher;
  // An absurd length has to be an error and not a request for more data, or a reader would go on
  // collecting bytes that never complete the item.
  const uint8_t huge[] = {3, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(LocalStreamMessage::parseItem(huge, sizeof huge, &used, &kind, &cipher),
            LocalStreamMessage::Parse::kError);
  const uint8_t partial[] = {2, 0, 0, 0, 32, 1, 2};
  EXPECT_EQ(LocalStreamMessage::parseItem(partial, sizeof partial, &used, &kind, &cipher),
            LocalStreamMessage::Parse::kNeedMore);
}

// The two vectors run in parallel: opens[i] is the expected answer for a key frame at keyTimes[i].
struct OpenerCase {
  SegmentOpener::Rule rule;
  std::vector<uint32_t> keyTimes;
  std::vector<bool> opens;
};

TEST(SegmentOpener, RulesPerOutput) {
  // The gap counts from the last opener, not the last key frame, and must exceed 1000 ms: after
  // 1001, 2001 is exactly 1000 on and fails, while 2002 opens. The hub rule differs in its first
  // key frame, which opens at once, here at 800.
  const OpenerCase cases[] = {
      // The first opener lies past 1000 ms; each next more than 1000 ms on.
      {SegmentOpener::Rule::kCameraRelay, {55, 800, 1000, 1001, 1200, 2001, 2002, 3000, 3003},
       {false, false, false, true, false, false, true, false, true}},
      {SegmentOpener::Rule::kHubRelay, {800, 1801, 1900, 3000}, {true, true, false, true}},
      {SegmentOpener::Rule::kEveryKey, {0, 1, 2}, {true, true, true}},
  };
  for (const auto& c : cases) {
    SegmentOpener opener(c.rule);
    for (size_t i = 0; i < c.keyTimes.size(); ++i) {
      EXPECT_EQ(opener.opens(true, c.keyTimes[i]), c.opens[i]) << i;
    }
    EXPECT_FALSE(opener.opens(false, 100000));
  }
  // A viewer that joins a hub relay waits for no gap: the next key frame opens.
  {
    SegmentOpener opener(SegmentOpener::Rule::kHubRelay);
    EXPECT_TRUE(opener.opens(true, 5000));
    EXPECT_FALSE(opener.opens(true, 5100));
    opener.openAtNextKey();
    // A frame that is not a key frame neither opens a segment nor uses up the request. The key
    // frame at 5300 then opens only 300 ms after the last opener, and 5400 falls under the usual
    // gap again.
    EXPECT_FALSE(opener.opens(false, 5200));
    EXPECT_TRUE(opener.opens(true, 5300));
    EXPECT_FALSE(opener.opens(true, 5400));
  }
}

TEST_F(ChainFixture, ReassemblerGivesBackEveryRecordInOrder) {
  std::vector<std::pair<uint8_t, std::string>> sent;
  uint32_t t = 1001;
  for (int seg = 0; seg < 3; ++seg) {
    for (int i = 0; i < 12; ++i) {
      bool key = i == 0;
      uint8_t type = key ? MediaPacketHeader::kKeyFrame
                         : (i % 3 == 0 ? MediaPacketHeader::kAudio : MediaPacketHeader::kVideo);
      // Sizes run from 1 byte (i = 0, the key frames) to 1986 (i = 5), so the records end at
      // varied places within a block.
      std::string p = payloadOf(1 + (i * 397) % 2000, static_cast<char>('a' + i));
      write(type, t, p, key);
      sent.push_back({static_cast<uint8_t>(type | 0x80), p});
      t += 100;
    }
  }
  // No further key frame comes to push out the last segment's tail, so it has to be flushed by
  // hand before reading.
  chain.flush();
  MediaChunkReassembler reader(kKey);
  for (const auto& m : sink.messages) {
    ASSERT_TRUE(reader.push(m.kind, reinterpret_cast<const uint8_t*>(m.cipher.data()),
                            m.cipher.size()));
  }
  MediaChunkReassembler::Record r;
  for (const auto& s : sent) {
    ASSERT_TRUE(reader.next(&r));
    EXPECT_EQ(r.header.type, s.first);
    EXPECT_EQ(r.payload, s.second);
  }
  // The zero filler at the end of each segment must neither appear as a record nor count as
  // dropped.
  EXPECT_FALSE(reader.next(&r));
  EXPECT_EQ(reader.dropped(), 0u);
}

TEST_F(ChainFixture, ReassemblerResynchronisesAtTheNextKeyUnitAfterALostChunk) {
  for (int seg = 0; seg < 2; ++seg) {
    write(MediaPacketHeader::kKeyFrame, 2000 + seg * 2000, payloadOf(300, 'k'), true);
    for (int i = 0; i < 5; ++i) write(MediaPacketHeader::kVideo, 2001, payloadOf(250, 'v'), false);
  }
  chain.flush();
  MediaChunkReassembler reader(kKey);
  int chunks = 0;
  for (const auto& m : sink.messages) {
    // Key units do not advance the counter, which runs across both segments, so a single chunk of
    // the first segment is lost. Each video record has 259 bytes, so the gap takes the end of the
    // first and the start of the second.
    if (m.kind == 3 && ++chunks == 2) continue;  // lose the second chunk
    reader.push(m.kind, reinterpret_cast<const uint8_t*>(m.cipher.data()), m.cipher.size());
  }
  MediaChunkReassembler::Record r;
  std::vector<uint8_t> types;
  while (reader.next(&r)) types.push_back(r.header.type);
  EXPECT_GT(reader.dropped(), 0u);
  // The second segment arrives whole: its key frame and five video records.
  ASSERT_GE(types.size(), 6u);
  // Compares the last six types only; how much of the damaged first segment survives is left open.
  EXPECT_EQ(Bytes(types.end() - 6, types.end()), (Bytes{0x82, 0x80, 0x80, 0x80, 0x80, 0x80}));
}

}  // namespace
