/*
 * Keeps a texture's pixels in memory and makes the SDL copy when a draw first asks for it. The
 * init and update methods change the pixels and raise a version; deviceTexture compares it with
 * the version last uploaded and refills the SDL texture when they differ. Images are stored as
 * RGBA and video frames as packed luma and chroma planes. A shared set of the objects holding an
 * SDL texture lets a renderer's copies be dropped before it is destroyed, after which they can be
 * rebuilt from the pixels.
 */
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/Log.h"
#include "platform/Image.h"
#include "renderer/Renderer.h"
#include "renderer/internal/SdlTexture.h"

namespace cocos2d {

namespace {

// Holds plain pointers and owns nothing; dropDevice takes an entry out again when its SDL texture
// goes.
std::unordered_set<Texture2D::Impl*>& tracked() {
  static std::unordered_set<Texture2D::Impl*> set;
  return set;
}

bool sizeOk(int w, int h) { return w > 0 && h > 0 && w <= Image::MAX_SIDE && h <= Image::MAX_SIDE; }

}  // namespace

void trackDeviceTexture(Texture2D::Impl* impl) { tracked().insert(impl); }
void untrackDeviceTexture(Texture2D::Impl* impl) { tracked().erase(impl); }

void dropDeviceTexturesOf(SDL_Renderer* renderer) {
  // Collected first because dropDevice erases from the tracked set, which would break a loop
  // running over it.
  std::vector<Texture2D::Impl*> victims;
  for (auto* impl : tracked()) {
    if (impl->owner == renderer) victims.push_back(impl);
  }
  for (auto* impl : victims) impl->dropDevice();
}

// The pixels stay, so an ordinary texture is rebuilt on its next draw. A render target loses its
// drawing, and deviceTexture gives null for it until pushTarget makes a new one.
void Texture2D::Impl::dropDevice() {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
  owner = nullptr;
  uploaded = 0;
  untrackDeviceTexture(this);
}

namespace {

// SDL reads its conversion mode when a YUV texture is made (accelerated
// renderers pick their shader then) and when it is filled (the software
// renderer converts then): the picture's own mode holds for both steps,
// and the process-wide setting is put back after.
class YUVModeScope {
 public:
  // The old mode is read before the body changes it. For a picture that is not YUV nothing is set
  // or restored.
  YUVModeScope(bool yuv, SDL_YUV_CONVERSION_MODE mode) : active_(yuv), saved_(SDL_GetYUVConversionMode()) {
    if (active_) SDL_SetYUVConversionMode(mode);
  }
  ~YUVModeScope() {
    if (active_) SDL_SetYUVConversionMode(saved_);
  }

 private:
  bool active_;
  SDL_YUV_CONVERSION_MODE saved_;
};

}  // namespace

SDL_Texture* deviceTexture(Texture2D* tex, SDL_Renderer* renderer) {
  Texture2D::Impl* impl = tex->impl();
  YUVModeScope mode(impl->yuv, impl->yuvMode);
  // A render target's content exists only on the device, so there is nothing to upload and no way
  // to move it to another renderer.
  if (impl->target) return impl->owner == renderer ? impl->texture : nullptr;
  // One SDL texture is held at a time; drawing with a second renderer discards the first one's
  // copy.
  if (impl->owner != renderer) impl->dropDevice();
  int w = tex->getPixelsWide(), h = tex->getPixelsHigh();
  if (!impl->texture) {
    Uint32 format = impl->yuv ? impl->videoFormat : SDL_PIXELFORMAT_RGBA32;
    impl->texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!impl->texture) {
      log("Texture2D: cannot create a %dx%d texture: %s", w, h, SDL_GetError());
      return nullptr;
    }
    SDL_SetTextureBlendMode(impl->texture, SDL_BLENDMODE_BLEND);
    impl->owner = renderer;
    impl->uploaded = 0;
    trackDeviceTexture(impl);
  }
  if (impl->uploaded != impl->version) {
    if (impl->yuv && impl->videoFormat != SDL_PIXELFORMAT_IYUV) {
      const uint8_t* y = impl->pixels.data();
      SDL_UpdateNVTexture(impl->texture, nullptr, y, w, y + static_cast<size_t>(w) * h, w);
    } else if (impl->yuv) {
      // The planes lie end to end. At 64 by 32, Y takes 2048 bytes, U starts at 2048 and V at
      // 2560, with 32 bytes to a chroma row.
      const uint8_t* y = impl->pixels.data();
      const uint8_t* u = y + static_cast<size_t>(w) * h;
      const uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
      SDL_UpdateYUVTexture(impl->texture, nullptr, y, w, u, w / 2, v, w / 2);
    } else {
      SDL_UpdateTexture(impl->texture, nullptr, impl->pixels.data(), w * 4);
    }
    impl->uploaded = impl->version;
  }
  return impl->texture;
}

Texture2D::Texture2D() : impl_(std::make_unique<Impl>()) {}
Texture2D::~Texture2D() = default;

bool Texture2D::initWithImage(Image* image) {
  if (!image || image->getWidth() <= 0) return false;
  return initWithData(image->getData(), image->getDataLen(), PixelFormat::RGBA8888, image->getWidth(),
                      image->getHeight(),
                      Size(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())));
}

bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat format, int pixelsWide,
                             int pixelsHigh, const Size& contentSize) {
  if (!sizeOk(pixelsWide, pixelsHigh)) {
    log("Texture2D: refused size %dx%d", pixelsWide, pixelsHigh);
    return false;
  }
  size_t count = static_cast<size_t>(pixelsWide) * static_cast<size_t>(pixelsHigh);
  size_t bpp = format == PixelFormat::A8 || format == PixelFormat::I8 ? 1
               : format == PixelFormat::RGB888                       ? 3
                                                                     : 4;
  if (format != PixelFormat::RGBA8888 && format != PixelFormat::RGB888 && format != PixelFormat::A8 &&
      format != PixelFormat::I8 && format != PixelFormat::AUTO) {
    log("Texture2D: pixel format %d not supported", static_cast<int>(format));
    return false;
  }
  // Null data is allowed and leaves clear black pixels. Otherwise 10 by 10 RGB888 needs at least
  // 300 bytes; a longer buffer is accepted and its tail ignored.
  if (data && (dataLen < 0 || static_cast<size_t>(dataLen) < count * bpp)) {
    log("Texture2D: %zd bytes for %dx%d pixels of %zu bytes", dataLen, pixelsWide, pixelsHigh, bpp);
    return false;
  }
  // All refusals come before this point, so a failed call leaves the former picture intact.
  impl_->dropDevice();
  impl_->yuv = false;
  impl_->pixels.assign(count * 4, 0);
  const auto* in = static_cast<const uint8_t*>(data);
  uint8_t* out = impl_->pixels.data();
  if (in) {
    for (size_t i = 0; i < count; ++i, out += 4) {
      if (bpp == 4) {
        std::memcpy(out, in + i * 4, 4);
      } else if (bpp == 3) {
        std::memcpy(out, in + i * 3, 3);
        out[3] = 255;
      } else if (format == PixelFormat::A8) {
        // A8 is coverage: white with the byte as alpha, so a tint colours it. I8 below becomes an
        // opaque grey instead.
        out[0] = out[1] = out[2] = 255;
        out[3] = in[i];
      } else {
        out[0] = out[1] = out[2] = in[i];
        out[3] = 255;
      }
    }
  }
  width_ = pixelsWide;
  height_ = pixelsHigh;
  contentSize_ = contentSize;
  // Records the format passed in, although the stored pixels are RGBA in all cases.
  format_ = format == PixelFormat::AUTO ? PixelFormat::RGBA8888 : format;
  ++impl_->version;
  return true;
}

bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
  if (impl_->yuv || !data || offsetX < 0 || offsetY < 0 || width <= 0 || height <= 0 ||
      offsetX + width > width_ || offsetY + height > height_) {
    return false;
  }
  const auto* in = static_cast<const uint8_t*>(data);
  for (int row = 0; row < height; ++row) {
    // In a texture 100 wide, a patch at (10, 5) starts at byte (5 * 100 + 10) * 4 = 2040. The
    // incoming rows are tightly packed RGBA whatever format_ says.
    uint8_t* dst = impl_->pixels.data() + (static_cast<size_t>(offsetY + row) * width_ + offsetX) * 4;
    std::memcpy(dst, in + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
  }
  ++impl_->version;
  Renderer::invalidate();
  return true;
}

bool Texture2D::initForYUV(int width, int height) { return initForYUV(width, height, PixelFormat::I420); }

bool Texture2D::initForYUV(int width, int height, PixelFormat format) {
  if (format != PixelFormat::I420 && format != PixelFormat::NV12 && format != PixelFormat::NV21) {
    log("Texture2D: pixel format %d is not a video format", static_cast<int>(format));
    return false;
  }
  // Chroma has half the width and height, so odd sizes would not divide evenly.
  if (!sizeOk(width, height) || (width % 2) || (height % 2)) {
    log("Texture2D: refused YUV size %dx%d", width, height);
    return false;
  }
  impl_->dropDevice();
  impl_->yuv = true;
  impl_->videoFormat = format == PixelFormat::NV12   ? SDL_PIXELFORMAT_NV12
                       : format == PixelFormat::NV21 ? SDL_PIXELFORMAT_NV21
                                                     : SDL_PIXELFORMAT_IYUV;
  // Both chroma layouts need half the luma size again: 64 by 32 takes 2048 + 1024 = 3072 bytes.
  size_t luma = static_cast<size_t>(width) * height;
  impl_->pixels.assign(luma + luma / 2, 0);
  // Black: Y 0 (here full-range), chroma centred.
  std::fill(impl_->pixels.begin() + static_cast<ptrdiff_t>(luma), impl_->pixels.end(), 128);
  width_ = width;
  height_ = height;
  contentSize_ = Size(static_cast<float>(width), static_cast<float>(height));
  format_ = format;
  ++impl_->version;
  return true;
}

bool Texture2D::updateYUV(const uint8_t* y, int yPitch, const uint8_t* u, int uPitch, const uint8_t* v,
                          int vPitch) {
  // Pitches may be wider than the rows; the padding is left out when copying.
  if (format_ != PixelFormat::I420 || !impl_->yuv || !y || !u || !v || yPitch < width_ || uPitch < width_ / 2 ||
      vPitch < width_ / 2) {
    return false;
  }
  uint8_t* out = impl_->pixels.data();
  // The out pointer runs on through all three loops, giving the Y, U, V order deviceTexture
  // expects.
  for (int row = 0; row < height_; ++row, out += width_) {
    std::memcpy(out, y + static_cast<size_t>(row) * yPitch, static_cast<size_t>(width_));
  }
  int cw = width_ / 2, ch = height_ / 2;
  for (int row = 0; row < ch; ++row, out += cw) {
    std::memcpy(out, u + static_cast<size_t>(row) * uPitch, static_cast<size_t>(cw));
  }
  for (int row = 0; row < ch; ++row, out += cw) {
    std::memcpy(out, v + static_cast<size_t>(row) * vPitch, static_cast<size_t>(cw));
  }
  ++impl_->version;
  // A new picture is a visible change: the next frame draws it.
  Renderer::invalidate();
  return true;
}

void Texture2D::setYUVColour(YUVColour colour) {
  if (colour == yuvColour_) return;
  yuvColour_ = colour;
  impl_->yuvMode = colour == YUVColour::BT601Full    ? SDL_YUV_CONVERSION_JPEG
                   : colour == YUVColour::BT709Limited ? SDL_YUV_CONVERSION_BT709
                                                       : SDL_YUV_CONVERSION_BT601;
  // A new device texture, made and filled in the new mode.
  impl_->dropDevice();
  // The stored planes do not change, only the way SDL converts them.
  ++impl_->version;
  Renderer::invalidate();
}

bool Texture2D::updateNV(const uint8_t* y, int yPitch, const uint8_t* uv, int uvPitch) {
  // Both orders of the chroma pairs are copied alike; videoFormat, set by initForYUV, tells SDL
  // which is which.
  bool nv = format_ == PixelFormat::NV12 || format_ == PixelFormat::NV21;
  if (!nv || !impl_->yuv || !y || !uv || yPitch < width_ || uvPitch < width_) return false;
  uint8_t* out = impl_->pixels.data();
  for (int row = 0; row < height_; ++row, out += width_) {
    std::memcpy(out, y + static_cast<size_t>(row) * yPitch, static_cast<size_t>(width_));
  }
  // Half as many rows of chroma pairs, each as wide as a luma row.
  for (int row = 0; row < height_ / 2; ++row, out += width_) {
    std::memcpy(out, uv + static_cast<size_t>(row) * uvPitch, static_cast<size_t>(width_));
  }
  ++impl_->version;
  Renderer::invalidate();
  return true;
}

}  // namespace cocos2d
