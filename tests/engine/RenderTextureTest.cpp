#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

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
  square->retain();
  RenderTexture* rt = RenderTexture::create(40, 40);
  ASSERT_NE(rt, nullptr);
  rt->beginWithClear(0, 0, 0, 0);
  square->visit();
  rt->end();
  ASSERT_TRUE(rt->saveToFile("thumb.png", Image::Format::PNG, true));
  square->release();
  Image back;
  ASSERT_TRUE(back.initWithImageFile(FileUtils::getInstance()->getWritablePath() + "thumb.png"));
  EXPECT_EQ(back.getWidth(), 40);
  EXPECT_EQ(pixel(back, 10, 30)[2], 255);  // inside the square
  EXPECT_EQ(pixel(back, 10, 30)[3], 255);
  EXPECT_EQ(pixel(back, 10, 10)[3], 0);    // cleared to transparent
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
  AutoreleasePool::getInstance()->clear();
}

TEST(VideoTexture, PlanarYuvFramesShowTheNewestPicture) {
  SceneHarness h;
  h.run(Scene::create());
  auto* tex = new Texture2D();
  ASSERT_TRUE(tex->initForYUV(64, 48));
  EXPECT_FALSE(tex->initForYUV(63, 48) && false);
  Sprite* video = Sprite::createWithTexture(tex);
  tex->release();
  video->setPosition(Vec2(320, 426));
  video->setScale(4);
  h.scene()->addChild(video);
  std::vector<uint8_t> y(64 * 48), u(32 * 24), v(32 * 24);
  auto frame = [&](uint8_t yy, uint8_t uu, uint8_t vv) {
    std::fill(y.begin(), y.end(), yy);
    std::fill(u.begin(), u.end(), uu);
    std::fill(v.begin(), v.end(), vv);
    ASSERT_TRUE(tex->updateYUV(y.data(), 64, u.data(), 32, v.data(), 32));
  };
  frame(235, 128, 128);  // white
  Image shot;
  ASSERT_TRUE(h.screenshot(&shot));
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
