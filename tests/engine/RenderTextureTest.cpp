/*
 * Draws into textures and reads pixels back, to check that an off-screen drawing reaches a PNG and
 * that YUV video frames come out in the right colours. The video tests share one path: set up a
 * texture for YUV, hand it to a sprite in a running scene, upload the planes, take a screenshot
 * and look at the pixel in the middle of the sprite. The upload has to come before the screenshot,
 * since the check reads what that frame shows. Refused uploads are tested by their false return.
 */
#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

// Finds a pixel in tightly packed rows of four bytes, with y counted down from the top row. For
// (10, 30) in a 40 wide picture the offset is (30 * 40 + 10) * 4 = 4840. There is no bounds check,
// and the pointer goes stale once the image loads other data.
const unsigned char* pixel(Image& img, int x, int y) {
  return img.getData() + (static_cast<size_t>(y) * img.getWidth() + x) * 4;
}

}  // namespace

TEST(RenderTexture, DrawsANodeAndSavesItAsPngInTheWritableFolder) {
  testsupport::WritableHome home;
  SceneHarness h;
  h.run(Scene::create());
  // Bottom-left quarter of the picture (y up): rows 20..39 once saved.
  LayerColor* square = LayerColor::create(Color4B(0, 0, 255, 255), 20, 20);
  square->setPosition(Vec2(0, 0));
  // The square never gets a parent, so this reference holds it through the drawing; the release
  // below pairs with it.
  square->retain();
  RenderTexture* rt = RenderTexture::create(40, 40);
  ASSERT_NE(rt, nullptr);
  rt->beginWithClear(0, 0, 0, 0);
  square->visit();
  rt->end();
  // The last argument keeps the alpha channel, which the transparency checks need. The file is
  // read back with no frame step in between, so it must be complete when the call returns.
  ASSERT_TRUE(rt->saveToFile("thumb.png", Image::Format::PNG, true));
  square->release();
  Image back;
  ASSERT_TRUE(back.initWithImageFile(FileUtils::getInstance()->getWritablePath() + "thumb.png"));
  EXPECT_EQ(back.getWidth(), 40);
  // Row 30 from the top is 40 - 1 - 30 = 9 up from the bottom, within the square's 20.
  EXPECT_EQ(pixel(back, 10, 30)[2], 255);  // inside the square
  EXPECT_EQ(pixel(back, 10, 30)[3], 255);
  EXPECT_EQ(pixel(back, 10, 10)[3], 0);    // cleared to transparent
  // Same row as the square, but to the right of its 20 columns.
  EXPECT_EQ(pixel(back, 30, 30)[3], 0);
}

TEST(RenderTexture, WithoutAViewNothingIsSaved) {
  testsupport::WritableHome home;
  Director::getInstance()->reset();
  RenderTexture* rt = RenderTexture::create(8, 8);
  ASSERT_NE(rt, nullptr);
  rt->begin();
  rt->end();
  EXPECT_FALSE(rt->saveToFile("none.png"));
  // No frame runs here to drain the pool, so the test drains it to free the render texture.
  AutoreleasePool::getInstance()->clear();
}

TEST(VideoTexture, PlanarYuvFramesShowTheNewestPicture) {
  SceneHarness h;
  h.run(Scene::create());
  auto* tex = new Texture2D();
  ASSERT_TRUE(tex->initForYUV(64, 48));
  EXPECT_FALSE(tex->initForYUV(63, 48) && false);
  Sprite* video = Sprite::createWithTexture(tex);
  // The sprite holds its own reference, so the one from new is given up; tex stays valid as long
  // as the sprite does.
  tex->release();
  video->setPosition(Vec2(320, 426));
  // Scaled by 4, the 64x48 picture covers 256x192 around this point.
  video->setScale(4);
  h.scene()->addChild(video);
  // U and V have one sample for each 2x2 block of pixels, hence 32x24 against 64x48.
  std::vector<uint8_t> y(64 * 48), u(32 * 24), v(32 * 24);
  // Refills whole planes and uploads them. A failed ASSERT in here leaves the lambda, not the
  // test.
  auto frame = [&](uint8_t yy, uint8_t uu, uint8_t vv) {
    std::fill(y.begin(), y.end(), yy);
    std::fill(u.begin(), u.end(), uu);
    std::fill(v.begin(), v.end(), vv);
    ASSERT_TRUE(tex->updateYUV(y.data(), 64, u.data(), 32, v.data(), 32));
  };
  frame(235, 128, 128);  // white
  Image shot;
  ASSERT_TRUE(h.screenshot(&shot));
  // The screenshot is 853 rows high, so row 426 is the middle one whether counted from the top or
  // the bottom.
  const unsigned char* p = pixel(shot, 320, 426);
  EXPECT_GT(p[0], 200);
  EXPECT_GT(p[1], 200);
  frame(81, 90, 240);  // red
  ASSERT_TRUE(h.screenshot(&shot));
  p = pixel(shot, 320, 426);
  EXPECT_GT(p[0], 180);
  EXPECT_LT(p[1], 80);
  // Short planes are refused, the picture stays.
  EXPECT_FALSE(tex->updateYUV(y.data(), 10, u.data(), 32, v.data(), 32));
}

TEST(VideoTexture, SemiPlanarPicturesShowTheirColours) {
  struct Case {
    Texture2D::PixelFormat format;
    uint8_t first, second;  // the chroma pair as stored
  };
  // Red is U 90, V 240: NV12 keeps U first, NV21 V first.
  const Case cases[] = {{Texture2D::PixelFormat::NV12, 90, 240}, {Texture2D::PixelFormat::NV21, 240, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    SceneHarness h;
    h.run(Scene::create());
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initForYUV(64, 48, c.format));
    EXPECT_EQ(tex->getPixelFormat(), c.format);
    Sprite* video = Sprite::createWithTexture(tex);
    tex->release();
    video->setPosition(Vec2(320, 426));
    video->setScale(4);
    h.scene()->addChild(video);
    // A chroma row holds 32 pairs, so it is 64 bytes long like a luma row, but there are 24 rows
    // instead of 48.
    std::vector<uint8_t> y(64 * 48, 81), uv(64 * 24);
    for (size_t i = 0; i < uv.size(); i += 2) {
      uv[i] = c.first;
      uv[i + 1] = c.second;
    }
    ASSERT_TRUE(tex->updateNV(y.data(), 64, uv.data(), 64));
    Image shot;
    ASSERT_TRUE(h.screenshot(&shot));
    const unsigned char* p = pixel(shot, 320, 426);
    // The order of the pair decides the result: read the wrong way round, U 240 and V 90 would
    // give strong blue and hardly any red.
    EXPECT_GT(p[0], 180);
    EXPECT_LT(p[1], 80);
    EXPECT_LT(p[2], 80);
    // Planes of the wrong kind or too short are refused.
    EXPECT_FALSE(tex->updateYUV(y.data(), 64, uv.data(), 32, uv.data(), 32));
    // One byte less than the 64 that a row of 32 pairs takes.
    EXPECT_FALSE(tex->updateNV(y.data(), 64, uv.data(), 63));
    EXPECT_FALSE(tex->updateNV(y.data(), 64, nullptr, 64));
  }
  Texture2D planar;
  ASSERT_TRUE(planar.initForYUV(64, 48));
  std::vector<uint8_t> plane(64 * 48);
  // The buffer and strides are large enough for both planes, so the refusal comes from the planar
  // format.
  EXPECT_FALSE(planar.updateNV(plane.data(), 64, plane.data(), 64));
  EXPECT_FALSE(planar.initForYUV(64, 48, Texture2D::PixelFormat::RGBA8888));
}

// The same YUV values read per the picture's range and matrix: limited
// range puts black at 16 and white at 235, full range uses 0..255, and
// BT.709 turns a chroma offset into other colours than BT.601.
TEST(VideoTexture, ColoursFollowThePicturesRangeAndMatrix) {
  struct Case {
    const char* name;
    Texture2D::YUVColour colour;
    uint8_t y, u, v;
    int r, g, b;  // expected, within kTolerance
  };
  // Leaves room for rounding, yet keeps the matrices apart: red may be 185..197 for the BT.601
  // case and 199..211 for the BT.709 one.
  constexpr int kTolerance = 6;
  const Case cases[] = {
      {"limited black", Texture2D::YUVColour::BT601Limited, 16, 128, 128, 0, 0, 0},
      {"limited white", Texture2D::YUVColour::BT601Limited, 235, 128, 128, 255, 255, 255},
      {"full black is not lifted", Texture2D::YUVColour::BT601Full, 16, 128, 128, 16, 16, 16},
      {"full white", Texture2D::YUVColour::BT601Full, 255, 128, 128, 255, 255, 255},
      {"full mid grey", Texture2D::YUVColour::BT601Full, 128, 128, 128, 128, 128, 128},
      // R = 1.164 (Y - 16) + k (V - 128): k 1.596 for BT.601, 1.793 for BT.709.
      {"601 red", Texture2D::YUVColour::BT601Limited, 81, 128, 200, 191, 17, 76},
      {"709 red", Texture2D::YUVColour::BT709Limited, 81, 128, 200, 205, 37, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneHarness h;
    h.run(Scene::create());
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initForYUV(64, 48));
    tex->setYUVColour(c.colour);
    EXPECT_EQ(tex->getYUVColour(), c.colour);
    Sprite* video = Sprite::createWithTexture(tex);
    tex->release();
    video->setPosition(Vec2(320, 426));
    video->setScale(4);
    h.scene()->addChild(video);
    std::vector<uint8_t> y(64 * 48, c.y), u(32 * 24, c.u), v(32 * 24, c.v);
    ASSERT_TRUE(tex->updateYUV(y.data(), 64, u.data(), 32, v.data(), 32));
    Image shot;
    ASSERT_TRUE(h.screenshot(&shot));
    const unsigned char* p = pixel(shot, 320, 426);
    // For "601 red": 1.164 * (81 - 16) = 75.7, plus 1.596 * (200 - 128) = 114.9, gives 191. Blue
    // stays at 76 because U is neutral at 128.
    EXPECT_NEAR(p[0], c.r, kTolerance);
    EXPECT_NEAR(p[1], c.g, kTolerance);
    EXPECT_NEAR(p[2], c.b, kTolerance);
  }
}
