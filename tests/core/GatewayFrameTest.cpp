// Frame codec and stream splitter against byte vectors written by hand from
// the wire layout (never produced by our own writer).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GatewayVectors.h"
#include "core/base/CNetData.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/FrameCmd.h"
#include "core/link/FrameBodyHeader.h"
#include "core/link/FrameSplitter.h"
#include "core/link/GatewayFrame.h"

namespace {

struct Delivered {
  uint8_t mode;
  std::string body;
};

std::vector<Delivered> feedChunks(FrameSplitter& splitter, const std::vector<std::string>& chunks) {
  std::vector<Delivered> out;
  for (const std::string& chunk : chunks) {
    splitter.feed(chunk.data(), chunk.size(), [&](uint8_t mode, const std::string& body) {
      // The link hands on only bodies longer than the header.
      if (body.size() > FrameBodyHeader::kSize) out.push_back({mode, body});
    });
  }
  return out;
}

std::string bodyOf(const std::string& frame) { return frame.substr(6, frame.size() - 7); }

}  // namespace

TEST(CNetData, WritesBigEndianAndRefusesOverflow) {
  unsigned char buf[6] = {};
  CNetData w;
  w.init(buf, sizeof buf);
  EXPECT_EQ(w.putShort(0x1234), 2);
  EXPECT_EQ(w.putShort(0xABCD), 4);
  EXPECT_EQ(w.putInt(0x01020304), -1);
  EXPECT_EQ(w.position(), 4);
  EXPECT_EQ(w.putByte(0x1FF), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), hex("1234abcdff"));
  w.clear();
  EXPECT_EQ(w.putInt(-2), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), hex("fffffffe"));
  CNetData unattached;
  EXPECT_EQ(unattached.putByte(1), -1);
}

TEST(FrameCmd, NamesAndUnknownCodes) {
  EXPECT_EQ(getFrameCmdName(0), "FRAME_CMD_NET_ERROR");
  EXPECT_EQ(getFrameCmdName(18), "FRAME_CMD_USER_RELOGIN");
  EXPECT_EQ(getFrameCmdName(177), "FRAME_CMD_IAM_GET_KEY");
  EXPECT_EQ(getFrameCmdName(3), "FRAME_CMD_UNKNOW(0x03)");
  EXPECT_EQ(getFrameCmdName(0xAB), "FRAME_CMD_UNKNOW(0xab)");
  EXPECT_EQ(getFrameTypeName(0), "FRAME_CMD_REQ");
  EXPECT_EQ(getFrameTypeName(1), "FRAME_CMD_RES");
  EXPECT_EQ(getFrameTypeName(7), "FRAME_CMD_UNKNOW(0x07)");
}

TEST(GatewayFrameWriter, MatchesHandWrittenPlainFrame) {
  std::string body = FrameBodyHeader::buildBody(0, 0, -1, 2, 0, "{}");
  std::string frame;
  ASSERT_TRUE(GatewayFrame::wrap(0x00, body, &frame));  // any other mode goes out plain
  EXPECT_EQ(frame, kWorkedExample);
}

TEST(GatewayFrameWriter, RefusesBodiesPastTheLimit) {
  std::string frame;
  EXPECT_TRUE(GatewayFrame::wrap(0xFD, std::string(GatewayFrame::kMaxBodyLength, 'a'), &frame));
  EXPECT_EQ(frame.size(), GatewayFrame::kMaxBodyLength + 7);
  EXPECT_FALSE(GatewayFrame::wrap(0xFD, std::string(GatewayFrame::kMaxBodyLength + 1, 'a'), &frame));
}

TEST(GatewayFrameWriter, ProtectRefusesMissingKeys) {
  std::string out;
  EXPECT_FALSE(GatewayFrame::protectBody(0xFE, "body", "", "", &out));
  EXPECT_FALSE(GatewayFrame::protectBody(0xFF, "body", "", "", &out));
  EXPECT_TRUE(GatewayFrame::protectBody(0xFD, "body", "", "", &out));
  EXPECT_EQ(out, "body");
}

TEST(GatewayFrameWriter, SequenceWrapsToOne) {
  EXPECT_EQ(GatewayFrame::nextSequence(0), 1u);
  EXPECT_EQ(GatewayFrame::nextSequence(99999999), 100000000u);
  EXPECT_EQ(GatewayFrame::nextSequence(100000000), 1u);
}

TEST(FrameBodyHeader, ParsesFieldsAndIgnoresPayloadLength) {
  FrameBodyHeader h;
  std::string body = bodyOf(kFrame19);
  ASSERT_TRUE(FrameBodyHeader::parse(body, &h));
  EXPECT_EQ(h.seq, 2u);
  EXPECT_EQ(h.sender, 7);
  EXPECT_EQ(h.target, 9);
  EXPECT_EQ(h.cmd, 0x40);
  EXPECT_EQ(h.type, 1);
  // A lying length field changes nothing: the payload is the rest of the body.
  std::string lying = body;
  lying[17] = 0x55;
  EXPECT_EQ(FrameBodyHeader::payloadOf(lying), "x");
  EXPECT_FALSE(FrameBodyHeader::parse(body.substr(0, 17), &h));
}

// One stream cut at every possible point, inside the 6-byte head included,
// and byte by byte: the same three frames, once each, in order.
TEST(FrameSplitter, EveryChunkingDeliversTheSameFrames) {
  const std::string stream =
      hex("fe") + kWorkedExample + hex("fefe") + kFrame18 + kFrame19 + hex("fe") + kFramePlain2;
  const std::vector<std::string> expected = {bodyOf(kWorkedExample), bodyOf(kFrame19),
                                             bodyOf(kFramePlain2)};
  std::vector<std::vector<std::string>> chunkings;
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    chunkings.push_back({stream.substr(0, cut), stream.substr(cut)});
  }
  std::vector<std::string> bytewise;
  for (char c : stream) bytewise.emplace_back(1, c);
  chunkings.push_back(bytewise);
  for (size_t i = 0; i < chunkings.size(); ++i) {
    FrameSplitter splitter;
    std::vector<Delivered> got = feedChunks(splitter, chunkings[i]);
    ASSERT_EQ(got.size(), expected.size()) << "chunking " << i;
    for (size_t f = 0; f < expected.size(); ++f) {
      EXPECT_EQ(got[f].body, expected[f]) << "chunking " << i << " frame " << f;
      EXPECT_EQ(got[f].mode, 0xFD);
    }
    EXPECT_EQ(splitter.pendingSize(), 0u);
  }
}

// A frame whose answer closes the link (a refused channel login) ends what
// was read on that connection: neither the frames behind it in the same
// read nor a frame cut at its end may greet the next connection, whose
// first frame must arrive whole.
TEST(FrameSplitter, AClearFromTheSinkDropsTheRestOfTheRead) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // the closing frame is kFrame18
  };
  const std::string half = kFrame19.substr(0, 9);
  const Case cases[] = {
      {"a cut frame behind it", {kFrame18 + half}},
      {"a whole frame and a cut one behind it", {kFrame18 + kFrame19 + half}},
      {"it completed from pending bytes", {kFrame18.substr(0, 4), kFrame18.substr(4) + half}},
      {"the rest of the read after a heartbeat", {kFrame18 + hex("fe") + half}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSplitter splitter;
    std::vector<std::string> bodies;
    auto sink = [&](uint8_t, const std::string& body) {
      bodies.push_back(body);
      if (body == bodyOf(kFrame18)) splitter.clear();
    };
    for (const std::string& chunk : c.chunks) splitter.feed(chunk.data(), chunk.size(), sink);
    EXPECT_EQ(bodies, std::vector<std::string>{bodyOf(kFrame18)});
    EXPECT_EQ(splitter.pendingSize(), 0u);
    // The next connection's first frame: its login reply.
    splitter.feed(kFramePlain2.data(), kFramePlain2.size(), sink);
    EXPECT_EQ(bodies.back(), bodyOf(kFramePlain2));
  }
}

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> bodies;  // delivered, in order
};

TEST(FrameSplitter, RefusalsTable) {
  const std::string big = bigFrame(GatewayFrame::kMaxBodyLength);
  const std::string tooBig = hex("fffd00400001") + std::string(64, '\0');
  const std::vector<SplitCase> cases = {
      {"garbage start drops the whole chunk", {hex("41") + kWorkedExample, kFrame19}, {bodyOf(kFrame19)}},
      {"garbage after a frame drops the rest", {kWorkedExample + hex("00") + kFrame19}, {bodyOf(kWorkedExample)}},
      {"bad check byte then a good frame", {badCheck(kWorkedExample) + kFrame19, kFramePlain2},
       {bodyOf(kFramePlain2)}},
      {"mode below FD", {hex("fffc00000000") + hex("00"), kFrame19}, {bodyOf(kFrame19)}},
      {"length 4194304 is accepted", {big, kFrame19}, {bodyOf(big), bodyOf(kFrame19)}},
      {"length 4194305 is refused", {tooBig + kFrame19, kFramePlain2}, {bodyOf(kFramePlain2)}},
      {"body of 18 bytes is not delivered, 19 is", {kFrame18 + kFrame19}, {bodyOf(kFrame19)}},
      {"RSA frame skipped, its neighbours kept", {kWorkedExample + kFrameRsa + kFrame19},
       {bodyOf(kWorkedExample), bodyOf(kFrame19)}},
      {"RSA frame split across chunks", {kFrameRsa.substr(0, 10), kFrameRsa.substr(10) + kFrame19},
       {bodyOf(kFrame19)}},
      {"heartbeats only", {hex("fefefe"), hex("fe")}, {}},
  };
  for (const SplitCase& c : cases) {
    FrameSplitter splitter;
    std::vector<Delivered> got = feedChunks(splitter, c.chunks);
    ASSERT_EQ(got.size(), c.bodies.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].body == c.bodies[i]) << c.name << " #" << i;
  }
}

// What one receive brings counts as word from the server only when the
// splitter accepted something of it and refused nothing.
TEST(FrameSplitter, OnlyAcceptedBytesAreHeard) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // fed earlier
    std::string chunk;
    bool heard;
  } cases[] = {
      {"a heartbeat", {}, hex("fe"), true},
      {"a whole frame", {}, kFrame19, true},
      {"the end of a frame", {kFrame19.substr(0, 9)}, kFrame19.substr(9), true},
      {"an RSA frame this side skips", {}, kFrameRsa, true},
      {"the start of a frame", {}, kFrame19.substr(0, 9), false},
      {"a byte of a frame's head", {kFrame19.substr(0, 3)}, kFrame19.substr(3, 1), false},
      {"garbage", {}, hex("41424344"), false},
      {"garbage behind a heartbeat byte", {}, hex("fe41"), false},
      {"a frame with a bad check byte", {}, badCheck(kFrame19), false},
      {"a frame then garbage", {}, kFrame19 + hex("00"), false},
      {"nothing", {}, "", false},
  };
  for (const Case& c : cases) {
    FrameSplitter splitter;
    feedChunks(splitter, c.before);
    FrameSplitter::Stats before = splitter.stats();
    feedChunks(splitter, {c.chunk});
    EXPECT_EQ(FrameSplitter::heard(before, splitter.stats()), c.heard) << c.name;
  }
}

TEST(FrameSplitter, BigFrameArrivingInReceiveSizedChunks) {
  const std::string big = bigFrame(GatewayFrame::kMaxBodyLength);
  std::vector<std::string> chunks;
  for (size_t at = 0; at < big.size(); at += 16384) chunks.push_back(big.substr(at, 16384));
  FrameSplitter splitter;
  std::vector<Delivered> got = feedChunks(splitter, chunks);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body.size(), GatewayFrame::kMaxBodyLength);
  EXPECT_EQ(splitter.pendingSize(), 0u);
}

#include "support/TempDir.h"

// The AES body of a 0xFE frame against the openssl tool as the other side:
// AES-128-CBC, zero IV, PKCS#7 over the whole body.
TEST(GatewayFrameAes, BodyMatchesOpensslAndSurvivesTheSplitter) {
  const std::string key = hex("000102030405060708090a0b0c0d0e0f");
  const std::string plain = bodyOf(kWorkedExample);
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.file("body"), plain));
  std::string cmd = "openssl enc -aes-128-cbc -K 000102030405060708090a0b0c0d0e0f -iv "
                    "00000000000000000000000000000000 -in " + dir.file("body") + " -out " +
                    dir.file("cipher");
  ASSERT_EQ(testsupport::runCommand(cmd), 0);
  const std::string fromOpenssl = testsupport::readFile(dir.file("cipher"));
  ASSERT_EQ(fromOpenssl.size(), 32u);

  std::string ours;
  ASSERT_TRUE(GatewayFrame::protectBody(0xFE, plain, key, "", &ours));
  EXPECT_EQ(ours, fromOpenssl);

  std::string frame;
  ASSERT_TRUE(GatewayFrame::wrap(0xFE, fromOpenssl, &frame));
  FrameSplitter splitter;
  std::vector<std::string> opened;
  splitter.feed(frame.data(), frame.size(), [&](uint8_t mode, const std::string& body) {
    EXPECT_EQ(mode, 0xFE);
    opened.push_back(GatewayFrame::openBody(mode, body, key));
  });
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], plain);
  // Under the wrong key the body comes out as garbage or nothing, never the request.
  EXPECT_NE(GatewayFrame::openBody(0xFE, fromOpenssl, std::string(16, 'k')), plain);
}

// The sender always pads (PKCS#7): a last block without that padding is a
// body under another key and opens to nothing, not to a frame of noise.
TEST(GatewayFrameAes, OpensOnlyBodiesWithTheirPadding) {
  const std::string key(16, 'K');
  const std::string head(16, 'h');
  struct Case {
    const char* name;
    std::string lastBlock;  // encrypted as is, no padding added
    bool opens;
    std::string opened;
  };
  const std::vector<Case> cases = {
      {"one byte of padding", std::string(15, 'x') + "\x01", true, head + std::string(15, 'x')},
      {"a whole block of padding", std::string(16, '\x10'), true, head},
      {"last byte zero", std::string(15, 'x') + std::string(1, '\0'), false, ""},
      {"last byte past a block", std::string(15, 'x') + "\x11", false, ""},
      {"padding bytes that disagree", std::string(13, 'x') + "\x03\x02\x03", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = EncodeAES(key, head + c.lastBlock, false);
    ASSERT_EQ(body.size(), 32u);
    std::string opened = GatewayFrame::openBody(GatewayFrame::kModeAes, body, key);
    EXPECT_EQ(opened.empty(), !c.opens);
    if (c.opens) EXPECT_EQ(opened, c.opened);
  }
  // A padded body under a wrong key, and a body of no whole blocks.
  std::string padded = EncodeAES(key, std::string(40, 'p'), true);
  EXPECT_EQ(GatewayFrame::openBody(GatewayFrame::kModeAes, padded, key), std::string(40, 'p'));
  EXPECT_EQ(GatewayFrame::openBody(GatewayFrame::kModeAes, padded, std::string(16, 'W')), "");
  EXPECT_EQ(GatewayFrame::openBody(GatewayFrame::kModeAes, padded.substr(0, 20), key), "");
}
