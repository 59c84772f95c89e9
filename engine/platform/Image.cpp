/*
 * Decodes picture bytes into RGBA rows and writes such rows back to disk. Loading from a file goes
 * through the memory decoder, and that decoder and the raw path both end in initWithPixels, which
 * sets pixels and dimensions together so that they agree. Input refused along the way leaves the
 * pixels already held as they were.
 */
#include "platform/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace cocos2d {

namespace {

// Only s is folded to lower case, so the suffix must be given in lower case: "Shot.PNG" matches
// ".png".
bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool Image::initWithImageFile(const std::string& path) {
  std::string full = FileUtils::getInstance()->fullPathForFilename(path);
  if (full.empty()) return false;
  Data data = FileUtils::getInstance()->getDataFromFile(full);
  if (data.isNull()) return false;
  if (!initWithImageData(data.getBytes(), static_cast<ssize_t>(data.getSize()))) {
    log("Image: cannot decode %s", full.c_str());
    return false;
  }
  // Recorded only after a successful decode, and as the resolved path rather than the name passed
  // in.
  path_ = full;
  return true;
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
  // SDL_RWFromConstMem takes its length as an int, hence the upper bound.
  if (!data || dataLen <= 0 || dataLen > INT32_MAX) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(dataLen));
  if (!rw) return false;
  // The 1 makes SDL_image close rw itself, on failure as well.
  SDL_Surface* decoded = IMG_Load_RW(rw, 1);
  if (!decoded) return false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) return false;
  bool ok = false;
  if (rgba->w > 0 && rgba->h > 0 && rgba->w <= MAX_SIDE && rgba->h <= MAX_SIDE) {
    std::vector<uint8_t> px(static_cast<size_t>(rgba->w) * rgba->h * 4);
    // Copied row by row because a surface's pitch may include padding after each row, while
    // pixels_ has none.
    for (int row = 0; row < rgba->h; ++row) {
      std::memcpy(px.data() + static_cast<size_t>(row) * rgba->w * 4,
                  static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(row) * rgba->pitch,
                  static_cast<size_t>(rgba->w) * 4);
    }
    ok = initWithPixels(std::move(px), rgba->w, rgba->h);
  }
  SDL_FreeSurface(rgba);
  // The input's first bytes decide, not a file name; whatever is not PNG is recorded as JPG.
  bool png = dataLen >= 4 && data[0] == 0x89 && data[1] == 'P';
  format_ = png ? Format::PNG : Format::JPG;
  return ok;
}

bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height,
                            int bitsPerComponent, bool preMulti) {
  if (!data || bitsPerComponent != 8 || width <= 0 || height <= 0 || width > MAX_SIDE ||
      height > MAX_SIDE) {
    log("Image: raw data refused (%dx%d, %d bits)", width, height, bitsPerComponent);
    return false;
  }
  // Input longer than this is accepted and the extra bytes are ignored.
  size_t need = static_cast<size_t>(width) * height * 4;
  if (dataLen < 0 || static_cast<size_t>(dataLen) < need) {
    log("Image: raw data of %zd bytes for %dx%d RGBA", dataLen, width, height);
    return false;
  }
  if (!initWithPixels(std::vector<uint8_t>(data, data + need), width, height)) return false;
  format_ = Format::RAW_DATA;
  return true;
}

bool Image::initWithPixels(std::vector<uint8_t> rgba, int width, int height) {
  // The size must match exactly, since readers index the rows by width and height alone.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
  pixels_ = std::move(rgba);
  width_ = width;
  height_ = height;
  return true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) {
  if (pixels_.empty()) return false;
  bool png = endsWith(filename, ".png");
  bool jpg = endsWith(filename, ".jpg") || endsWith(filename, ".jpeg");
  if (!png && !jpg) {
    log("Image: cannot save %s (only .png and .jpg)", filename.c_str());
    return false;
  }
  // Works on a copy, so forcing alpha to 255 below leaves the image itself unchanged.
  std::vector<uint8_t> px = pixels_;
  if (isToRGB || jpg) {
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  }
  // The surface borrows px instead of copying it, so it must be freed before px goes out of scope.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), width_, height_, 32, width_ * 4,
                                                      SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  // Stays in the target's directory, because rename cannot cross file systems.
  std::string tmp = filename + ".tmp";
  int rc = png ? IMG_SavePNG(s, tmp.c_str()) : IMG_SaveJPG(s, tmp.c_str(), 90);
  SDL_FreeSurface(s);
  if (rc != 0 || std::rename(tmp.c_str(), filename.c_str()) != 0) {
    log("Image: cannot write %s: %s", filename.c_str(), IMG_GetError());
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace cocos2d
