// An off-screen picture that nodes are drawn into between begin and end,
// then saved as a PNG or JPEG in the writable folder. UI thread.
#pragma once

#include <functional>
#include <string>

#include "2d/Node.h"
#include "platform/Image.h"
#include "renderer/Texture2D.h"

namespace cocos2d {

class Sprite;

class RenderTexture : public Node {
 public:
  static RenderTexture* create(int width, int height,
                               Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888);
  ~RenderTexture() override;

  void begin();
  void beginWithClear(float r, float g, float b, float a);
  // Ends drawing; the pixels drawn are kept for saving.
  void end();
  void clear(float r, float g, float b, float a);

  // A relative name goes into the writable folder. False when nothing was
  // drawn (no view) or the file could not be written.
  bool saveToFile(const std::string& fileName, Image::Format format, bool isRGBA = true,
                  std::function<void(RenderTexture*, const std::string&)> callback = nullptr);
  bool saveToFile(const std::string& fileName, bool isRGBA = true,
                  std::function<void(RenderTexture*, const std::string&)> callback = nullptr);
  // The pixels drawn (a new image the caller releases), or null.
  Image* newImage(bool flipImage = true);
  Sprite* getSprite() const { return sprite_; }

 protected:
  RenderTexture() = default;
  bool initWithSize(int width, int height);

  Texture2D* target_ = nullptr;  // one reference
  Sprite* sprite_ = nullptr;     // one reference
  Image pixels_;
  bool drawing_ = false;
  bool hasPixels_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace cocos2d
