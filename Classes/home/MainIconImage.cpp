#include "home/MainIconImage.h"

#include "core/base/FileAccess.h"
#include "ui/LayoutValues.h"
#include "ui/UITemplateLayout.h"

namespace {

constexpr const char* kFont = "fonts/arial.ttf";
constexpr int kCaptionFontSize = 24;
constexpr float kPictureWidth = 108;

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
  std::string shown = UITemplateLayout::ellipsizeText(caption, kFont, kCaptionFontSize, kSide);
  captionText = cocos2d::ui::Text::create(shown, kFont, kCaptionFontSize);
  captionText->setTextColor(whiteColor4);
  captionText->setPosition(cocos2d::Vec2(kSide / 2, 36));
  addChild(captionText);

  pictureFile_ = !imagePath.empty() && fileExists(imagePath) ? imagePath : defaultImage;
  picture = cocos2d::ui::ImageView::create(pictureFile_);
  float width = picture->getContentSize().width;
  if (width > 0) picture->setScale(kPictureWidth / width);
  picture->setPosition(cocos2d::Vec2(kSide / 2, 117));
  addChild(picture);
}
