// A home tile of 180 x 180: a picture (a camera's last live picture, or the
// tile's own icon when there is none) above a one-line caption. Owns its
// caption and picture widgets; UI thread only.
#pragma once

#include <string>

#include "home/MainIcon.h"

class MainIconImage : public MainIcon {
 public:
  // Autoreleased, or null when it cannot be built. imagePath is shown when
  // the file exists, defaultImage otherwise.
  static MainIconImage* create(const std::string& caption, const std::string& defaultImage,
                               const std::string& imagePath);
  bool init() override;
  void setContent(const std::string& caption, const std::string& defaultImage, const std::string& imagePath);

  cocos2d::ui::Text* captionText = nullptr;
  cocos2d::ui::ImageView* picture = nullptr;
  // The file the picture was loaded from.
  const std::string& pictureFile() const { return pictureFile_; }

 private:
  std::string pictureFile_;
};
