#include "player/render/CameraThumbnail.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/TempDir.h"

namespace {

// A planar 4:2:0 picture of one colour (limited range).
FramePtr flatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  FramePtr f(av_frame_alloc());
  f->width = width;
  f->height = height;
  f->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(f.get(), 0);
  for (int row = 0; row < height; ++row) memset(f->data[0] + row * f->linesize[0], y, width);
  for (int row = 0; row < (height + 1) / 2; ++row) {
    memset(f->data[1] + row * f->linesize[1], u, (width + 1) / 2);
    memset(f->data[2] + row * f->linesize[2], v, (width + 1) / 2);
  }
  return f;
}

TEST(CameraThumbnail, TheCentreCircleOfThePictureWithClearCorners) {
  struct Case {
    int width, height, diameter;
  };
  const Case cases[] = {{20, 20, 0}, {1920, 1080, 1080}, {360, 640, 360}, {642, 362, 362}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // Pure red in BT.601 limited range.
    FramePtr picture = flatPicture(c.width, c.height, 81, 90, 240);
    int diameter = 0;
    std::vector<uint8_t> rgba = CameraThumbnail::circle(picture.get(), &diameter);
    if (c.diameter == 0) {
      EXPECT_TRUE(rgba.empty());
      continue;
    }
    ASSERT_EQ(diameter, c.diameter);
    ASSERT_EQ(rgba.size(), size_t(diameter) * diameter * 4);
    const uint8_t* centre = &rgba[(size_t(diameter / 2) * diameter + diameter / 2) * 4];
    EXPECT_GT(centre[0], 230);
    EXPECT_LT(centre[1], 25);
    EXPECT_LT(centre[2], 25);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(rgba[3], 0);  // the top left corner
  }
}

TEST(CameraThumbnail, WrittenWholeOnItsWorkerForThisUserOnly) {
  testsupport::TempDir dir;
  std::string path = dir.file("42_pub_12_902.png");
  CameraThumbnail thumbnail;
  FramePtr small = flatPicture(20, 20, 128, 128, 128);
  EXPECT_FALSE(thumbnail.start(small.get(), path));
  FramePtr picture = flatPicture(320, 180, 128, 128, 128);
  EXPECT_FALSE(thumbnail.start(picture.get(), ""));
  ASSERT_TRUE(thumbnail.start(picture.get(), path));
  thumbnail.join();
  ASSERT_TRUE(thumbnail.written());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(stat((path + ".part.png").c_str(), &st), 0);
  cocos2d::Image image;
  ASSERT_TRUE(image.initWithImageFile(path));
  EXPECT_EQ(image.getWidth(), 180);
  EXPECT_EQ(image.getHeight(), 180);
}

}  // namespace
