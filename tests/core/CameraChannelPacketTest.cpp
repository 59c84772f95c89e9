#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/lan/CameraChannelPacket.h"
#include "support/ByteList.h"

namespace {

using testsupport::bytes;

}  // namespace

// The relayed-media body against bytes written out from its layout: the
// builders must produce them and the reader must take them apart, so a
// mistake shared by both sides cannot pass.
TEST(CameraChannelPacket, HandWrittenBodies) {
  struct Case {
    const char* what;
    std::string built;
    std::string wire;
    uint8_t kind;
    uint32_t cameraId;
    uint32_t time;
    std::string payload;
  };
  const std::string cipher(32, 'c');
  const Case cases[] = {
      {"stream header", CameraChannelPacket::streamHeader(0x01020304, "head"),
       bytes({1, 1, 2, 3, 4}) + "head", 1, 0x01020304, 0, "head"},
      {"key unit with its time", CameraChannelPacket::keyUnit(0x80000007, 0x00012345, cipher),
       bytes({2, 0x80, 0, 0, 7, 0, 1, 0x23, 0x45}) + cipher, 2, 0x80000007, 0x12345, cipher},
      {"chunk", CameraChannelPacket::chunk(9, cipher), bytes({3, 0, 0, 0, 9}) + cipher, 3, 9, 0, cipher},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.built, c.wire);
    CameraChannelPacket::Parsed p;
    ASSERT_TRUE(CameraChannelPacket::parse(c.wire, &p));
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.cameraId, c.cameraId);
    EXPECT_EQ(p.time, c.time);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.payload), p.payloadSize), c.payload);
  }
}

TEST(CameraChannelPacket, RefusesBodiesTooShortForTheirKind) {
  const std::string refused[] = {
      "",
      bytes({3, 0, 0, 0}),                 // no whole camera id
      bytes({2, 0, 0, 0, 7, 0, 0, 1}),     // key unit without a whole time
      bytes({0, 0, 0, 0, 7, 'x'}),         // kind 0
      bytes({4, 0, 0, 0, 7, 'x'}),         // kind 4
  };
  for (const std::string& body : refused) {
    CameraChannelPacket::Parsed p;
    EXPECT_FALSE(CameraChannelPacket::parse(body, &p)) << body.size() << " bytes";
  }
}
