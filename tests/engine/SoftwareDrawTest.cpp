// Headless frames write rectangles and pictures straight into the view's
// surface: blending, pixel edges, clipping, scaling and mirroring there must
// give what the renderer gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

constexpr int kHeight = 853;  // the harness draws the design 1:1, y up

struct Shot {
  Image image;
  // RGB at a design point (x right, y up).
  std::array<int, 3> at(int x, int y) const {
    const unsigned char* p =
        image.getData() + (static_cast<size_t>(kHeight - 1 - y) * image.getWidth() + x) * 4;
    return {p[0], p[1], p[2]};
  }
};

int blended(int src, int a, int dst) { return src * a / 255 + dst * (255 - a) / 255; }

LayerColor* addColour(Node* parent, Color4B c, float x, float y, float w, float h) {
  auto* layer = LayerColor::create(c, w, h);
  layer->setPosition(Vec2(x, y));
  parent->addChild(layer);
  return layer;
}

// A 2x2 picture: red, green on top; blue, white below.
Texture2D* quadrants() {
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  auto* tex = new Texture2D();
  tex->initWithData(px, sizeof(px), Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2));
  tex->autorelease();
  return tex;
}

const std::array<int, 3> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

}  // namespace

TEST(SoftwareDraw, TranslucentFillBlendsOverWhatIsBelow) {
  SceneHarness h;
  Scene* scene = h.run(Scene::create());
  addColour(scene, Color4B(200, 100, 50, 255), 0, 0, 640, 853);
  const int alphas[] = {1, 77, 128, 200, 254};
  for (int i = 0; i < 5; ++i) addColour(scene, Color4B(10, 220, 130, alphas[i]), 100.0f * i, 100, 50, 50);
  h.step();
  Shot s;
  ASSERT_TRUE(h.screenshot(&s.image));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(alphas[i]);
    std::array<int, 3> want{blended(10, alphas[i], 200), blended(220, alphas[i], 100), blended(130, alphas[i], 50)};
    EXPECT_EQ(s.at(100 * i + 25, 125), want);
  }
  EXPECT_EQ(s.at(75, 125), (std::array<int, 3>{200, 100, 50}));  // between them: untouched
}

TEST(SoftwareDraw, RectanglesMeetingAtAFractionalEdgeLeaveNoGapAndNoOverlap) {
  SceneHarness h;
  Scene* scene = h.run(Scene::create());
  // Half-covered pixels belong to the rectangle covering their centre.
  addColour(scene, Color4B(255, 0, 0, 128), 10.4f, 10, 20.3f, 10);
  addColour(scene, Color4B(255, 0, 0, 128), 30.7f, 10, 20, 10);
  h.step();
  Shot s;
  ASSERT_TRUE(h.screenshot(&s.image));
  int once = blended(255, 128, 0);
  for (int x = 10; x <= 50; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(s.at(x, 15)[0], once);
  }
  EXPECT_EQ(s.at(9, 15), kBlack);
  EXPECT_EQ(s.at(51, 15), kBlack);
}

TEST(SoftwareDraw, PicturesScaleMirrorAndFade) {
  struct Case {
    const char* name;
    float scaleX, scaleY;
    uint8_t opacity;
    std::array<int, 3> topLeft, topRight, bottomLeft, bottomRight;
  };
  auto half = [](const std::array<int, 3>& c) {
    return std::array<int, 3>{blended(c[0], 128, 0), blended(c[1], 128, 0), blended(c[2], 128, 0)};
  };
  const Case cases[] = {
      {"upright", 20, 20, 255, kRed, kGreen, kBlue, kWhite},
      {"mirrored left-right", -20, 20, 255, kGreen, kRed, kWhite, kBlue},
      {"upside down", 20, -20, 255, kBlue, kWhite, kRed, kGreen},
      {"half faded", 20, 20, 128, half(kRed), half(kGreen), half(kBlue), half(kWhite)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneHarness h;
    Scene* scene = h.run(Scene::create());
    Sprite* sprite = Sprite::createWithTexture(quadrants());
    sprite->setPosition(Vec2(100, 100));  // centred: covers 80..120 both ways
    sprite->setScaleX(c.scaleX);
    sprite->setScaleY(c.scaleY);
    sprite->setOpacity(c.opacity);
    scene->addChild(sprite);
    h.step();
    Shot s;
    ASSERT_TRUE(h.screenshot(&s.image));
    EXPECT_EQ(s.at(81, 118), c.topLeft);
    EXPECT_EQ(s.at(118, 118), c.topRight);
    EXPECT_EQ(s.at(81, 81), c.bottomLeft);
    EXPECT_EQ(s.at(118, 81), c.bottomRight);
    EXPECT_EQ(s.at(79, 100), kBlack);
    EXPECT_EQ(s.at(120, 100), kBlack);
  }
}

TEST(SoftwareDraw, TintedPictureMultipliesItsColours) {
  SceneHarness h;
  Scene* scene = h.run(Scene::create());
  Sprite* sprite = Sprite::createWithTexture(quadrants());
  sprite->setPosition(Vec2(100, 100));
  sprite->setScale(20);
  sprite->setColor(Color3B(255, 128, 0));
  scene->addChild(sprite);
  h.step();
  Shot s;
  ASSERT_TRUE(h.screenshot(&s.image));
  EXPECT_EQ(s.at(118, 81), (std::array<int, 3>{255, 128, 0}));  // white takes the tint
  EXPECT_EQ(s.at(118, 118), (std::array<int, 3>{0, 128, 0}));   // green keeps only its green
}

TEST(SoftwareDraw, ClippingLayoutCutsFillsAndPictures) {
  SceneHarness h;
  Scene* scene = h.run(Scene::create());
  auto* box = ui::Layout::create();
  box->setContentSize(Size(50, 50));
  box->setPosition(Vec2(100, 100));
  box->setClippingEnabled(true);
  scene->addChild(box);
  addColour(box, Color4B(255, 0, 0, 255), -20, 42, 200, 30);  // sticks out left, right and above
  Sprite* sprite = Sprite::createWithTexture(quadrants());
  sprite->setScale(40);  // covers -40..40 of the box: only its top-right (green) quarter is inside
  box->addChild(sprite);
  h.step();
  Shot s;
  ASSERT_TRUE(h.screenshot(&s.image));
  EXPECT_EQ(s.at(101, 101), kGreen);
  EXPECT_EQ(s.at(99, 101), kBlack);
  EXPECT_EQ(s.at(101, 99), kBlack);
  EXPECT_EQ(s.at(142, 120), kBlack);  // right of the picture, below the band
  EXPECT_EQ(s.at(145, 145), kRed);
  EXPECT_EQ(s.at(145, 151), kBlack);
  EXPECT_EQ(s.at(151, 145), kBlack);
}
