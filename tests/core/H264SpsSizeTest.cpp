// The picture size read from an H.264 stream's parameter sets, against
// streams FFmpeg's encoder wrote: cropped sizes, the high profiles'
// chroma formats and scaling lists, interlaced coding; and bytes that hold
// no usable parameter set.
#include <gtest/gtest.h>

#include <string>

#include "core/media/H264SpsSize.h"
#include "support/TempDir.h"

namespace {

struct SpsCase {
  const char* name;
  int width;
  int height;
  const char* options;
};

TEST(H264SpsSize, EncodedStreamsGiveTheirPictureSize) {
  const SpsCase cases[] = {
      {"1080p, cropped from 1088 rows", 1920, 1080, "-profile:v high"},
      {"baseline", 320, 240, "-profile:v baseline"},
      {"cropped columns and rows", 642, 362, "-profile:v main"},
      {"4:4:4", 640, 360, "-pix_fmt yuv444p -profile:v high444"},
      {"4:2:2", 640, 360, "-pix_fmt yuv422p -profile:v high422"},
      {"scaling lists", 640, 480, "-x264-params cqm=jvt"},
      {"interlaced", 720, 576, "-flags +ilme+ildct -x264-params interlaced=1"},
  };
  testsupport::TempDir dir;
  for (const SpsCase& c : cases) {
    const std::string path = dir.file("clip.h264");
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(c.width) +
                                "x" + std::to_string(c.height) + ":rate=25 -frames:v 1 -c:v libx264 " + c.options +
                                " -f h264 '" + path + "'";
    ASSERT_EQ(testsupport::runCommand(command), 0) << c.name;
    const std::string bytes = testsupport::readFile(path);
    int width = 0, height = 0;
    ASSERT_TRUE(H264SpsSize::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height))
        << c.name;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

TEST(H264SpsSize, BytesWithoutAWholeParameterSetGiveNothing) {
  const std::string cases[] = {
      std::string(),
      std::string("\x00\x00\x00\x01\x68\xEE\x3C\x80", 8),      // a PPS only
      std::string("\x00\x00\x00\x01\x67\x64\x00", 7),          // an SPS cut short
      std::string("\x00\x00\x01\x67\x42\x00\x1E\x00\x00\x00", 10),  // all zero bits after the level
  };
  for (const std::string& bytes : cases) {
    int width = -1, height = -1;
    EXPECT_FALSE(H264SpsSize::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height));
    EXPECT_EQ(width, -1);
  }
  int width = 0, height = 0;
  EXPECT_FALSE(H264SpsSize::read(nullptr, 10, &width, &height));
}

}  // namespace
