// Decoded picture pixels, always kept as 8-bit RGBA rows (not premultiplied).
// Any thread (each object used by one thread at a time).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace cocos2d {

class Image : public Ref {
 public:
  enum class Format { JPG, PNG, TIFF, WEBP, PVR, ETC, S3TC, ATITC, TGA, RAW_DATA, UNKNOWN };

  // Pictures beyond this side length are refused (a broken header must not
  // turn into a huge allocation).
  static const int MAX_SIDE = 16384;

  Image() = default;

  // PNG or JPEG from a file (resolved through FileUtils) or from memory.
  bool initWithImageFile(const std::string& path);
  bool initWithImageData(const unsigned char* data, ssize_t dataLen);
  // Raw RGBA (bitsPerComponent 8, 4 components); dataLen must hold w*h*4.
  bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                       int bitsPerComponent, bool preMulti = false);

  unsigned char* getData() { return pixels_.data(); }
  const unsigned char* getData() const { return pixels_.data(); }
  ssize_t getDataLen() const { return static_cast<ssize_t>(pixels_.size()); }
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  bool hasAlpha() const { return true; }
  bool isPremultipliedAlpha() const { return false; }
  int getBitPerPixel() const { return 32; }
  Format getFileType() const { return format_; }
  const std::string& getFilePath() const { return path_; }

  // PNG when the name ends in .png (alpha kept unless isToRGB), JPEG for
  // .jpg/.jpeg. Written to a temporary name and renamed into place.
  bool saveToFile(const std::string& filename, bool isToRGB = true);

  // Engine-internal: takes over RGBA rows.
  bool initWithPixels(std::vector<uint8_t> rgba, int width, int height);

 private:
  std::vector<uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  Format format_ = Format::UNKNOWN;
  std::string path_;
};

}  // namespace cocos2d
