// Buffers that FFmpeg writes into, checked with guard bytes after each heap
// block (GuardedHeap.cpp): the test fails in a plain build too.
#include <gtest/gtest.h>

#include <cstring>

#include "GuardedHeap.h"
#include "player/render/CameraThumbnail.h"

namespace {

// A planar 4:2:0 picture of one grey, in FFmpeg's own buffers.
FramePtr greyPicture(int width, int height) {
  FramePtr f(av_frame_alloc());
  f->width = width;
  f->height = height;
  f->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? height : (height + 1) / 2;
    std::memset(f->data[plane], 128, static_cast<size_t>(f->linesize[plane]) * rows);
  }
  return f;
}

TEST(LibraryWrites, TheThumbnailScalerStaysInsideItsBuffers) {
  // Widths that are odd multiples of 8 leave a row of RGBA off swscale's
  // store width; the others are there for contrast.
  const struct {
    int width, height;
  } sizes[] = {{360, 640}, {424, 240}, {856, 480}, {1080, 1920}, {640, 360}, {1920, 1080}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
    FramePtr picture = greyPicture(s.width, s.height);
    ASSERT_TRUE(picture);
    const size_t before = guardedheap::damagedBlocks();
    int diameter = 0;
    std::vector<uint8_t> rgba = CameraThumbnail::circle(picture.get(), &diameter);
    ASSERT_EQ(rgba.size(), size_t(diameter) * diameter * 4);
    EXPECT_EQ(guardedheap::damagedBlocks(), before);
    const uint8_t* centre = &rgba[(size_t(diameter / 2) * diameter + diameter / 2) * 4];
    EXPECT_NEAR(centre[0], 128, 8);
    EXPECT_EQ(centre[3], 255);
  }
}

TEST(LibraryWrites, TheGuardSeesAWritePastTheEnd) {
  // The guard itself: a byte written just past a block is reported once
  // the block is freed.
  const size_t before = guardedheap::damagedBlocks();
  auto* block = new unsigned char[40];
  // Through a volatile pointer: the compiler must not see the overflow.
  volatile unsigned char* past = block + 40 + 7;
  testing::internal::CaptureStderr();
  *past = 0;
  delete[] block;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(guardedheap::damagedBlocks(), before + 1);
}

}  // namespace
