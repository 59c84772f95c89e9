// The webcam frame handler's BGR24 to 4:2:0 conversion: studio-range BT.601
// values written from the formulas by hand, the bottom-up row order, the
// padded rows of widths that are not a multiple of 4, and the frames it must
// refuse instead of reading past their end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SyntheticVideoSource.h"
#include "VideoSource.h"
#include "devicehost/capture/CMyClas.h"

namespace {

// A bottom-up DIB of w x h filled with one BGR colour, rows padded to 4.
std::vector<uint8_t> solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> dib(VideoSource::rowStride(w) * h, 0xEE);  // padding is never read as pixels
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib.data() + y * VideoSource::rowStride(w) + 3 * x;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return dib;
}

std::vector<uint8_t> convert(const std::vector<uint8_t>& dib, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2, 0);
  size_t n = out.size();
  EXPECT_EQ(CMyClas::convertToYuv420(dib.data(), dib.size(), w, h, out.data(), &n), 1);
  EXPECT_EQ(n, out.size());
  return out;
}

struct ColourCase {
  const char* name;
  uint8_t b, g, r;
  uint8_t y, cb, cr;
};

TEST(ColourConversion, SolidColoursGiveStudioRangeValues) {
  const ColourCase cases[] = {
      {"white", 255, 255, 255, 235, 128, 128},
      {"black", 0, 0, 0, 16, 128, 128},
      {"red", 0, 0, 255, 82, 90, 240},
      {"green", 0, 255, 0, 144, 54, 34},
      {"blue", 255, 0, 0, 41, 240, 110},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> yuv = convert(solid(2, 2, c.b, c.g, c.r), 2, 2);
    EXPECT_EQ(yuv[0], c.y);
    EXPECT_EQ(yuv[3], c.y);
    EXPECT_EQ(yuv[4], c.cb);
    EXPECT_EQ(yuv[5], c.cr);
  }
}

TEST(ColourConversion, OutputRowZeroComesFromTheLastStoredRow) {
  // Stored row 0 (the picture's bottom) is black, stored row 1 white.
  std::vector<uint8_t> dib = solid(2, 2, 0, 0, 0);
  for (int i = 0; i < 6; ++i) dib[VideoSource::rowStride(2) + i] = 255;
  std::vector<uint8_t> yuv = convert(dib, 2, 2);
  EXPECT_EQ(yuv[0], 235);  // top row of the picture: white
  EXPECT_EQ(yuv[2], 16);
}

TEST(ColourConversion, ChromaIsPointSampledCbFromOddRowsCrFromEvenRows) {
  // Picture row 0 red, row 1 blue (stored bottom-up: blue first).
  std::vector<uint8_t> dib = solid(2, 2, 255, 0, 0);
  uint8_t* top = dib.data() + VideoSource::rowStride(2);
  for (int x = 0; x < 2; ++x) {
    top[3 * x] = 0;
    top[3 * x + 2] = 255;
  }
  std::vector<uint8_t> yuv = convert(dib, 2, 2);
  EXPECT_EQ(yuv[4], 240);  // Cb of blue (row 1)
  EXPECT_EQ(yuv[5], 240);  // Cr of red (row 0)
}

TEST(ColourConversion, PaddedRowsOfNarrowPicturesDoNotSkew) {
  // 6 pixels x 3 bytes = 18, stored in 20-byte rows: without the padding
  // the second row would start 2 bytes early and turn the colours.
  const int w = 6, h = 4;
  std::vector<uint8_t> yuv = convert(solid(w, h, 0, 0, 255), w, h);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(yuv[i], 82) << "pixel " << i;
  for (int i = 0; i < w * h / 4; ++i) {
    EXPECT_EQ(yuv[w * h + i], 90);
    EXPECT_EQ(yuv[w * h + w * h / 4 + i], 240);
  }
}

TEST(ColourConversion, RefusesFramesItCannotReadWhole) {
  std::vector<uint8_t> dib = solid(4, 4, 1, 2, 3);
  std::vector<uint8_t> out(64, 0x55);
  struct Case {
    const char* name;
    const uint8_t* in;
    size_t inLength;
    int w, h;
    size_t outLength;
  } cases[] = {
      {"null input", nullptr, dib.size(), 4, 4, 24},
      {"odd width", dib.data(), dib.size(), 3, 4, 24},
      {"odd height", dib.data(), dib.size(), 4, 3, 24},
      {"zero size", dib.data(), dib.size(), 0, 0, 24},
      // A camera that fell back to a smaller size than the one reported.
      {"frame smaller than its size", dib.data(), dib.size() - 1, 4, 4, 24},
      {"output too small", dib.data(), dib.size(), 4, 4, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t n = c.outLength;
    EXPECT_EQ(CMyClas::convertToYuv420(c.in, c.inLength, c.w, c.h, out.data(), &n), 0);
    EXPECT_EQ(out[0], 0x55);  // nothing written
  }
}

// Delivers frames as a misreporting camera would: a length for another size.
class MismatchedSource : public VideoSource {
 public:
  std::string name() const override { return "mismatched"; }
  std::vector<VideoSize> sizes() override { return {{640, 480}}; }
  bool open(int, int, int) override { return open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  int width() const override { return 640; }
  int height() const override { return 480; }
  void setHandler(CVdoFrameHandler* handler) override { handler_ = handler; }
  CVdoFrameHandler* handler_ = nullptr;
  bool open_ = false;
};

TEST(ColourConversion, FrameHandlerDropsFramesShorterThanTheirSize) {
  auto source = std::make_unique<MismatchedSource>();
  MismatchedSource* camera = source.get();
  CMyClas frames(std::move(source));
  int delivered = 0;
  frames.setFramePath([&](std::vector<uint8_t>, int, int) { ++delivered; });
  ASSERT_TRUE(frames.open(640, 480, 10));
  // The 320 x 240 capability's buffer reported as 640 x 480.
  std::vector<uint8_t> small = SyntheticVideoSource::drawFrame(320, 240, 0, true);
  camera->handler_->onFrame(0, small.data(), small.size(), 640, 480);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(frames.rejectedFrames(), 1u);
  std::vector<uint8_t> whole = SyntheticVideoSource::drawFrame(640, 480, 0, true);
  camera->handler_->onFrame(0, whole.data(), whole.size(), 640, 480);
  EXPECT_EQ(delivered, 1);
  frames.setEnabled(false);
  camera->handler_->onFrame(0, whole.data(), whole.size(), 640, 480);
  EXPECT_EQ(delivered, 1);
}

}  // namespace
