// Headless frames write rectangles and pictures straight into the view's
// surface: blending, pixel edges, clipping, scaling and mirroring there must
// give what the renderer gives.
#include <gtest/gtest.h>

#include <algorithm>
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

// A screen turned a quarter to the right: its fills, pictures and video
// land where the turn puts them and stay inside its turned box, and a
// child turned back draws upright again.
TEST(SoftwareDraw, TurnedLayoutDrawsAndClipsInItsOwnSpace) {
  SceneHarness h;
  Scene* scene = h.run(Scene::create());
  auto* turned = ui::Layout::create();
  turned->setContentSize(Size(200, 100));
  turned->setAnchorPoint(Vec2(0.5f, 0.5f));
  turned->setPosition(Vec2(320, 426));  // covers x 270..370, y 326..526 once turned
  turned->setRotation(90);
  turned->setClippingEnabled(true);
  scene->addChild(turned);
  // A band along its top edge, sticking out at both ends and above.
  addColour(turned, Color4B(255, 255, 0, 255), -50, 95, 300, 10);
  Sprite* picture = Sprite::createWithTexture(quadrants());
  picture->setScale(30);
  picture->setPosition(Vec2(100, 50));
  turned->addChild(picture);
  auto* upright = ui::Layout::create();
  upright->setContentSize(Size(20, 20));
  upright->setAnchorPoint(Vec2(0.5f, 0.5f));
  upright->setPosition(Vec2(30, 50));
  upright->setRotation(-90);
  turned->addChild(upright);
  Sprite* small = Sprite::createWithTexture(quadrants());
  small->setScale(10);
  small->setPosition(Vec2(10, 10));
  upright->addChild(small);
  auto* tex = new Texture2D();
  ASSERT_TRUE(tex->initForYUV(64, 48));
  Sprite* video = Sprite::createWithTexture(tex);
  tex->release();
  video->setPosition(Vec2(170, 50));
  turned->addChild(video);
  // Top half white, bottom half black.
  std::vector<uint8_t> y(64 * 48, 16), uv(32 * 24, 128);
  std::fill(y.begin(), y.begin() + 64 * 24, 235);
  ASSERT_TRUE(tex->updateYUV(y.data(), 64, uv.data(), 32, uv.data(), 32));
  h.step();
  Shot s;
  ASSERT_TRUE(h.screenshot(&s.image));
  const std::array<int, 3> kYellow{255, 255, 0};
  // The picture's top-left (red) is now its top-right, and so on round.
  EXPECT_EQ(s.at(335, 441), kRed);
  EXPECT_EQ(s.at(335, 411), kGreen);
  EXPECT_EQ(s.at(305, 411), kWhite);
  EXPECT_EQ(s.at(305, 441), kBlue);
  // The band stands along the right edge, cut at the box.
  EXPECT_EQ(s.at(367, 426), kYellow);
  EXPECT_EQ(s.at(367, 520), kYellow);
  EXPECT_EQ(s.at(367, 530), kBlack);
  EXPECT_EQ(s.at(367, 322), kBlack);
  EXPECT_EQ(s.at(373, 426), kBlack);
  // Turned back: upright again.
  EXPECT_EQ(s.at(315, 501), kRed);
  EXPECT_EQ(s.at(325, 501), kGreen);
  EXPECT_EQ(s.at(315, 491), kBlue);
  EXPECT_EQ(s.at(325, 491), kWhite);
  // The video's top (white) half is on the right.
  EXPECT_GT(s.at(335, 360)[0], 200);
  EXPECT_LT(s.at(305, 360)[0], 60);
  // Clipped at the box's bottom edge (world y 326).
  EXPECT_EQ(s.at(320, 323), kBlack);
}

// A picture turned a quarter either way, mirrored or not, shows each of its
// corners where that turn takes it.
TEST(SoftwareDraw, QuarterTurnedPicturesKeepTheirCorners) {
  struct Case {
    float rotation;
    bool mirrored;
    std::array<int, 3> topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {90, false, kBlue, kRed, kWhite, kGreen},
      {-90, false, kGreen, kWhite, kRed, kBlue},
      {90, true, kWhite, kGreen, kBlue, kRed},
      {270, true, kRed, kBlue, kGreen, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << (c.mirrored ? " mirrored" : ""));
    SceneHarness h;
    Scene* scene = h.run(Scene::create());
    Sprite* picture = Sprite::createWithTexture(quadrants());
    picture->setScale(40);
    picture->setFlippedX(c.mirrored);
    picture->setRotation(c.rotation);
    picture->setPosition(Vec2(320, 426));
    scene->addChild(picture);
    h.step();
    Shot s;
    ASSERT_TRUE(h.screenshot(&s.image));
    EXPECT_EQ(s.at(300, 446), c.topLeft);
    EXPECT_EQ(s.at(340, 446), c.topRight);
    EXPECT_EQ(s.at(300, 406), c.bottomLeft);
    EXPECT_EQ(s.at(340, 406), c.bottomRight);
  }
}
