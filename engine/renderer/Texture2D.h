// Pixels ready for drawing: an RGBA picture (from an image or raw data) or
// a streaming YUV picture (I420, NV12 or NV21) for live video, uploaded to
// the renderer when first drawn after a change. UI thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/Ref.h"
#include "math/Size.h"

namespace cocos2d {

class Image;

class Texture2D : public Ref {
 public:
  enum class PixelFormat {
    AUTO,
    BGRA8888,
    RGBA8888,
    RGB888,
    RGB565,
    A8,
    I8,
    AI88,
    RGBA4444,
    RGB5A1,
    I420,  // planar Y, U, V (live video)
    NV12,  // Y plane, then one plane of U, V pairs (live video)
    NV21,  // Y plane, then one plane of V, U pairs (live video)
    DEFAULT = AUTO,
    NONE = -1
  };
  struct Impl;

  Texture2D();
  ~Texture2D() override;

  bool initWithImage(Image* image);
  // RGBA8888, RGB888 or A8 rows of pixelsWide x pixelsHigh; dataLen checked.
  bool initWithData(const void* data, ssize_t dataLen, PixelFormat format, int pixelsWide,
                    int pixelsHigh, const Size& contentSize);
  // Replaces a region of an RGBA texture with RGBA rows.
  bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

  // A streaming IYUV picture of width x height (even sizes).
  bool initForYUV(int width, int height);
  // The same in I420, NV12 or NV21 (decoders hand out all three).
  bool initForYUV(int width, int height, PixelFormat format);
  // Copies the three planes of one I420 picture; the newest picture wins at draw.
  bool updateYUV(const uint8_t* y, int yPitch, const uint8_t* u, int uPitch, const uint8_t* v,
                 int vPitch);
  // Copies the luma plane and the interleaved chroma plane of one NV12/NV21 picture.
  bool updateNV(const uint8_t* y, int yPitch, const uint8_t* uv, int uvPitch);
  // The colours a video picture's YUV stands for: the range of its values
  // (limited 16..235 or full 0..255) and the matrix of its standard.
  enum class YUVColour { BT601Limited, BT601Full, BT709Limited };
  void setYUVColour(YUVColour colour);
  YUVColour getYUVColour() const { return yuvColour_; }

  const Size& getContentSize() const { return contentSize_; }
  Size getContentSizeInPixels() const { return Size(static_cast<float>(width_), static_cast<float>(height_)); }
  int getPixelsWide() const { return width_; }
  int getPixelsHigh() const { return height_; }
  PixelFormat getPixelFormat() const { return format_; }
  bool hasPremultipliedAlpha() const { return false; }
  void setAntiAliasTexParameters() {}
  void setAliasTexParameters() {}
  // The file the texture came from ("" for generated ones).
  const std::string& getPath() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }
  // True for the stand-in drawn for a picture that could not be loaded.
  bool isPlaceholder() const { return placeholder_; }
  void setPlaceholder(bool placeholder) { placeholder_ = placeholder; }

  Impl* impl() { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
  int width_ = 0;
  int height_ = 0;
  YUVColour yuvColour_ = YUVColour::BT601Limited;
  Size contentSize_;
  PixelFormat format_ = PixelFormat::NONE;
  std::string path_;
  bool placeholder_ = false;
};

}  // namespace cocos2d
