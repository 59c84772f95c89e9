#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/CryptoHelpers.h"
#include "core/p2p/P2PPacket.h"
#include "core/p2p/P2PStreamMessage.h"
#include "support/ByteList.h"

namespace {

using testsupport::bytes;
using Bytes = std::vector<uint8_t>;

}  // namespace

// Byte vectors written from the documented layout, so that a bug shared by
// the writer and the reader cannot pass.
TEST(P2PPacket, EncodesTheDocumentedLayout) {
  struct Case {
    const char* what;
    P2PPacket packet;
    std::string wire;
  };
  const Case cases[] = {
      {"register before an id: sender -1",
       P2PPacket(1, -1, 0, P2PPacket::registerPayload(1, 0x01020304, 41528)),
       bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 1, 2, 3, 4, 0xA2, 0x38})},
      {"register done", P2PPacket(2, 0, 1001, P2PPacket::registerDonePayload("198.18.0.1", 41527, true)),
       bytes({2, 0, 0, 0, 0, 0, 0, 0x03, 0xE9, 198, 18, 0, 1, 0xA2, 0x37, 1})},
      {"connect", P2PPacket(3, 1001, 0, P2PPacket::peerIdPayload(1002)),
       bytes({3, 0, 0, 0x03, 0xE9, 0, 0, 0, 0, 0, 0, 0x03, 0xEA})},
      {"punch request", P2PPacket(4, 0, 0, P2PPacket::addressPayload("10.0.0.7", 9000, 1001)),
       bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 7, 0x23, 0x28, 0, 0, 0x03, 0xE9})},
      {"LAN detect request with no address",
       P2PPacket(18, 0, 0, P2PPacket::addressPayload("", 41528, 7)),
       bytes({18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA2, 0x38, 0, 0, 0, 7})},
      {"request", P2PPacket(144, 5, 6, P2PPacket::requestPayload(1, 0xCAFEBABE)),
       bytes({144, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 1, 0xCA, 0xFE, 0xBA, 0xBE})},
      {"data", P2PPacket(145, 6, 5, P2PPacket::dataPayload(9, 2760, "ab", 2)),
       bytes({145, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0x0A, 0xC8, 'a', 'b'})},
      {"ack", P2PPacket(146, 5, 6, P2PPacket::ackPayload(9, 13800, 3)),
       bytes({146, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 9, 0, 0, 0x35, 0xE8, 0, 0, 0, 3})},
      {"sign off", P2PPacket(255, 1001, 0), bytes({255, 0, 0, 0x03, 0xE9, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.packet.encode(), c.wire) << c.what;
    P2PPacket back;
    ASSERT_TRUE(P2PPacket::parse(c.wire, &back)) << c.what;
    EXPECT_EQ(back.type, c.packet.type) << c.what;
    EXPECT_EQ(back.sender, c.packet.sender) << c.what;
    EXPECT_EQ(back.target, c.packet.target) << c.what;
    EXPECT_EQ(back.payload, c.packet.payload) << c.what;
  }
}

TEST(P2PPacket, ReadsPayloadFields) {
  P2PPacket p;
  ASSERT_TRUE(P2PPacket::parse(bytes({7, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 1, 20, 0x1F, 0x90, 0x80, 0, 0, 1}), &p));
  P2PPacket::Address a = p.readAddress();
  EXPECT_EQ(a.ip, "192.168.1.20");
  EXPECT_EQ(a.port, 8080);
  EXPECT_EQ(a.peerId, static_cast<int32_t>(0x80000001));

  ASSERT_TRUE(P2PPacket::parse(bytes({2, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 1, 0}), &p));
  EXPECT_EQ(p.target, 9);
  EXPECT_EQ(p.readRegisterDone().ip, "") << "0.0.0.0 means no address";
  EXPECT_FALSE(p.readRegisterDone().cone);

  ASSERT_TRUE(P2PPacket::parse(P2PPacket(146, 1, 2, P2PPacket::ackPayload(0xFFFFFFFF, 1380, 2)).encode(), &p));
  EXPECT_EQ(p.readAck().cookie, 0xFFFFFFFFu);
  EXPECT_EQ(p.readAck().offset, 1380u);
  EXPECT_EQ(p.readAck().count, 2u);
}

TEST(P2PPacket, RefusesShortOrOversizedDatagrams) {
  struct Case {
    const char* what;
    std::string wire;
  };
  const std::string piece1381(1381, 'x');
  const Case cases[] = {
      {"empty", ""},
      {"8 bytes: shorter than the header", bytes({8, 0, 0, 0, 1, 0, 0, 0})},
      {"register done without its cone byte", bytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 0, 1})},
      {"punch request of 9 payload bytes", bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 1, 0, 0, 0})},
      {"ack of 11 payload bytes", bytes({146, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"data without a byte", bytes({145, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0})},
      {"data piece over 1380 bytes", P2PPacket(145, 1, 2, P2PPacket::dataPayload(1, 0, piece1381.data(), 1381)).encode()},
  };
  for (const Case& c : cases) {
    P2PPacket p;
    EXPECT_FALSE(P2PPacket::parse(c.wire, &p)) << c.what;
  }
  P2PPacket p;
  EXPECT_TRUE(P2PPacket::parse(bytes({200, 0, 0, 0, 0, 0, 0, 0, 0}), &p)) << "unknown types need the header only";
  const std::string full(1380, 'y');
  EXPECT_TRUE(P2PPacket::parse(P2PPacket(145, 1, 2, P2PPacket::dataPayload(1, 0, full.data(), 1380)).encode(), &p));
}

// Each builder against the head written out by hand from the layout; the
// device host's key unit and stream header carry their own length fields.
TEST(P2PStreamMessage, BuildersWriteTheDocumentedHead) {
  struct Case {
    const char* what;
    std::string built;
    std::string head;
    std::string data;
  };
  const std::string block(708, 'b'), longBlock(800, 'L'), cipher(32, 'c');
  const Case cases[] = {
      {"stream header: length reads 708", P2PStreamMessage::streamHeader(0x01020304, block),
       bytes({1, 1, 2, 3, 4, 0, 0, 0x02, 0xC4}), block},
      {"a longer header still reads 708", P2PStreamMessage::streamHeader(7, longBlock),
       bytes({1, 0, 0, 0, 7, 0, 0, 0x02, 0xC4}), longBlock},
      {"key unit: the frame's payload size, not the ciphertext's", P2PStreamMessage::keyUnit(7, 20, cipher),
       bytes({2, 0, 0, 0, 7, 0, 0, 0, 20}), cipher},
      {"chunk: the ciphertext's length", P2PStreamMessage::chunk(0xA0B0C0D0, cipher),
       bytes({3, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 32}), cipher},
      {"file: no camera id", P2PStreamMessage::file(std::string(300, 'f')), bytes({1, 0, 0, 1, 0x2C}),
       std::string(300, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.built, c.head + c.data);
  }
}

TEST(P2PStreamMessage, ParseReadsWholeLiveMessages) {
  struct Case {
    const char* what;
    std::string message;
    bool ok;
    uint8_t kind;
    uint32_t cameraId;
    std::string payload;
  };
  const Case cases[] = {
      {"a chunk", bytes({3, 0x80, 0, 0, 1, 0, 0, 0, 2, 'x', 'y'}), true, 3, 0x80000001, "xy"},
      // The transport gives the length; the field is not checked against it.
      {"a key unit whose field is not its length", bytes({2, 0, 0, 0, 9, 0, 0, 0x13, 0x88, 'k'}), true, 2, 9, "k"},
      {"a header", P2PStreamMessage::streamHeader(5, "head"), true, 1, 5, "head"},
      {"nine bytes carry nothing", bytes({3, 0, 0, 0, 7, 0, 0, 0, 16}), false, 0, 0, ""},
      {"kind 0", bytes({0, 0, 0, 0, 7, 0, 0, 0, 1, 'z'}), false, 0, 0, ""},
      {"kind 4", bytes({4, 0, 0, 0, 7, 0, 0, 0, 1, 'z'}), false, 0, 0, ""},
      {"empty", "", false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P2PStreamMessage::Parsed m;
    ASSERT_EQ(P2PStreamMessage::parse(c.message, &m), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.cameraId, c.cameraId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.payload), m.payloadSize), c.payload);
  }
}

TEST(P2PStreamMessage, CutsWholeMessagesAndSkipsGarbage) {
  std::string a = P2PStreamMessage::live(1, 77, "header");
  // A key unit's field is its frame's payload size (5000), the ciphertext
  // behind it the packet head and payload in whole blocks (5024 bytes).
  std::string b = P2PStreamMessage::keyUnit(77, 5000, std::string(5024, 'u'));
  EXPECT_EQ(a.substr(0, 9), bytes({1, 0, 0, 0, 77, 0, 0, 0, 6}));
  EXPECT_EQ(b.substr(0, 9), bytes({2, 0, 0, 0, 77, 0, 0, 0x13, 0x88}));
  // A camera id of 0 and a kind of 4 are not message starts.
  std::string garbage = P2PStreamMessage::live(2, 0, "zero id") + bytes({4, 0, 0, 0, 1, 0, 0, 0, 1, 'k'});
  std::string buffer = garbage + a + b.substr(0, 100);
  std::vector<std::string> out;
  P2PStreamMessage::cut(true, buffer, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], a);
  buffer += b.substr(100);
  P2PStreamMessage::cut(true, buffer, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], b);
  EXPECT_TRUE(buffer.empty());

  std::string file = P2PStreamMessage::file("x");  // 6 bytes: still one message
  out.clear();
  P2PStreamMessage::cut(false, file, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "x");
}

TEST(P2PStreamMessage, AKeyUnitsCiphertextFollowsFromItsPayloadSize) {
  struct Row {
    uint32_t payload;
    uint64_t cipher;
  } rows[] = {{1, 16}, {7, 16}, {8, 32}, {23, 32}, {5000, 5024}, {5015, 5024}, {5016, 5040}};
  for (const Row& r : rows) EXPECT_EQ(P2PStreamMessage::keyUnitDataSize(r.payload), r.cipher) << r.payload;
  // Key units of every size in a row come out whole and in order.
  std::string stream;
  std::vector<std::string> sent;
  for (uint32_t payload = 1; payload < 80; ++payload) {
    sent.push_back(P2PStreamMessage::keyUnit(5, payload,
                                             std::string(P2PStreamMessage::keyUnitDataSize(payload), 'k')));
    stream += sent.back();
  }
  std::vector<std::string> out;
  P2PStreamMessage::cut(true, stream, &out);
  EXPECT_EQ(out, sent);
  EXPECT_TRUE(stream.empty());
}

TEST(P2PStreamMessage, RefusesLengthsBeyondTheLimit) {
  std::string head = bytes({2, 0, 0, 0, 1, 0, 0x15, 0x0F, 0x21, 'x'});  // 1,380,001
  std::vector<std::string> out;
  P2PStreamMessage::cut(true, head, &out);
  EXPECT_TRUE(out.empty());
  EXPECT_LT(head.size(), 10u) << "the head was skipped, not waited on";
}

namespace {

// The ciphertext of one key frame's record from a zero IV, as any camera
// encrypts it.
std::string keyUnitCipher(const std::string& key, uint32_t payloadSize) {
  std::string record = bytes({0x82, 0, 0, 0x0B, 0xB8});
  record += bytes({static_cast<uint8_t>(payloadSize >> 24), static_cast<uint8_t>(payloadSize >> 16),
                   static_cast<uint8_t>(payloadSize >> 8), static_cast<uint8_t>(payloadSize)});
  for (uint32_t i = 0; i < payloadSize; ++i) record.push_back(static_cast<char>(i * 13));
  unsigned char iv[16] = {};
  return EncodeAESWithIV(key, record, iv);
}

}  // namespace

// Cameras fill a key unit's length field with the frame's payload size (this
// PC's output: 00 00 13 88 for 5,000 bytes) or with the ciphertext's length
// (00 00 13 A0). Both cut whole, also where the field is a multiple of 16
// and could be either, and the message behind each stays whole.
TEST(P2PStreamMessage, KeyUnitsOfBothKindsOfCameraCutWhole) {
  const std::string key = "0123456789abcdef";
  const P2PStreamMessage::KeySource source = [&] { return key; };
  struct Row {
    const char* camera;
    uint32_t payload;
    Bytes head;  // as that camera writes it
    size_t cipher;
  } rows[] = {
      {"payload size", 5000, {2, 0, 0, 0, 77, 0, 0, 0x13, 0x88}, 5024},
      {"ciphertext length", 5000, {2, 0, 0, 0, 77, 0, 0, 0x13, 0xA0}, 5024},
      // 1600 is a payload size here: the ciphertext is 1616 bytes.
      {"payload size, a multiple of 16", 1600, {2, 0, 0, 0, 77, 0, 0, 0x06, 0x40}, 1616},
      // and a ciphertext length here (1,591 + 9 bytes of record).
      {"ciphertext length, its payload 1591", 1591, {2, 0, 0, 0, 77, 0, 0, 0x06, 0x40}, 1600},
      {"ciphertext length, its payload 7", 7, {2, 0, 0, 0, 77, 0, 0, 0, 16}, 16},
      {"payload size 16", 16, {2, 0, 0, 0, 77, 0, 0, 0, 16}, 32},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.camera);
    const std::string cipher = keyUnitCipher(key, r.payload);
    ASSERT_EQ(cipher.size(), r.cipher);
    const std::string unit = std::string(r.head.begin(), r.head.end()) + cipher;
    const std::string next = P2PStreamMessage::chunk(77, std::string(32, 'c'));
    std::string buffer = unit + next;
    std::vector<std::string> out;
    // Fed a byte at a time: the cut never runs ahead of what it can tell.
    std::string fed;
    for (char c : buffer) {
      fed.push_back(c);
      P2PStreamMessage::cut(true, fed, &out, source);
    }
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], unit);
    EXPECT_EQ(out[1], next);
    EXPECT_TRUE(fed.empty());
  }
}

// A stream header longer than its 708-byte block is sent whole while its
// field still reads 708; it is read whole, and a shorter one with its filler.
TEST(P2PStreamMessage, AStreamHeaderOver708BytesIsReadWhole) {
  for (size_t videoExtradata : {size_t{22}, size_t{119}, size_t{300}}) {
    SCOPED_TRACE(videoExtradata);
    std::string header(589 + videoExtradata + 2, 'h');
    header[0] = static_cast<char>(0xF1);  // the live stream header's marker
    header[23] = static_cast<char>(videoExtradata >> 8);
    header[24] = static_cast<char>(videoExtradata & 0xFF);
    header[25] = 0;
    header[26] = 2;
    const std::string block = header.size() < 708 ? header + std::string(708 - header.size(), 'f') : header;
    const std::string message = P2PStreamMessage::streamHeader(77, block);
    EXPECT_EQ(message.substr(0, 9), bytes({1, 0, 0, 0, 77, 0, 0, 0x02, 0xC4}));
    const std::string next = P2PStreamMessage::chunk(77, std::string(16, 'c'));
    std::string buffer = message + next;
    std::vector<std::string> out;
    P2PStreamMessage::cut(true, buffer, &out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 9 + std::max<size_t>(708, header.size()));
    EXPECT_EQ(out[1], next);
  }
}
