#include "home/MainIconImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"

namespace {

constexpr const char* kCaptionFont = "fonts/arial.ttf";
constexpr int kCaptionFontSize = 24;
constexpr float kPictureWidth = 108;
// A camera's picture is saved at its full size (up to 1080 across); the tile
// shows it 108 wide. It is kept at twice that, sharp on a doubled window,
// so that a tile holds 190 KB of pixels instead of several megabytes.
constexpr int kKeptSide = 2 * static_cast<int>(kPictureWidth);

// Each kept pixel is the mean of the block of source pixels it covers.
void shrink(const cocos2d::Image& from, int width, int height, std::vector<unsigned char>* to) {
  const int w = from.getWidth(), h = from.getHeight();
  const unsigned char* src = from.getData();
  to->assign(static_cast<size_t>(width) * height * 4, 0);
  for (int y = 0; y < height; ++y) {
    const int y0 = y * h / height, y1 = std::max(y0 + 1, (y + 1) * h / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * w / width, x1 = std::max(x0 + 1, (x + 1) * w / width);
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* p = src + (static_cast<size_t>(sy) * w + x0) * 4;
        for (int sx = x0; sx < x1; ++sx, p += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      }
      const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      unsigned char* out = to->data() + (static_cast<size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) out[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
    }
  }
}

// Puts a large picture into the texture cache at the kept size under its own
// name, where the image view then finds it. Smaller ones load as they are.
void cacheShrunk(const std::string& path) {
  cocos2d::TextureCache* cache = cocos2d::Director::getInstance()->getTextureCache();
  if (cache->getTextureForKey(path)) return;
  cocos2d::Image image;
  if (!image.initWithImageFile(path)) return;
  const int w = image.getWidth(), h = image.getHeight();
  if (std::max(w, h) <= kKeptSide) return;
  const int width = std::max(1, static_cast<int>(static_cast<int64_t>(w) * kKeptSide / std::max(w, h)));
  const int height = std::max(1, static_cast<int>(static_cast<int64_t>(h) * kKeptSide / std::max(w, h)));
  std::vector<unsigned char> pixels;
  shrink(image, width, height, &pixels);
  cocos2d::Image small;
  if (!small.initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false)) return;
  cache->addImage(&small, cocos2d::FileUtils::getInstance()->fullPathForFilename(path));
}

}  // namespace

MainIconImage* MainIconImage::create(const std::string& caption, const std::string& defaultImage,
                                     const std::string& imagePath) {
  auto* tile = new (std::nothrow) MainIconImage();
  if (!tile || !tile->init()) {
    delete tile;
    return nullptr;
  }
  tile->autorelease();
  tile->setContent(caption, defaultImage, imagePath);
  return tile;
}

bool MainIconImage::init() {
  if (!cocos2d::ui::Button::init()) return false;
  setScale9Enabled(true);
  setContentSize(cocos2d::Size(kSide, kSide));
  return true;
}

void MainIconImage::setContent(const std::string& caption, const std::string& defaultImage,
                               const std::string& imagePath) {
  if (captionText) captionText->removeFromParent();
  if (picture) picture->removeFromParent();
  std::string shown = UITemplateLayout::ellipsizeText(caption, kCaptionFont, kCaptionFontSize, kSide);
  captionText = cocos2d::ui::Text::create(shown, kCaptionFont, kCaptionFontSize);
  captionText->setTextColor(whiteColor4);
  captionText->setPosition(cocos2d::Vec2(kSide / 2, 36));
  addChild(captionText);

  pictureFile_ = !imagePath.empty() && fileExists(imagePath) ? imagePath : defaultImage;
  if (pictureFile_ == imagePath) cacheShrunk(imagePath);
  picture = cocos2d::ui::ImageView::create(pictureFile_);
  float width = picture->getContentSize().width;
  if (width > 0) picture->setScale(kPictureWidth / width);
  picture->setPosition(cocos2d::Vec2(kSide / 2, 117));
  addChild(picture);
}
