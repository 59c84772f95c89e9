#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <vector>

#include "core/media/MediaPacketHeader.h"
#include "core/media/StreamHeader.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The stream header of a 640x480 camera with SPS 67 42 00 1E 95 A0 50 7E 40 10
// (10 bytes) and PPS 68 CE 3C 80 (4 bytes), written out by hand.
Bytes handWrittenCameraHeader() {
  Bytes b(589, 0);
  const uint8_t head[] = {
      0xF1, 0x00, 0x02, 0x00,  // marker
      0x31, 0x63, 0x76, 0x61,  // MKTAG('a','v','c','1') = 0x31637661, big-endian
      0x02, 0x80, 0x01, 0xE0,  // 640 x 480
      0x61, 0x34, 0x70, 0x6D,  // MKTAG('m','p','4','a') = 0x6134706D, big-endian
      0x01,                    // channels
      0x00, 0x00, 0x1F, 0x40,  // 8000 Hz
      0x03, 0xE8,              // 1000
      0x00, 0x16,              // 22 bytes video extradata
      0x00, 0x02,              // 2 bytes audio extradata
      0x00, 0x00,              // index count
  };
  std::copy(std::begin(head), std::end(head), b.begin());
  const uint8_t extra[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1E, 0x95, 0xA0, 0x50, 0x7E,
                           0x40, 0x10, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80, 0x0D, 0x88};
  b.insert(b.end(), std::begin(extra), std::end(extra));
  return b;
}

const std::string kSps("\x67\x42\x00\x1E\x95\xA0\x50\x7E\x40\x10", 10);
const std::string kPps("\x68\xCE\x3C\x80", 4);

TEST(StreamHeader, CameraHeaderMatchesHandWrittenBytes) {
  std::string built = StreamHeader::cameraStreamHeader(640, 480, kSps, kPps);
  EXPECT_EQ(built.size(), 613u);
  EXPECT_EQ(bytesOf(built), handWrittenCameraHeader());
}

TEST(StreamHeader, CodecTagsAreTheMovTagsAndMapBack) {
  EXPECT_EQ(StreamHeader::videoCodecTag(AV_CODEC_ID_H264), 0x31637661u);  // 'avc1'
  EXPECT_EQ(StreamHeader::audioCodecTag(AV_CODEC_ID_AAC), 0x6134706Du);   // 'mp4a'
  EXPECT_EQ(StreamHeader::videoCodecId(0x31637661u), AV_CODEC_ID_H264);
  EXPECT_EQ(StreamHeader::audioCodecId(0x6134706Du), AV_CODEC_ID_AAC);
}

TEST(StreamHeader, ReadsHandWrittenHeaderAndLeavesMarkerAlone) {
  Bytes b = handWrittenCameraHeader();
  t_VideoHeader h;
  std::string video, audio;
  ASSERT_TRUE(StreamHeader::parse(b.data(), b.size(), &h, &video, &audio));
  EXPECT_EQ(Bytes(h.marker, h.marker + 4), (Bytes{0xF1, 0x00, 0x02, 0x00}));
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 480);
  EXPECT_EQ(h.audioChannels, 1);
  EXPECT_EQ(h.audioSampleRate, 8000u);
  EXPECT_EQ(h.timeScale, 1000);
  EXPECT_EQ(video, std::string("\0\0\0\1", 4) + kSps + std::string("\0\0\0\1", 4) + kPps);
  EXPECT_EQ(audio, std::string("\x0D\x88", 2));
}

TEST(StreamHeader, IndexEntriesRoundTripBigEndianAndUnusedOnesAreNotRead) {
  t_VideoHeader h = StreamHeader::cameraHeader(320, 240);
  h.indexCount = 2;
  h.indexOffsets[0] = 0;
  h.indexOffsets[2] = 0x01020304;
  h.indexSizes[2] = 0xA0B0C0D0;
  h.indexOffsets[5] = 77;  // beyond the count: written, not read back
  uint8_t raw[589];
  StreamHeader::write(h, raw);
  EXPECT_EQ(Bytes(raw + 27, raw + 29), (Bytes{0x00, 0x02}));
  EXPECT_EQ(Bytes(raw + 29 + 8, raw + 29 + 12), (Bytes{0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(Bytes(raw + 309 + 8, raw + 309 + 12), (Bytes{0xA0, 0xB0, 0xC0, 0xD0}));
  t_VideoHeader back;
  ASSERT_TRUE(StreamHeader::read(raw, sizeof raw, &back));
  EXPECT_EQ(back.indexOffsets[2], 0x01020304u);
  EXPECT_EQ(back.indexSizes[2], 0xA0B0C0D0u);
  EXPECT_EQ(back.indexOffsets[5], 0u);
}

TEST(StreamHeader, ShortOrInconsistentInputIsRefused) {
  Bytes b = handWrittenCameraHeader();
  t_VideoHeader h;
  std::string v, a;
  EXPECT_FALSE(StreamHeader::read(b.data(), 588, &h));
  EXPECT_FALSE(StreamHeader::parse(b.data(), b.size() - 1, &h, &v, &a));
}

TEST(StreamHeader, BlockIsPaddedTo708OrKeptWholeWhenLonger) {
  std::string header = StreamHeader::cameraStreamHeader(640, 480, kSps, kPps);
  std::string block = StreamHeader::block(header);
  ASSERT_EQ(block.size(), 708u);
  EXPECT_EQ(block.substr(0, 613), header);
  std::string big = StreamHeader::cameraStreamHeader(640, 480, std::string(200, 'x'), kPps);
  EXPECT_EQ(StreamHeader::block(big), big);
}

struct PacketCase {
  uint8_t type;
  uint32_t time;
  uint32_t size;
  Bytes host;
  Bytes wire;
};

TEST(MediaPacketHeader, BothFormsMatchHandWrittenBytes) {
  const PacketCase cases[] = {
      {2, 0x00012345, 0x00001388, {0x02, 0x45, 0x23, 0x01, 0x00, 0x88, 0x13, 0x00, 0x00},
       {0x82, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x13, 0x88}},
      {1, 40, 100, {0x01, 0x28, 0, 0, 0, 0x64, 0, 0, 0}, {0x81, 0, 0, 0, 0x28, 0, 0, 0, 0x64}},
      {0, 0xFFFFFFFF, 1, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0},
       {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    MediaPacketHeader h{c.type, c.time, c.size};
    uint8_t host[9], wire[9];
    h.writeHost(host);
    h.writeWire(wire);
    EXPECT_EQ(Bytes(host, host + 9), c.host);
    EXPECT_EQ(Bytes(wire, wire + 9), c.wire);
    MediaPacketHeader fromHost = MediaPacketHeader::readHost(c.host.data());
    EXPECT_EQ(fromHost.type, c.type);
    EXPECT_EQ(fromHost.time, c.time);
    EXPECT_EQ(fromHost.size, c.size);
    MediaPacketHeader fromWire;
    ASSERT_TRUE(MediaPacketHeader::readWire(c.wire.data(), &fromWire));
    EXPECT_EQ(fromWire.hostType(), c.type);
    EXPECT_EQ(fromWire.time, c.time);
    EXPECT_EQ(fromWire.size, c.size);
  }
  MediaPacketHeader h;
  const uint8_t notWire[9] = {0x02};
  const uint8_t badType[9] = {0x83};
  EXPECT_FALSE(MediaPacketHeader::readWire(notWire, &h));
  EXPECT_FALSE(MediaPacketHeader::readWire(badType, &h));
}

}  // namespace
